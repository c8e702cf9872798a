// The picture readers on arbitrary bytes. The reader is the one the bytes'
// signature names; bytes that name none go to every reader, as a file with the wrong
// extension would. Any input may be refused with an exception; none may crash, leak,
// hang or touch memory it does not own, and whatever a reader accepts must save,
// with the metadata blocks it kept (a format only read is saved as PNG).
#include "formats/PictureFiles.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

namespace {

void Decode(tavrix::TPictureFormat format, std::span<const std::uint8_t> bytes) {
    try {
        tavrix::TPictureMetadata kept;
        const tavrix::TBitmap picture = tavrix::DecodePicture(format, bytes, &kept);
        tavrix::EncodePicture(tavrix::CanSave(format) ? format : tavrix::TPictureFormat::Png,
                              picture, {.StripGps = bytes.size() % 2 == 1}, &kept);
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto format = tavrix::FormatFromSignature(bytes))
        Decode(*format, bytes);
    else
        for (const tavrix::TPictureFormatRow& row : tavrix::PictureFormats())
            Decode(row.Format, bytes);
    return 0;
}
