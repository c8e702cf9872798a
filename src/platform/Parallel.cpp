#include "Parallel.h"

#include "Errors.h"
#include "TaskLibrary.h"

#include <algorithm>
#include <cstdlib>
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

int PreparedSlots() {
    // Two bands a thread keep every thread busy while the finishing one waits.
    return 2 * ThreadCount() + 1;
}

void ForEachBandPrepared(int rows, int bandRows, int slots,
                         const std::function<void(int y0, int y1, int slot)>& prepare,
                         const std::function<void(int y0, int y1, int slot)>& finish) {
    if (rows <= 0) return;
    bandRows = std::max(1, bandRows);
    const int bands = (rows - 1) / bandRows + 1;
    slots = std::max(1, slots);
    TWorkControl* const control = currentControl;
    const int threads = ThreadCount();
    const auto first = [&](int band) { return band * bandRows; };
    const auto last = [&](int band) {
        return band * bandRows + std::min(bandRows, rows - band * bandRows);
    };
    if (threads == 1 || bands == 1) {
        for (int band = 0; band < bands; ++band) {
            if (control && control->Cancelled()) throw ECancelled();
            prepare(first(band), last(band), band % slots);
            finish(first(band), last(band), band % slots);
            if (control) control->AddRows(last(band) - first(band));
        }
        return;
    }
    // Bands enter and leave in order, so at most slots of them are between the two
    // ends at once, and band % slots is free again by the time a band takes it.
    tasks::RunPipeline(
        threads, bands, slots,
        [&](int band) {
            if (control && control->Cancelled()) throw ECancelled();
            const TWorkScope scope(control);
            prepare(first(band), last(band), band % slots);
        },
        [&](int band) {
            const TWorkScope scope(control);
            finish(first(band), last(band), band % slots);
            if (control) control->AddRows(last(band) - first(band));
        });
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
