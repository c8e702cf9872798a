#include "SnapshotStore.h"

#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace tavrix {

namespace {

// Packing runs behind the effects; when they outrun it, a new state waits for
// this many to be packed first, so that whole pictures cannot pile up.
constexpr std::size_t MostWaiting = 2;
// The change that asks for packing is still on its way to the screen (the view's
// pyramid, the frame), and packing would take a core from it: it starts this much
// later, or at once when someone waits for it.
constexpr std::chrono::milliseconds PackingDelay(250);

std::uint64_t BytesOf(const TBitmap& picture) {
    return std::uint64_t(picture.RowStride()) * std::uint64_t(picture.Height());
}

} // namespace

std::size_t DefaultUndoBudget() {
    constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
    if (const char* text = std::getenv("TAVRIX_UNDO_BUDGET_MIB"); text && *text) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long mib = std::strtoull(text, &end, 10);
        if (!*end && errno == 0 && text[0] != '-' && mib <= (std::uint64_t(1) << 40))
            return std::size_t(mib * MiB);
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t physical =
        pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    return std::size_t(std::min<std::uint64_t>(physical / 4, 2048 * MiB));
}

struct TSnapshotStore::Entry {
    enum class Form { Whole, Packed, Spilled };
    Form form = Form::Whole;
    TBitmap picture; // whole
    TPackedLayout layout;
    TPageBytes packed;  // packed in memory
    TSpillExtent place; // spilled
    std::uint64_t pictureBytes = 0;
    bool keepWhole = false;
    bool packFailed = false; // out of memory while packing: kept whole from then on
    bool busy = false;       // the background work is on it, outside the lock
    bool held = false;       // about to be taken or copied: the background work keeps off
    std::atomic<bool> stop{false};

    bool Waiting() const { return form == Form::Whole && !keepWhole && !packFailed && !held; }
};

TSnapshotStore::TSnapshotStore(TSnapshotStoreOptions options)
    : options(std::move(options)), spill(this->options.SpillFolder, this->options.Writer) {}

TSnapshotStore::~TSnapshotStore() {
    std::unique_lock guard(lock);
    stopping = true;
    for (auto& [id, entry] : entries)
        entry->stop = true;
    changed.notify_all();
    changed.wait(guard, [this] { return !working; });
}

TSnapshotStore::Id TSnapshotStore::Put(const TBitmap& picture, bool keepWhole) {
    TBitmap copy(picture);
    return Add(copy, keepWhole);
}

TSnapshotStore::Id TSnapshotStore::Put(TBitmap&& picture, bool keepWhole) {
    return Add(picture, keepWhole);
}

TSnapshotStore::Id TSnapshotStore::Add(TBitmap& picture, bool keepWhole) {
    auto entry = std::make_unique<Entry>();
    entry->pictureBytes = BytesOf(picture);
    entry->keepWhole = keepWhole;
    std::unique_lock guard(lock);
    if (options.Background)
        changed.wait(guard, [this] {
            const bool room = std::count_if(entries.begin(), entries.end(), [](const auto& e) {
                                  return e.second->Waiting();
                              }) < std::ptrdiff_t(MostWaiting);
            if (!room && !hurry) {
                hurry = true;
                changed.notify_all();
            }
            return room;
        });
    // The pixels change hands only once the entry has its place, so that running
    // out of memory leaves them with the caller.
    const auto placed = entries.emplace(lastId + 1, std::move(entry)).first;
    const Id id = ++lastId;
    placed->second->picture.Swap(picture);
    if (!keepWhole) StartWork(guard);
    return id;
}

TSnapshotStore::Entry& TSnapshotStore::Find(Id id) const {
    const auto it = entries.find(id);
    if (it == entries.end()) throw std::out_of_range("No such picture state");
    return *it->second;
}

void TSnapshotStore::Claim(std::unique_lock<std::mutex>& guard, Entry& entry) const {
    entry.held = true;
    if (!entry.busy) return;
    entry.stop = true;
    changed.wait(guard, [&entry] { return !entry.busy; });
}

void TSnapshotStore::KeepWhole(Id id, bool whole) {
    std::unique_lock guard(lock);
    Entry& entry = Find(id);
    entry.keepWhole = whole;
    if (whole)
        entry.stop = true; // a packing under way gives the state back whole
    else
        StartWork(guard);
}

void TSnapshotStore::Restore(const Entry& entry, TBitmap& picture) const {
    try {
        switch (entry.form) {
        case Entry::Form::Whole:
            picture.Assign(entry.picture);
            return;
        case Entry::Form::Packed:
            UnpackPicture(entry.layout, entry.packed.Data(), picture);
            return;
        case Entry::Form::Spilled: {
            TPageBytes bytes(entry.place.Size);
            spill.Read(entry.place, bytes.Data());
            UnpackPicture(entry.layout, bytes.Data(), picture);
            return;
        }
        }
    } catch (const EInvalidGraphic&) {
        throw EStepLost();
    } catch (const EInOutError&) {
        throw EStepLost();
    }
}

void TSnapshotStore::Take(Id id, TBitmap& picture) {
    std::unique_lock guard(lock);
    const auto it = entries.find(id);
    if (it == entries.end()) throw std::out_of_range("No such picture state");
    Claim(guard, *it->second);
    std::unique_ptr<Entry> entry = std::move(it->second);
    entries.erase(it);
    guard.unlock();
    if (entry->form == Entry::Form::Whole) {
        picture.Swap(entry->picture);
        return;
    }
    // Unpacked beside the picture, which stays whole until the state is all there.
    TBitmap restored;
    const auto putBack = [&] {
        guard.lock();
        entry->held = false;
        entries.emplace(id, std::move(entry));
    };
    try {
        Restore(*entry, restored);
    } catch (const std::bad_alloc&) {
        // Nothing is wrong with the state itself: it stays for another try.
        putBack();
        throw;
    } catch (const ECancelled&) {
        putBack(); // the user stopped the undo
        throw;
    } catch (...) {
        if (entry->form == Entry::Form::Spilled) spill.Free(entry->place);
        throw;
    }
    picture.Swap(restored);
    if (entry->form == Entry::Form::Spilled) spill.Free(entry->place);
}

TBitmap TSnapshotStore::Copy(Id id) const {
    std::unique_lock guard(lock);
    Entry& entry = Find(id);
    Claim(guard, entry);
    struct Unhold {
        Entry& entry;
        ~Unhold() { entry.held = false; }
    } unhold{entry};
    TBitmap copy;
    Restore(entry, copy);
    return copy;
}

void TSnapshotStore::Drop(Id id) {
    std::unique_lock guard(lock);
    const auto it = entries.find(id);
    if (it == entries.end()) return;
    Claim(guard, *it->second);
    std::unique_ptr<Entry> entry = std::move(it->second);
    entries.erase(it);
    if (entry->form == Entry::Form::Spilled) spill.Free(entry->place);
    guard.unlock(); // the pixels go outside the lock
}

bool TSnapshotStore::IsWhole(Id id) const {
    const std::lock_guard guard(lock);
    return Find(id).form == Entry::Form::Whole;
}

TSnapshotFigures TSnapshotStore::Figures() const {
    const std::lock_guard guard(lock);
    TSnapshotFigures f;
    for (const auto& [id, entry] : entries) {
        ++f.States;
        f.PictureBytes += entry->pictureBytes;
        switch (entry->form) {
        case Entry::Form::Whole:
            ++f.WholeStates;
            f.WholeBytes += entry->pictureBytes;
            break;
        case Entry::Form::Packed:
            f.PackedBytes += entry->packed.Size();
            f.PackedPictureBytes += entry->pictureBytes;
            break;
        case Entry::Form::Spilled:
            ++f.SpilledStates;
            f.SpilledBytes += entry->place.Size;
            f.PackedPictureBytes += entry->pictureBytes;
            break;
        }
    }
    return f;
}

void TSnapshotStore::WaitIdle() const {
    std::unique_lock guard(lock);
    hurry = true;
    changed.notify_all();
    changed.wait(guard, [this] { return !working; });
}

std::uint64_t TSnapshotStore::MemoryBytes() const {
    std::uint64_t bytes = 0;
    for (const auto& [id, entry] : entries)
        bytes += entry->form == Entry::Form::Whole    ? entry->pictureBytes
                 : entry->form == Entry::Form::Packed ? entry->packed.Size()
                                                      : 0;
    return bytes;
}

void TSnapshotStore::StartWork(std::unique_lock<std::mutex>& guard) {
    if (working) return; // the running work looks again before it ends
    working = true;
    if (!options.Background) {
        while (WorkStep(guard)) {
        }
        working = false;
        changed.notify_all();
        return;
    }
    RunOnBackgroundLane([this] { Work(); });
}

void TSnapshotStore::Work() {
    std::unique_lock guard(lock);
    changed.wait_for(guard, PackingDelay, [this] { return stopping || hurry; });
    while (!stopping && WorkStep(guard)) {
    }
    working = false;
    hurry = false;
    changed.notify_all();
}

bool TSnapshotStore::WorkStep(std::unique_lock<std::mutex>& guard) {
    // The oldest waiting state first: it is the one furthest from being taken back.
    for (auto& [id, slot] : entries) {
        Entry& entry = *slot;
        if (!entry.Waiting() || entry.busy) continue;
        entry.busy = true;
        entry.stop = false;
        guard.unlock();
        TPackedLayout layout;
        TPageBytes packed;
        bool packedWhole = false;
        bool outOfMemory = false;
        try {
            packed = PackPicture(entry.picture, layout, &entry.stop);
            packedWhole = !entry.stop;
        } catch (...) {
            outOfMemory = true;
        }
        guard.lock();
        entry.busy = false;
        if (packedWhole && !entry.keepWhole) {
            entry.layout = std::move(layout);
            entry.packed = std::move(packed);
            entry.form = Entry::Form::Packed;
            TBitmap().Swap(entry.picture);
        }
        entry.packFailed = outOfMemory;
        changed.notify_all();
        return true;
    }
    if (spillBroken || options.SpillFolder.empty() || MemoryBytes() <= options.BudgetBytes)
        return false;
    for (auto& [id, slot] : entries) {
        Entry& entry = *slot;
        if (entry.form != Entry::Form::Packed || entry.busy || entry.held) continue;
        entry.busy = true;
        guard.unlock();
        bool written = false;
        TSpillExtent place;
        try {
            place = spill.Write(entry.packed.Data(), entry.packed.Size());
            written = true;
        } catch (...) {
        }
        guard.lock();
        entry.busy = false;
        if (written) {
            entry.place = place;
            entry.form = Entry::Form::Spilled;
            entry.packed = TPageBytes();
        } else {
            // Once is enough: the states stay in memory from now on.
            spillBroken = true;
        }
        changed.notify_all();
        if (!written && options.OnSpillUnavailable) {
            guard.unlock();
            options.OnSpillUnavailable();
            guard.lock();
        }
        return true;
    }
    return false;
}

} // namespace tavrix
