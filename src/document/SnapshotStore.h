#pragma once
// Picture states kept to go back to: the undo history's steps, and whatever else
// holds earlier or later states of the picture, share one store and one budget.
#include "PackedPicture.h"
#include "SpillFile.h"
#include "platform/Bitmap.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tavrix {

inline constexpr const char* StepLostText = "Не удалось восстановить шаг отмены";
inline constexpr const char* HistoryInMemoryText =
    "История отмены хранится в памяти: временный файл недоступен";

// A kept state that cannot be brought back: its bytes were damaged or could not be
// read. Whatever the state was to replace is left as it was.
class EStepLost : public std::runtime_error {
public:
    EStepLost() : std::runtime_error(StepLostText) {}
};

// Bytes the kept states may take in memory: TAVRIX_UNDO_BUDGET_MIB when it holds a
// number, else a quarter of the physical memory, at most 2 GiB.
std::size_t DefaultUndoBudget();

struct TSnapshotStoreOptions {
    // Beyond this many bytes in memory the oldest packed states go to the spill file.
    std::size_t BudgetBytes = DefaultUndoBudget();
    // Where the spill file is made; empty keeps everything in memory.
    std::string SpillFolder = DefaultSpillFolder();
    // In place of pwrite, for tests that play a full disk or a damaged file.
    TSpillWriter Writer;
    // Called once, on any thread, when the spill file cannot be made or written and
    // the states stay in memory instead.
    std::function<void()> OnSpillUnavailable;
    // Packing and spilling run on the background lane; without it they run at once
    // on the caller's thread, for tests that look at the outcome.
    bool Background = true;
};

struct TSnapshotFigures {
    std::size_t States = 0;
    std::size_t WholeStates = 0;
    std::size_t SpilledStates = 0;
    std::uint64_t PictureBytes = 0; // what all kept states take as pictures
    std::uint64_t WholeBytes = 0;   // in memory as pictures
    std::uint64_t PackedBytes = 0;  // in memory packed
    std::uint64_t SpilledBytes = 0; // in the spill file
    // Picture bytes of the states that are packed, in memory or spilled: with
    // PackedBytes + SpilledBytes it gives the ratio the packing reaches.
    std::uint64_t PackedPictureBytes = 0;
};

// States are put in and get an id; they come back exactly, with their size, pixel
// format and palette, when taken or copied. A state marked whole is kept as the
// picture it is, so that taking it back is a swap; the others are packed
// losslessly on the background lane, and beyond the memory budget the oldest
// packed ones (lowest ids) move to the spill file. An undo list keeps its newest
// step whole; a redo list can do the same with its own newest.
class TSnapshotStore {
public:
    using Id = std::uint64_t;

    explicit TSnapshotStore(TSnapshotStoreOptions options = {});
    // Waits for the background work on this store; the spill file goes with it.
    ~TSnapshotStore();
    TSnapshotStore(const TSnapshotStore&) = delete;
    TSnapshotStore& operator=(const TSnapshotStore&) = delete;

    // Keeps a copy of picture (one copy of its pixels), or picture itself when it
    // is moved in. Out of memory throws before anything is kept, and a picture
    // moved in is then still the caller's.
    Id Put(const TBitmap& picture, bool keepWhole = false);
    Id Put(TBitmap&& picture, bool keepWhole = false);
    // Whole states are kept whole; a state no longer kept whole is packed soon. A
    // state already packed stays packed until it is taken.
    void KeepWhole(Id id, bool whole);
    // Moves the state into picture and forgets it; a whole state is swapped in. A
    // state that cannot be brought back is forgotten all the same and throws
    // EStepLost, with picture untouched. Out of memory, or stopped by the current
    // work control (ECancelled), the state stays for another try and picture is
    // untouched too.
    void Take(Id id, TBitmap& picture);
    // A copy of the state; throws EStepLost when it cannot be brought back.
    TBitmap Copy(Id id) const;
    void Drop(Id id);

    bool IsWhole(Id id) const;
    TSnapshotFigures Figures() const;
    // Returns once the background work asked for so far is done.
    void WaitIdle() const;
    // Whether its work runs on the background lane; the store's owner does its own
    // upkeep the same way.
    bool WorksInBackground() const { return options.Background; }

private:
    struct Entry;
    // Takes picture's pixels; out of memory leaves them where they were.
    Id Add(TBitmap& picture, bool keepWhole);
    Entry& Find(Id id) const;
    // Waits until the background work is not on the entry and keeps it off.
    void Claim(std::unique_lock<std::mutex>& guard, Entry& entry) const;
    void Restore(const Entry& entry, TBitmap& picture) const;
    void StartWork(std::unique_lock<std::mutex>& guard);
    void Work();
    bool WorkStep(std::unique_lock<std::mutex>& guard);
    std::uint64_t MemoryBytes() const;

    TSnapshotStoreOptions options;
    TSpillFile spill;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<Id, std::unique_ptr<Entry>> entries;
    Id lastId = 0;
    bool working = false;
    mutable bool hurry = false; // someone waits for the packing: no delay
    bool stopping = false;
    bool spillBroken = false;
};

} // namespace tavrix
