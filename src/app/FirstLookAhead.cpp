#include "FirstLookAhead.h"

#include <system_error>

namespace tavrix {

TFirstLookAhead::TFirstLookAhead(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg.front() == '-') continue;
        const auto format = FormatFromExtension(ExtensionOfPath(arg));
        if (!format || !FormatRow(*format).FirstLook) continue;
        // Runs before main's own set-up: a thread that cannot be had costs only the
        // look, never the start.
        try {
            look = std::async(std::launch::async,
                              [arg, format] { return ReadFirstLook(*format, arg); });
            path = arg;
        } catch (const std::system_error&) {
        }
        return;
    }
}

std::future<TFirstLook> TFirstLookAhead::Take(const std::string& wanted) {
    if (!look.valid() || wanted != path) return {};
    return std::move(look);
}

void TFirstLookAhead::Wait() const {
    if (look.valid()) look.wait();
}

} // namespace tavrix
