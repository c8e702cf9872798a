#include "FirstLookAhead.h"

namespace tavrix {

TFirstLookAhead::TFirstLookAhead(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg.front() == '-') continue;
        if (FormatFromExtension(ExtensionOfPath(arg)) != TPictureFormat::Jpeg) continue;
        path = arg;
        look = std::async(std::launch::async,
                          [arg] { return ReadFirstLook(TPictureFormat::Jpeg, arg); });
        return;
    }
}

std::future<TFirstLook> TFirstLookAhead::Take(const std::string& wanted) {
    if (!look.valid() || wanted != path) return {};
    return std::move(look);
}

} // namespace tavrix
