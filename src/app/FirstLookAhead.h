#pragma once
// The first look at the picture named on the command line, decoded from the very
// start of the program on a thread of its own, while Qt and the window are being
// made: the window can show it as soon as it is up.
#include "formats/PictureFiles.h"

#include <future>
#include <string>

namespace tavrix {

class TFirstLookAhead {
public:
    TFirstLookAhead() = default;
    // Starts on the first of args, options passed over, that names a JPEG: a guess
    // made before Qt has read its own options, which Take checks.
    TFirstLookAhead(int argc, const char* const* argv);
    TFirstLookAhead(const TFirstLookAhead&) = delete;
    TFirstLookAhead& operator=(const TFirstLookAhead&) = delete;
    // The look under way when it is for path, once; an invalid future otherwise.
    // One not taken is waited for when this object goes.
    std::future<TFirstLook> Take(const std::string& path);

private:
    std::string path;
    std::future<TFirstLook> look;
};

} // namespace tavrix
