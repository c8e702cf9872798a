#pragma once
// The tree's own files, for the tests that hold documents to the code.
#include <fstream>
#include <sstream>
#include <string>

namespace tavrix {

// The whole of a file below the top of the tree (TAVRIX_SOURCE_DIR); empty when missing.
inline std::string ReadSource(const std::string& path) {
    std::ifstream file(std::string(TAVRIX_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace tavrix
