#pragma once
#include <QString>
#include <chrono>

namespace tavrix {

// Hands a PDF file to a CUPS queue as one job with an empty title and the queue's own
// options, and returns the job's id. A refusal throws EPrinter with CUPS's reason.
int SubmitToCups(const QString& queue, const QString& pdfPath);

// Follows a job until it is done or `patience` has passed. A job that CUPS aborted or
// cancelled, or one held by a stopped printer, throws EPrinter with CUPS's reason; a
// job still on its way when patience runs out is left to the printer. When the
// command is stopped meanwhile, the job is cancelled and ECancelled thrown.
void CheckCupsJob(const QString& queue, int jobId, std::chrono::milliseconds patience);

} // namespace tavrix
