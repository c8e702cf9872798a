#include "platform/Parallel.h"

#include "platform/Errors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace tavrix;

namespace {

// Restores the thread count a test changed.
struct ThreadCountGuard {
    int saved = ThreadCount();
    ~ThreadCountGuard() { SetThreadCount(saved); }
};

std::vector<std::pair<int, int>> Bands(int rows, int bandRows) {
    std::mutex mutex;
    std::vector<std::pair<int, int>> bands;
    ForEachBand(rows, bandRows, [&](int y0, int y1) {
        const std::lock_guard lock(mutex);
        bands.emplace_back(y0, y1);
    });
    std::sort(bands.begin(), bands.end());
    return bands;
}

} // namespace

TEST(Parallel, BandsCoverEveryRowOnceAtTheSameBoundariesOnAnyThreadCount) {
    const ThreadCountGuard guard;
    struct Case {
        int rows, bandRows;
        std::vector<std::pair<int, int>> expected;
    };
    const std::vector<Case> cases = {
        {0, 4, {}},
        {1, 4, {{0, 1}}},
        {8, 4, {{0, 4}, {4, 8}}},
        {9, 4, {{0, 4}, {4, 8}, {8, 9}}},
        {3, 0, {{0, 1}, {1, 2}, {2, 3}}}, // a band is at least one row
    };
    for (int threads : {1, 2, 7}) {
        SetThreadCount(threads);
        EXPECT_EQ(ThreadCount(), threads);
        for (const Case& c : cases)
            EXPECT_EQ(Bands(c.rows, c.bandRows), c.expected)
                << c.rows << " rows, " << c.bandRows << " a band, " << threads << " threads";
    }
    SetThreadCount(0);
    EXPECT_GE(ThreadCount(), 1);
}

TEST(Parallel, ManyThreadsReallyRunAtOnce) {
    const ThreadCountGuard guard;
    SetThreadCount(4);
    // Every band waits until four bands have started: they all see four only when
    // four threads run bands at the same time, also on a machine with fewer cores.
    // The deadline turns a missing thread into a failure instead of a hang.
    std::atomic<int> started{0}, sawAll{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ForEachBand(4, 1, [&](int, int) {
        ++started;
        while (started.load() < 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (started.load() == 4) ++sawAll;
    });
    EXPECT_EQ(sawAll.load(), 4);
}

TEST(Parallel, ErrorsOfABandComeOutOfTheLoop) {
    const ThreadCountGuard guard;
    for (int threads : {1, 3}) {
        SetThreadCount(threads);
        EXPECT_THROW(ForEachBand(100, 10,
                                 [](int y0, int) {
                                     if (y0 == 50) throw EOutOfResources("no room");
                                 }),
                     EOutOfResources);
    }
}

TEST(Parallel, ProgressAndCancellationReachTheCurrentCommand) {
    const ThreadCountGuard guard;
    for (int threads : {1, 3}) {
        SetThreadCount(threads);
        TWorkControl control;
        std::atomic<std::int64_t> lastReport{0};
        control.OnProgress = [&](std::int64_t rows) {
            std::int64_t seen = lastReport.load();
            while (seen < rows && !lastReport.compare_exchange_weak(seen, rows)) {
            }
        };
        {
            const TWorkScope scope(&control);
            EXPECT_EQ(CurrentWorkControl(), &control);
            ForEachBand(1000, 64, [](int, int) {});
            // A band loop started inside a band reports to the same command.
            ForEachBand(2, 1, [](int, int) { ForEachBand(10, 3, [](int, int) {}); });
        }
        EXPECT_EQ(CurrentWorkControl(), nullptr);
        EXPECT_EQ(control.RowsDone(), 1000 + 2 * 10 + 2) << threads << " threads";
        EXPECT_EQ(lastReport.load(), control.RowsDone());

        // Cancelling in the middle stops the loop before the bands not yet started.
        TWorkControl cancelled;
        std::atomic<int> bandsRun{0};
        const TWorkScope scope(&cancelled);
        EXPECT_THROW(ForEachBand(1000, 1,
                                 [&](int y0, int) {
                                     ++bandsRun;
                                     if (y0 == 10) cancelled.Cancel();
                                 }),
                     ECancelled);
        EXPECT_LT(bandsRun.load(), 1000);
        EXPECT_THROW(CheckCancelled(), ECancelled);
    }
    EXPECT_NO_THROW(CheckCancelled()); // no command is current any more
}

TEST(Parallel, RowsInFrontSeeEveryColumnTheyWaitForAndShareNoSlot) {
    const ThreadCountGuard guard;
    for (int threads : {1, 2, 7}) {
        SetThreadCount(threads);
        // Each cell of a row is one more than a cell of an earlier row that it waits
        // for (far back, the row above, or the end of the row above), so a wait that
        // lets a row read too early leaves a wrong sum somewhere.
        const int rows = 300, columns = 500;
        std::vector<int> cells(std::size_t(rows * columns), 0);
        std::vector<std::atomic<int>> inSlot(static_cast<std::size_t>(threads));
        std::atomic<int> sharedSlot{0};
        ForEachRowInFront(rows, columns, threads, [&](int y, int slot, TRowFront& front) {
            if (inSlot[std::size_t(slot)].fetch_add(1) != 0) ++sharedSlot;
            for (int x = 0; x < columns; ++x) {
                int value = 1;
                if (y > 0) {
                    const int from = (x * 7 + y) % 3 == 0 ? std::max(0, y - 5) : y - 1;
                    const int column = (x + 37 * y) % columns;
                    front.WaitFor(from, column);
                    value += cells[std::size_t(from * columns + column)];
                }
                cells[std::size_t(y * columns + x)] = value;
                if (x % 50 == 49) front.Publish(y, x + 1);
            }
            inSlot[std::size_t(slot)].fetch_sub(1);
        });
        EXPECT_EQ(sharedSlot.load(), 0) << threads << " threads";
        // The same walk on one thread, in order.
        std::vector<int> expected(cells.size(), 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                int value = 1;
                if (y > 0) {
                    const int from = (x * 7 + y) % 3 == 0 ? std::max(0, y - 5) : y - 1;
                    value += expected[std::size_t(from * columns + (x + 37 * y) % columns)];
                }
                expected[std::size_t(y * columns + x)] = value;
            }
        EXPECT_EQ(cells, expected) << threads << " threads";
    }
}

TEST(Parallel, AFailedRowStopsTheRowsWaitingForItAndItsErrorComesOut) {
    const ThreadCountGuard guard;
    for (int threads : {1, 2, 7}) {
        SetThreadCount(threads);
        std::atomic<int> rowsRun{0};
        EXPECT_THROW(ForEachRowInFront(1000, 10, threads,
                                       [&](int y, int, TRowFront& front) {
                                           ++rowsRun;
                                           if (y == 20) throw std::runtime_error("row 20");
                                           // Every row waits for the one above it.
                                           if (y > 0) front.WaitFor(y - 1, 9);
                                       }),
                     std::runtime_error)
            << threads << " threads";
        EXPECT_LT(rowsRun.load(), 1000) << threads << " threads";
    }
}

TEST(Parallel, LaggingCellsRunOnceEachAfterTheirTwoPredecessors) {
    const ThreadCountGuard guard;
    for (int threads : {1, 2, 7})
        for (const auto& shape : {std::pair{1, 1}, {5, 1}, {1, 6}, {7, 2}, {9, 40}}) {
            const int passes = shape.first, chunks = shape.second;
            SetThreadCount(threads);
            std::vector<std::atomic<int>> runs(std::size_t(passes * chunks));
            std::atomic<int> faults{0};
            const auto done = [&](int pass, int chunk) {
                return runs[std::size_t(pass * chunks + chunk)].load() > 0;
            };
            ForEachLaggingCell(passes, chunks, [&](int pass, int chunk) {
                if (chunk > 0 && !done(pass, chunk - 1)) ++faults;
                if (pass > 0 && !done(pass - 1, std::min(chunk + 1, chunks - 1))) ++faults;
                ++runs[std::size_t(pass * chunks + chunk)];
            });
            EXPECT_EQ(faults.load(), 0) << threads << " threads, " << passes << "x" << chunks;
            for (const std::atomic<int>& r : runs)
                EXPECT_EQ(r.load(), 1) << threads << " threads, " << passes << "x" << chunks;
        }
}
