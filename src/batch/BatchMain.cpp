// tavrix-batch: the effects of the editor, run on many pictures without a window.
#include "BatchJob.h"
#include "formats/Orientation.h"
#include "platform/Parallel.h"
#include "platform/Random.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

using namespace tavrix;

namespace {

const char* Usage =
    "usage: tavrix-batch [--seed N] [--threads N] [--keep-orientation] INPUT OUTPUT "
    "[COMMAND...]\n"
    "       tavrix-batch [--seed N] [--threads N] [--keep-orientation] --out-dir DIR INPUT... -- "
    "[COMMAND...]\n"
    "       tavrix-batch --list\n";

// The library's text for running out of memory means nothing to a user.
const char* Describe(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "tavrix-batch: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        Randomize();
        std::size_t i = 0;
        if (i < args.size() && args[i] == "--list") {
            std::fputs(BatchCommandList().c_str(), stdout);
            return 0;
        }
        for (; i < args.size(); ++i) {
            if (args[i] == "--keep-orientation") {
                SetOrientationRule(TOrientationRule::AsStored);
            } else if (args[i] == "--seed") {
                if (i + 1 >= args.size()) return Fail("--seed needs a number");
                char* end = nullptr;
                const unsigned long seed = std::strtoul(args[i + 1].c_str(), &end, 10);
                if (args[i + 1].empty() || *end) return Fail("--seed needs a number");
                FixSeed(std::uint32_t(seed));
                ++i;
            } else if (args[i] == "--threads") {
                char* end = nullptr;
                const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end || n < 1 || n > 1024)
                    return Fail("--threads needs a number from 1 to 1024");
                SetThreadCount(int(n));
                ++i;
            } else {
                break;
            }
        }
        if (i < args.size() && args[i] == "--out-dir") {
            if (i + 1 >= args.size()) return Fail("--out-dir needs a folder");
            const std::filesystem::path dir = args[i + 1];
            i += 2;
            std::vector<std::string> inputs;
            while (i < args.size() && args[i] != "--")
                inputs.push_back(args[i++]);
            if (i < args.size()) ++i; // skip "--"
            std::vector<TBatchStep> steps;
            for (; i < args.size(); ++i)
                steps.push_back(ParseBatchStep(args[i]));
            if (inputs.empty()) return Fail("no input files");
            std::error_code made;
            std::filesystem::create_directories(dir, made);
            int failures = 0;
            // Two inputs of the same name from different folders would land on one
            // output, the second silently replacing the first.
            std::map<std::string, std::string> writtenFrom;
            for (std::size_t n = 0; n < inputs.size(); ++n) {
                const std::string output =
                    (dir / std::filesystem::path(inputs[n]).filename()).string();
                if (const auto [it, fresh] = writtenFrom.emplace(output, inputs[n]); !fresh) {
                    ++failures;
                    std::fprintf(stderr, "tavrix-batch: %s: skipped, %s is the output of %s\n",
                                 inputs[n].c_str(), output.c_str(), it->second.c_str());
                    continue;
                }
                try {
                    RunBatchJob(inputs[n], output, steps);
                    std::printf("[%zu/%zu] %s -> %s\n", n + 1, inputs.size(), inputs[n].c_str(),
                                output.c_str());
                } catch (const std::exception& e) {
                    ++failures;
                    std::fprintf(stderr, "tavrix-batch: %s: %s\n", inputs[n].c_str(), Describe(e));
                }
                std::fflush(stdout);
            }
            return failures ? 1 : 0;
        }
        if (args.size() - i < 2) {
            std::fputs(Usage, stderr);
            return 2;
        }
        const std::string input = args[i], output = args[i + 1];
        std::vector<TBatchStep> steps;
        for (i += 2; i < args.size(); ++i)
            steps.push_back(ParseBatchStep(args[i]));
        RunBatchJob(input, output, steps);
        return 0;
    } catch (const std::exception& e) {
        return Fail(Describe(e));
    }
}
