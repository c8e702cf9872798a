#pragma once
// Runs the jobs of a tavrix-batch command line, each file in a child process of its
// own: a job's random generator, thread count and memory are its own, a crash in one
// file cannot take the others with it, and an interrupt can stop every job at a
// step boundary, so that no partial or temporary file is ever left behind.
#include "BatchOptions.h"

namespace tavrix {

// Returns the exit status: 0 all written, 1 any failed, 128 + the signal's number
// when SIGINT or SIGTERM stopped the run.
int RunBatch(const TBatchOptions& options);

} // namespace tavrix
