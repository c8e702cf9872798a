#pragma once
// The one file that talks to the task library (oneTBB). The band loops in Parallel.cpp
// hand it plain functions over item numbers; it runs them on the library's threads.
//
// ThreadSanitizer sees the order that instrumented code makes, and the library is a
// binary built without the instrumentation: its hand-off of a task from one thread to
// another is invisible, and its templates, compiled into our code, would seem to race
// on every task they build, hand over and free. So in a ThreadSanitizer build this file
// is compiled without the instrumentation too, and names each order the library
// guarantees instead. Everything the functions it runs do is checked; how the library
// moves them between threads is not.
#include <functional>

namespace tavrix::tasks {

// The threads the library would use by itself.
int AllCores();
// Lets the calls below use n threads, more than AllCores() when asked (tests pin 7 on
// a small machine to shake out order faults).
void AllowThreads(int n);

// Calls task(i) for every i of [0, items), one item a task, at once on up to threads
// threads. The first exception stops the items not yet started and comes out here.
// What the caller did before happens before every task, and every task before the
// return.
void RunAll(int threads, int items, const std::function<void(int i)>& task);

// Calls task(first, feed); feed(j) makes item j (below items) run as a task of its
// own, at once with the others on up to threads threads. What the task that fed j did
// before feed(j) happens before task j. Exceptions and the caller's order as RunAll.
void RunFed(int threads, int items, int first,
            const std::function<void(int i, const std::function<void(int j)>& feed)>& task);

// Runs job once on the one thread of a lane of its own and returns at once; jobs run
// one at a time. What the caller did before happens before the job.
void RunOnLane(std::function<void()> job);

} // namespace tavrix::tasks
