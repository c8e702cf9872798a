#include "Parallel.h"

#include "Errors.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/task_arena.h>
#include <thread>
#include <vector>

namespace tavrix {

namespace {

thread_local TWorkControl* currentControl = nullptr;

int AllCores() {
    return std::max(1, tbb::info::default_concurrency());
}

int ThreadsFromEnvironment() {
    const char* text = std::getenv("TAVRIX_THREADS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *end || n <= 0 || n > 1024 ? 0 : int(n);
}

// One arena per thread count: made on first use and kept, because making one costs
// more than a small picture's whole effect. More threads than cores (tests pin 7 on
// a small machine to shake out order faults) need the library's limit raised too.
class ArenaCache {
public:
    ArenaCache() {
        const int fromEnvironment = ThreadsFromEnvironment();
        Set(fromEnvironment > 0 ? fromEnvironment : AllCores());
    }
    int Count() const { return count.load(std::memory_order_relaxed); }
    void Set(int n) {
        std::lock_guard lock(mutex);
        if (n > AllCores() && (!limit || limitValue < n)) {
            limit = std::make_unique<tbb::global_control>(
                tbb::global_control::max_allowed_parallelism, std::size_t(n));
            limitValue = n;
        }
        count.store(n, std::memory_order_relaxed);
    }
    std::shared_ptr<tbb::task_arena> Arena(int n) {
        std::lock_guard lock(mutex);
        if (!arena || arenaThreads != n) {
            arena = std::make_shared<tbb::task_arena>(n);
            arenaThreads = n;
        }
        return arena;
    }

private:
    std::mutex mutex;
    std::atomic<int> count{1};
    std::shared_ptr<tbb::task_arena> arena;
    int arenaThreads = 0;
    std::unique_ptr<tbb::global_control> limit;
    int limitValue = 0;
};

ArenaCache& Arenas() {
    static ArenaCache cache;
    return cache;
}

} // namespace

int ThreadCount() {
    return Arenas().Count();
}

void SetThreadCount(int n) {
    Arenas().Set(n > 0 ? std::min(n, 1024) : AllCores());
}

void TWorkControl::AddRows(std::int64_t rows) {
    const std::int64_t total = rowsDone.fetch_add(rows, std::memory_order_relaxed) + rows;
    if (OnProgress) OnProgress(total);
}

TWorkScope::TWorkScope(TWorkControl* control) : previous(currentControl) {
    currentControl = control;
}

TWorkScope::~TWorkScope() {
    currentControl = previous;
}

TWorkControl* CurrentWorkControl() {
    return currentControl;
}

void CheckCancelled() {
    if (currentControl && currentControl->Cancelled()) throw ECancelled();
}

bool StopRequested() {
    return currentControl && currentControl->Cancelled();
}

void ExpectRows(std::int64_t rows) {
    if (currentControl) currentControl->ExpectRows(rows);
}

void RowsFinished(std::int64_t rows) {
    if (currentControl) currentControl->AddRows(rows);
}

void ForEachBandInOrder(int rows, int bandRows, const std::function<void(int y0, int y1)>& fn) {
    bandRows = std::max(1, bandRows);
    TWorkControl* const control = currentControl;
    for (int y0 = 0, y1 = 0; y0 < rows; y0 = y1) {
        if (control && control->Cancelled()) throw ECancelled();
        y1 = y0 + std::min(bandRows, rows - y0);
        fn(y0, y1);
        if (control) control->AddRows(y1 - y0);
    }
}

void ForEachBand(int rows, int bandRows, const std::function<void(int y0, int y1)>& fn) {
    if (rows <= 0) return;
    bandRows = std::max(1, bandRows);
    const int bands = (rows - 1) / bandRows + 1;
    TWorkControl* const control = currentControl;
    const auto runBand = [&](int band) {
        if (control && control->Cancelled()) throw ECancelled();
        const int y0 = band * bandRows;
        const int y1 = y0 + std::min(bandRows, rows - y0);
        fn(y0, y1);
        if (control) control->AddRows(y1 - y0);
    };
    const int threads = ThreadCount();
    if (threads == 1 || bands == 1) {
        for (int band = 0; band < bands; ++band)
            runBand(band);
        return;
    }
    const std::shared_ptr<tbb::task_arena> arena = Arenas().Arena(threads);
    arena->execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, bands, 1),
            [&](const tbb::blocked_range<int>& range) {
                // A band that starts a band loop of its own reports to the same command.
                const TWorkScope scope(control);
                for (int band = range.begin(); band != range.end(); ++band)
                    runBand(band);
            },
            tbb::simple_partitioner());
    });
}

TRowFront::TRowFront(int rows)
    : done(std::make_unique<Counter[]>(std::size_t(std::max(rows, 0)))) {}

namespace {

// Thrown out of a wait when another row failed or the command was stopped: the row
// that waits is given up, and the loop reports the first real error.
struct TFrontStopped {};

} // namespace

void TRowFront::Wait(int y, int x) {
    // The row waited for is being made on another thread right now (rows are handed
    // out in order and only earlier rows are waited for), so the wait is short: spin,
    // and give the core away when the machine is busier than the loop.
    for (int spins = 0; done[std::size_t(y)].value.load(std::memory_order_acquire) <= x; ++spins) {
        if (stopping.load(std::memory_order_relaxed)) throw TFrontStopped();
        if (spins < 64) {
#if defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

void ForEachRowInFront(int rows, int columns, int slots,
                       const std::function<void(int y, int slot, TRowFront& front)>& fn) {
    if (rows <= 0) return;
    TWorkControl* const control = currentControl;
    TRowFront front(rows);
    const int threads = std::min(ThreadCount(), std::max(slots, 1));
    if (threads == 1 || rows == 1) {
        for (int y = 0; y < rows; ++y) {
            if (control && control->Cancelled()) throw ECancelled();
            fn(y, 0, front);
            front.Publish(y, columns);
            if (control) control->AddRows(1);
        }
        return;
    }
    std::atomic<int> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&](int slot) {
        const TWorkScope scope(control);
        try {
            for (int y; (y = next.fetch_add(1, std::memory_order_relaxed)) < rows;) {
                if (front.stopping.load(std::memory_order_relaxed)) return;
                if (control && control->Cancelled()) throw ECancelled();
                fn(y, slot, front);
                front.Publish(y, columns);
                if (control) control->AddRows(1);
            }
        } catch (const TFrontStopped&) {
        } catch (...) {
            {
                const std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
            front.stopping.store(true, std::memory_order_relaxed);
        }
    };
    // Every row taken is being made by a running thread, and it waits only for rows
    // taken before it, so the first unfinished row always moves on.
    const std::shared_ptr<tbb::task_arena> arena = Arenas().Arena(threads);
    arena->execute([&] {
        tbb::parallel_for(
            0, threads, [&](int slot) { work(slot); }, tbb::simple_partitioner());
    });
    if (failure) std::rethrow_exception(failure);
}

void ForEachLaggingCell(int passes, int chunks,
                        const std::function<void(int pass, int chunk)>& fn) {
    if (passes <= 0 || chunks <= 0) return;
    TWorkControl* const control = currentControl;
    const auto run = [&](int pass, int chunk) {
        if (control && control->Cancelled()) throw ECancelled();
        fn(pass, chunk);
        if (control) control->AddRows(1);
    };
    const int threads = ThreadCount();
    if (threads == 1) {
        // Every cell of diagonal chunk + 2 pass needs only cells of the one before.
        for (int d = 0; d < chunks + 2 * (passes - 1); ++d)
            for (int pass = std::max(0, (d - chunks + 2) / 2); pass <= std::min(passes - 1, d / 2);
                 ++pass)
                run(pass, d - 2 * pass);
        return;
    }
    // How many of its two predecessors each cell still waits for; the cell that
    // brings a count to zero hands the cell on.
    const std::size_t cells = std::size_t(passes) * std::size_t(chunks);
    std::vector<std::atomic<int>> waiting(cells);
    for (int pass = 0; pass < passes; ++pass)
        for (int chunk = 0; chunk < chunks; ++chunk)
            waiting[std::size_t(pass) * std::size_t(chunks) + std::size_t(chunk)].store(
                (pass > 0) + (chunk > 0), std::memory_order_relaxed);
    struct Cell {
        int pass, chunk;
    };
    const Cell first[] = {{0, 0}};
    const std::shared_ptr<tbb::task_arena> arena = Arenas().Arena(threads);
    arena->execute([&] {
        tbb::parallel_for_each(first, first + 1, [&](Cell cell, tbb::feeder<Cell>& feeder) {
            const TWorkScope scope(control);
            run(cell.pass, cell.chunk);
            const auto release = [&](int pass, int chunk) {
                const std::size_t i = std::size_t(pass) * std::size_t(chunks) + std::size_t(chunk);
                if (waiting[i].fetch_sub(1, std::memory_order_acq_rel) == 1)
                    feeder.add({pass, chunk});
            };
            // The next pass is handed on last, so this thread takes it up first and
            // the passes stay close together; another thread takes the next chunk.
            if (cell.chunk + 1 < chunks) release(cell.pass, cell.chunk + 1);
            if (cell.pass + 1 < passes) {
                if (cell.chunk == chunks - 1) release(cell.pass + 1, cell.chunk);
                if (cell.chunk > 0) release(cell.pass + 1, cell.chunk - 1);
            }
        });
    });
}

void RunOnBackgroundLane(std::function<void()> fn) {
    // One thread and no slot for the caller: enqueue never runs the job on the
    // thread that posts it. The arena lives until exit, its jobs end before their
    // owners go.
    static tbb::task_arena lane(1, 0);
    lane.enqueue(std::move(fn));
}

} // namespace tavrix
