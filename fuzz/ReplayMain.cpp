// The main of a fuzz target built without libFuzzer: runs the target once on each
// file given and on each file of each folder given, as libFuzzer does with -runs=0,
// so that seeds and saved crash inputs still run under the sanitizers. A missing or
// empty folder is an error: a replay that runs nothing must not pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool Run(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // A block of exactly the input's size, so that reading one byte past it is seen.
    const std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[error ? 0 : size]);
    std::ifstream in(path, std::ios::binary);
    if (error || !in.read(reinterpret_cast<char*>(input.get()), std::streamsize(size))) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::fprintf(stderr, "Running: %s\n", path.c_str());
    LLVMFuzzerTestOneInput(input.get(), std::size_t(size));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file-or-folder...\n", argv[0]);
        return 2;
    }
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<fs::path> files;
        std::error_code error;
        if (fs::is_directory(argv[i], error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            if (files.empty()) {
                std::fprintf(stderr, "no inputs in %s\n", argv[i]);
                return 1;
            }
        } else {
            files.push_back(argv[i]);
        }
        for (const fs::path& file : files) {
            if (!Run(file)) return 1;
            ++runs;
        }
    }
    std::fprintf(stderr, "%d inputs run\n", runs);
    return 0;
}
