#include "Parallel.h"

#include "Errors.h"
#include "TaskLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrix {

namespace {

thread_local TWorkControl* currentControl = nullptr;

int ThreadsFromEnvironment() {
    const char* text = std::getenv("TAVRIX_THREADS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *end || n <= 0 || n > 1024 ? 0 : int(n);
}

std::atomic<int>& Threads() {
    static std::atomic<int> threads{[] {
        const int fromEnvironment = ThreadsFromEnvironment();
        const int n = fromEnvironment > 0 ? fromEnvironment : tasks::AllCores();
        tasks::AllowThreads(n);
        return n;
    }()};
    return threads;
}

} // namespace

int ThreadCount() {
    return Threads().load(std::memory_order_relaxed);
}

void SetThreadCount(int n) {
    n = n > 0 ? std::min(n, 1024) : tasks::AllCores();
    tasks::AllowThreads(n);
    Threads().store(n, std::memory_order_relaxed);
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
    tasks::RunAll(threads, bands, [&](int band) {
        // A band that starts a band loop of its own reports to the same command.
        const TWorkScope scope(control);
        runBand(band);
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
    const auto makeRow = [&](int y, int slot) {
        if (control && control->Cancelled()) throw ECancelled();
        fn(y, slot, front);
        front.Publish(y, columns);
        if (control) control->AddRows(1);
    };
    const int threads = std::min(ThreadCount(), std::max(slots, 1));
    if (threads == 1 || rows == 1) {
        for (int y = 0; y < rows; ++y)
            makeRow(y, 0);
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
                makeRow(y, slot);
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
    tasks::RunAll(threads, threads, work);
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
    tasks::RunFed(threads, int(cells), 0, [&](int cell, const std::function<void(int)>& feed) {
        const TWorkScope scope(control);
        const int pass = cell / chunks, chunk = cell % chunks;
        run(pass, chunk);
        const auto release = [&](int toPass, int toChunk) {
            const int i = toPass * chunks + toChunk;
            if (waiting[std::size_t(i)].fetch_sub(1, std::memory_order_acq_rel) == 1) feed(i);
        };
        // The next pass is handed on last, so this thread takes it up first and
        // the passes stay close together; another thread takes the next chunk.
        if (chunk + 1 < chunks) release(pass, chunk + 1);
        if (pass + 1 < passes) {
            if (chunk == chunks - 1) release(pass + 1, chunk);
            if (chunk > 0) release(pass + 1, chunk - 1);
        }
    });
}

void RunOnBackgroundLane(std::function<void()> fn) {
    // The lane has one thread, so jobs never take more than one core from the
    // effects; they end before their owners go.
    tasks::RunOnLane(std::move(fn));
}

} // namespace tavrix
