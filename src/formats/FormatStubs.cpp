// Temporary stand-ins until the real readers and writers land.
#include "PictureFiles.h"
#include "platform/Errors.h"

namespace tavrix {
// No argument is looked at, so even an empty span ends in EInvalidGraphic, never in an empty
// bitmap.
TBitmap DecodePicture(TPictureFormat, std::span<const std::uint8_t>) {
    throw EInvalidGraphic("Picture reading is not built yet");
}
std::vector<std::uint8_t> EncodePicture(TPictureFormat, const TBitmap&) {
    throw EInOutError("Picture writing is not built yet");
}
TBitmap ReadPictureFile(TPictureFormat, const std::string&) {
    throw EInvalidGraphic("Picture reading is not built yet");
}
// Throws before anything is opened, so a file already at the path keeps its contents.
void WritePictureFile(TPictureFormat, const TBitmap&, const std::string&) {
    throw EInOutError("Picture writing is not built yet");
}
} // namespace tavrix
