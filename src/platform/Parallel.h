#pragma once
// The effects split their rows into bands of a fixed height and run the bands on
// the cores the user allows. Band boundaries never depend on the number of threads,
// so an effect whose bands are independent gives the same bytes on any count.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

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

// How far the rows of ForEachRowInFront have got, in finished columns.
class TRowFront {
public:
    explicit TRowFront(int rows);
    // Columns [0, x) of row y are finished; called by the thread making row y.
    void Publish(int y, int x) { done[std::size_t(y)].value.store(x, std::memory_order_release); }
    // Returns once column x of row y, a row above the caller's, is finished, and what
    // it wrote may be read.
    void WaitFor(int y, int x) {
        if (done[std::size_t(y)].value.load(std::memory_order_acquire) <= x) Wait(y, x);
    }

private:
    friend void ForEachRowInFront(int, int, int, const std::function<void(int, int, TRowFront&)>&);
    void Wait(int y, int x);
    // One counter a cache line, so that two threads publishing neighbouring rows do
    // not take the line from each other.
    struct alignas(64) Counter {
        std::atomic<int> value{0};
    };
    std::unique_ptr<Counter[]> done;
    std::atomic<bool> stopping{false};
};

// For in-place work whose rows read pixels of the rows above them as they end up:
// fn(y, slot, front) for every row of [0, rows), the rows handed out from the top one
// at a time to up to min(slots, ThreadCount()) threads; slot, below slots, names the
// thread's own scratch, which no other row uses at the same time. A row publishes how far it has
// got and waits with front.WaitFor for the pixels of earlier rows it reads; the loop publishes a
// row whole when fn returns. Only those waits order the rows, so the result is the
// same on any number of threads. Reports and checks as ForEachBand, row by row.
void ForEachRowInFront(int rows, int columns, int slots,
                       const std::function<void(int y, int slot, TRowFront& front)>& fn);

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
