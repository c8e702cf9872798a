#pragma once
// The command line of tavrix-batch.
#include "BatchJob.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrix {

struct TBatchOptions {
    enum class TMode { Help, Version, List, One, Many } Mode = TMode::One;
    std::optional<std::uint32_t> Seed;
    bool KeepOrientation = false;
    // --quality (0: a JPEG's own from a JPEG, 100 otherwise), --strip-metadata,
    // --strip-gps, --lossless
    TSaveChoices Save{.Quality = 0};
    int Threads = 0; // 0: every core
    int Jobs = 0;    // files at once in the --out-dir form; 0: one per core
    std::string OutDir;
    std::vector<std::string> Inputs;  // One: exactly one, "-" for standard input
    std::string Output;               // One: the file, or "-" for standard output
    std::optional<TPictureFormat> To; // the format written to standard output
    std::vector<TBatchStep> Steps;
};

// Throws EUsage with a one-line message; reads --from's file of names itself.
TBatchOptions ParseBatchOptions(const std::vector<std::string>& args);

std::string BatchHelp();
std::string BatchVersion();

} // namespace tavrix
