#include "PictureFiles.h"

#include "platform/Errors.h"

#include <cctype>

namespace tavrix {

std::optional<TPictureFormat> FormatFromExtension(std::string_view extension) {
    auto same = [&](std::string_view known) {
        if (extension.size() != known.size()) return false;
        for (std::size_t i = 0; i < known.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(extension[i]);
            const char lower = c < 128 ? char(std::tolower(c)) : char(c);
            if (lower != known[i]) return false;
        }
        return true;
    };
    if (same(".bmp")) return TPictureFormat::Bmp;
    if (same(".jpg")) return TPictureFormat::Jpeg;
    if (same(".gif")) return TPictureFormat::Gif;
    if (same(".png")) return TPictureFormat::Png;
    return std::nullopt;
}

const char* ExtensionOf(TPictureFormat format) {
    switch (format) {
    case TPictureFormat::Bmp: return ".bmp";
    case TPictureFormat::Jpeg: return ".jpg";
    case TPictureFormat::Gif: return ".gif";
    case TPictureFormat::Png: return ".png";
    }
    return "";
}

void LoadPictureFile(TPictureFormat format, const std::string& path, TBitmap& target) {
    TBitmap loaded = ReadPictureFile(format, path);
    target.Swap(loaded);
}

} // namespace tavrix
