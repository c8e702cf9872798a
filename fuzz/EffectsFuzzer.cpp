// A command of the effects menu on whatever a reader accepts, run as the menu runs
// it and then undone. The first byte picks the command, the next three its slider
// positions or colour; the rest is a picture file. The effects must cope with every
// size and pixel format a file can give, and undo must bring the picture back
// byte for byte.
#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"
#include "platform/Random.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>

namespace {

// Larger pictures find nothing a small one would not, only more slowly.
constexpr long MaxPixels = 48 * 48;

bool SamePicture(const tavrix::TBitmap& a, const tavrix::TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
        a.Palette() != b.Palette())
        return false;
    // The padding at the end of a row is nobody's business.
    const std::size_t rowBytes =
        (std::size_t(a.Width()) * std::size_t(tavrix::BitsPerPixel(a.PixelFormat())) + 7) / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t Head = 4;
    if (size < Head) return 0;
    const std::span<const std::uint8_t> file(data + Head, size - Head);
    const auto format = tavrix::FormatFromSignature(file);
    if (!format) return 0;
    const auto commands = tavrix::EffectCommands();
    const tavrix::TEffectCommand& command = commands[data[0] % commands.size()];
    tavrix::TEffectArgs args;
    if (command.Dialog) {
        const tavrix::TSliderRange range = command.Dialog->Range;
        for (int i = 0; i < 3; ++i)
            args.Positions[std::size_t(i)] =
                range.Min + data[1 + i] * (range.Max - range.Min) / 255;
    }
    args.Color = tavrix::RGBColor(data[1], data[2], data[3]);

    tavrix::TPictureDocument document;
    try {
        document.Picture() = tavrix::DecodePicture(*format, file);
    } catch (const std::exception&) {
        return 0;
    }
    const tavrix::TBitmap original = document.Picture();
    if (long(original.Width()) * original.Height() > MaxPixels) return 0;
    tavrix::FixSeed(1);
    try {
        document.RunCommand(command, args);
    } catch (const std::exception&) {
        return 0;
    }
    document.UndoLastEffect();
    if (!SamePicture(document.Picture(), original)) std::abort();
    return 0;
}
