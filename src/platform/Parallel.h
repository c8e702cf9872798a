#pragma once
// The effects split their rows into bands of a fixed height and run the bands on
// the cores the user allows. Band boundaries never depend on the number of threads,
// so an effect whose bands are independent gives the same bytes on any count.
#include <atomic>
#include <cstdint>
#include <functional>

namespace tavrix {

// Threads the effects may use. The default is TAVRIX_THREADS when it holds a
// positive number, else every core the process may run on.
int ThreadCount();
// n <= 0 means every core.
void SetThreadCount(int n);

// Rows of a band for effects that have no reason to choose another height: large
// enough that a band's set-up is lost in its work, small enough for a few dozen
// bands on a photo.
inline constexpr int DefaultBandRows = 64;

// What a long command shares with whoever waits for it: a request to stop, and the
// number of rows finished so far. Both may be touched from any thread.
class TWorkControl {
public:
    void Cancel() { cancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return cancelled.load(std::memory_order_relaxed); }
    std::int64_t RowsDone() const { return rowsDone.load(std::memory_order_relaxed); }
    // The rows the command will have reported when done; 0 while nobody knows (a
    // file's reader learns the picture's height only from the file).
    std::int64_t RowsExpected() const { return rowsExpected.load(std::memory_order_relaxed); }
    void ExpectRows(std::int64_t rows) { rowsExpected.fetch_add(rows, std::memory_order_relaxed); }
    // Called on the thread that finished the rows (often not the one that started
    // the command) with the running total.
    std::function<void(std::int64_t rowsDone)> OnProgress;

    void AddRows(std::int64_t rows);

private:
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> rowsDone{0};
    std::atomic<std::int64_t> rowsExpected{0};
};

// Makes control the current work control of this thread for the scope's lifetime;
// the band loops started on the thread report to it and stop when it is cancelled.
class TWorkScope {
public:
    explicit TWorkScope(TWorkControl* control);
    ~TWorkScope();
    TWorkScope(const TWorkScope&) = delete;
    TWorkScope& operator=(const TWorkScope&) = delete;

private:
    TWorkControl* previous;
};

// The control of the command running on this thread, or nullptr.
TWorkControl* CurrentWorkControl();
// Throws ECancelled when the current command was asked to stop; for work that runs
// in order outside ForEachBand.
void CheckCancelled();
// The same question without the throw, for code called back from C libraries, which
// no exception may cross.
bool StopRequested();
// For work outside the band loops (the file readers and writers): ExpectRows adds
// to the rows the current command's progress counts on, RowsFinished reports rows
// as they are done. Both do nothing when no command is current.
void ExpectRows(std::int64_t rows);
void RowsFinished(std::int64_t rows);

// Calls fn(y0, y1) for the bands [0, bandRows), [bandRows, 2 bandRows), ... of
// [0, rows), in any order and at once on up to ThreadCount() threads. Between bands
// it reports finished rows to the current work control and throws ECancelled once
// the control is cancelled; an exception from fn stops the loop and comes out here.
void ForEachBand(int rows, int bandRows, const std::function<void(int y0, int y1)>& fn);

// The same bands one after another from the top, on the calling thread, with the
// same reports and checks between them: for work whose rows depend on the rows
// before them.
void ForEachBandInOrder(int rows, int bandRows, const std::function<void(int y0, int y1)>& fn);

// For work split in two: prepare(y0, y1, slot) for the bands at once on up to
// ThreadCount() threads, and finish(y0, y1, slot) for each band after its prepare,
// one band after another from the top, while later bands are still being prepared.
// slot, below slots, names what a band hands from its prepare to its finish: no two
// bands in flight share one. PreparedSlots() is enough to keep the threads busy.
// Reports and checks as ForEachBand.
int PreparedSlots();
void ForEachBandPrepared(int rows, int bandRows, int slots,
                         const std::function<void(int y0, int y1, int slot)>& prepare,
                         const std::function<void(int y0, int y1, int slot)>& finish);

// Calls fn(pass, chunk) for every cell of a passes x chunks grid, each once cell
// (pass, chunk - 1) and cell (pass - 1, min(chunk + 1, chunks - 1)) have finished:
// the order of in-place passes over a picture's chunks of rows in which a pass keeps
// one chunk behind the pass before it. Cells run as soon as they are ready, at once
// on up to ThreadCount() threads; on one thread by diagonals, so that the passes
// keep close together. Reports finished cells and checks as ForEachBand.
void ForEachLaggingCell(int passes, int chunks, const std::function<void(int pass, int chunk)>& fn);

// Runs fn once on a thread of its own lane, one job at a time, and returns at once.
// The lane has one thread, so background upkeep (the undo history's compression)
// never takes more than one core from the effects. fn must not throw; whoever posts
// a job waits for it before the job's data goes.
void RunOnBackgroundLane(std::function<void()> fn);

} // namespace tavrix
