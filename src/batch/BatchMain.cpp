// tavrix-batch: the effects of the editor, run on many pictures without a window.
#include "BatchOptions.h"
#include "BatchRun.h"

#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavrix;

// Errors thrown while parsing or starting the run end here as one line on standard error;
// otherwise the status RunBatch returns is the exit status.
int main(int argc, char** argv) {
    try {
        const TBatchOptions options = ParseBatchOptions({argv + 1, argv + argc});
        switch (options.Mode) {
        case TBatchOptions::TMode::Help:
            std::fputs(BatchHelp().c_str(), stdout);
            return 0;
        case TBatchOptions::TMode::Version:
            std::fputs(BatchVersion().c_str(), stdout);
            return 0;
        case TBatchOptions::TMode::List:
            std::fputs(BatchCommandList().c_str(), stdout);
            return 0;
        default:
            break;
        }
        // Checked before any work starts. In the --out-dir form Output stays empty, so this
        // concerns only the one-file form.
        if (options.Output == "-" && ::isatty(STDOUT_FILENO))
            throw EUsage("will not write a picture to a terminal; redirect standard output");
        return RunBatch(options);
    } catch (const EUsage& e) {
        // EUsage is also a std::exception, so its handler must come first, or a wrong command line
        // would exit with 1 instead of 2.
        std::fprintf(stderr, "tavrix-batch: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrix-batch: %s\n", e.what());
        return 1;
    }
}
