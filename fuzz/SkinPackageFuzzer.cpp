// The skin package reader on arbitrary bytes, and every element it accepts drawn in
// each of its states: the geometry in a package must never reach outside its picture.
#include "platform/Bitmap.h"
#include "skin/MySkinEngine.h"
#include "skin/Streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once: it starts by reading a built-in package, and a load clears what the
    // previous input left.
    static tavrix::TMySkinTheme theme;
    tavrix::TMemoryStream stream(std::span<const std::uint8_t>(data, size));
    try {
        theme.LoadFromStream(stream);
    } catch (const std::exception&) {
        return 0;
    }
    tavrix::TBitmap target(40, 24);
    const tavrix::TRect places[] = {{0, 0, 40, 24}, {-3, 5, 7, 9}, {30, 20, 90, 21}};
    for (int slot = 0; slot < tavrix::SkinElementSlotCount; ++slot) {
        const tavrix::TMySkinElement* element = theme.GetElement(slot);
        if (!element) continue;
        for (int state = -1; state <= std::min(element->StateCount, 9); ++state)
            for (const tavrix::TRect& place : places)
                theme.DrawElement(element, target.Canvas(), place, state);
    }
    return 0;
}
