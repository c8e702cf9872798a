#include "TaskLibrary.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/task_arena.h>
#include <vector>

// Set by the build for this file alone, which it compiles without the instrumentation.
#ifdef TAVRIX_TSAN_HANDOFFS
#include <sanitizer/tsan_interface.h>

// The library's binary also calls the C library and operator new and delete for its
// own blocks (memcmp, memset, free), which the sanitizer watches from the outside:
// those accesses are the library's own business, ordered by its own atomics.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libtbb.so\n";
}
#endif

namespace tavrix::tasks {

namespace {

// What one thread did before HandOff(token) happens, for the sanitizer, before what
// another does after TakeOver(token). Nothing in other builds.
void HandOff([[maybe_unused]] const void* token) {
#ifdef TAVRIX_TSAN_HANDOFFS
    __tsan_release(const_cast<void*>(token));
#endif
}

void TakeOver([[maybe_unused]] const void* token) {
#ifdef TAVRIX_TSAN_HANDOFFS
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// Takes over what was handed to `after` for the scope, and hands what the scope did
// to `before` when it ends, by return or by exception.
class TOrdered {
public:
    TOrdered(const void* after, const void* before) : before(before) { TakeOver(after); }
    ~TOrdered() { HandOff(before); }
    TOrdered(const TOrdered&) = delete;
    TOrdered& operator=(const TOrdered&) = delete;

private:
    const void* before;
};

// The two orders every task of a call keeps: the caller's state before the call
// reaches the task, and the task's work reaches the caller when the call is over,
// whether it ends by return or by exception.
class TCallOrder {
public:
    TCallOrder() { HandOff(&start); }
    ~TCallOrder() { TakeOver(&done); }
    TCallOrder(const TCallOrder&) = delete;
    TCallOrder& operator=(const TCallOrder&) = delete;
    // For the scope of one task.
    TOrdered Task() const { return TOrdered(&start, &done); }

private:
    char start = 0, done = 0;
};

// One arena per thread count: made on first use and kept, because making one costs
// more than a small picture's whole effect. More threads than cores need the
// library's limit raised too.
class TArenaCache {
public:
    void Allow(int n) {
        const std::lock_guard lock(mutex);
        if (n > AllCores() && (!limit || limitValue < n)) {
            limit = std::make_unique<tbb::global_control>(
                tbb::global_control::max_allowed_parallelism, std::size_t(n));
            limitValue = n;
        }
    }
    std::shared_ptr<tbb::task_arena> Arena(int n) {
        const std::lock_guard lock(mutex);
        if (!arena || arenaThreads != n) {
            arena = std::make_shared<tbb::task_arena>(n);
            arenaThreads = n;
        }
        return arena;
    }

private:
    std::mutex mutex;
    std::shared_ptr<tbb::task_arena> arena;
    int arenaThreads = 0;
    std::unique_ptr<tbb::global_control> limit;
    int limitValue = 0;
};

TArenaCache& Arenas() {
    static TArenaCache cache;
    return cache;
}

// Runs fn in the arena for threads threads, in the caller's order. execute runs fn on
// a worker of the arena when the calling thread finds no free slot in it.
template <class Fn> void InArena(int threads, const TCallOrder& order, const Fn& fn) {
    const std::shared_ptr<tbb::task_arena> arena = Arenas().Arena(threads);
    arena->execute([&] {
        const TOrdered task = order.Task();
        fn();
    });
}

} // namespace

int AllCores() {
    return std::max(1, tbb::info::default_concurrency());
}

void AllowThreads(int n) {
    Arenas().Allow(n);
}

void RunAll(int threads, int items, const std::function<void(int i)>& task) {
    const TCallOrder order;
    InArena(threads, order, [&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, items, 1),
            [&](const tbb::blocked_range<int>& range) {
                const TOrdered ordered = order.Task();
                for (int i = range.begin(); i != range.end(); ++i)
                    task(i);
            },
            tbb::simple_partitioner());
    });
}

void RunFed(int threads, int items, int first,
            const std::function<void(int i, const std::function<void(int j)>& feed)>& task) {
    // Item j's own token carries what the task that fed it did.
    const std::vector<char> fed(std::size_t(std::max(0, items)), 0);
    const int firsts[] = {first};
    const TCallOrder order;
    InArena(threads, order, [&] {
        tbb::parallel_for_each(firsts, firsts + 1, [&](int i, tbb::feeder<int>& feeder) {
            const TOrdered ordered = order.Task();
            TakeOver(&fed[std::size_t(i)]);
            task(i, [&](int j) {
                HandOff(&fed[std::size_t(j)]);
                feeder.add(j);
            });
        });
    });
}

void RunOnLane(std::function<void()> job) {
    // One thread and no slot for the caller: enqueue never runs the job on the
    // thread that posts it. The arena lives until exit.
    static tbb::task_arena lane(1, 0);
    // The job waits on the heap, so that its address names its own hand-off.
    auto waiting = std::make_unique<std::function<void()>>(std::move(job));
    HandOff(waiting.get());
    lane.enqueue([job = waiting.get()] {
        TakeOver(job);
        const std::unique_ptr<std::function<void()>> owned(job);
        (*owned)();
    });
    waiting.release();
}

} // namespace tavrix::tasks
