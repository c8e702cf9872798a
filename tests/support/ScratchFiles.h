#pragma once

// Scratch folders and raw files for the formats tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tavrix::test {

// One folder per test process, so runs from several checkouts at once do not share
// files; it goes when the process ends.
inline const std::filesystem::path& ScratchRoot() {
    static const struct Root {
        std::filesystem::path dir;
        Root()
            : dir(std::filesystem::path(testing::TempDir()) /
                  ("tavrix-formats-" + std::to_string(::getpid()))) {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
        }
        ~Root() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } root;
    return root.dir;
}

// A fresh empty directory for one test; names are unique within the formats tests.
inline std::filesystem::path ScratchDir(const std::string& name) {
    const std::filesystem::path dir = ScratchRoot() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace tavrix::test
