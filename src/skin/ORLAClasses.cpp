/*
 * Moves length-prefixed UTF-16 strings through streams byte by byte, independent of host byte
 * order, and provides Unicode drawing and comparison on top of DrawText and QString.
 */
#include "ORLAClasses.h"

#include "skin/TextDrawing.h"

#include <QString>

namespace tavrix {

void ReadUnicodeString(TStream& stream, std::u16string& s) {
    std::uint8_t header[2];
    if (stream.Read(header, 2) < 2) {
        s.clear();
        return;
    }
    const std::size_t length = std::size_t(header[0] | header[1] << 8);
    std::vector<std::uint8_t> bytes(length * 2);
    stream.ReadBuffer(bytes.data(), bytes.size());
    // Built aside and moved into s at the end, so a body that stops short leaves s unchanged.
    std::u16string result(length, u'\0');
    for (std::size_t i = 0; i < length; ++i)
        result[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    s = std::move(result);
}

void WriteUnicodeString(TStream& stream, const std::u16string& s) {
    // The mask keeps the prefix and the body consistent: 65537 units are written as length 1
    // followed by one unit.
    const std::size_t length = s.size() & 0xFFFF;
    stream.WriteUInt16(std::uint16_t(length));
    std::vector<std::uint8_t> bytes(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[2 * i] = std::uint8_t(s[i]);
        bytes[2 * i + 1] = std::uint8_t(s[i] >> 8);
    }
    stream.WriteBuffer(bytes.data(), bytes.size());
}

void DrawTextUnicode(TCanvas& canvas, std::u16string_view text, const TRect& rect, unsigned flags) {
    DrawText(canvas, text, rect, flags);
}

bool SameTextUnicode(std::u16string_view a, std::u16string_view b) {
    // Differing lengths settle the answer before any QString is built.
    if (a.size() != b.size()) return false;
    const QString qa = QString::fromUtf16(a.data(), qsizetype(a.size()));
    const QString qb = QString::fromUtf16(b.data(), qsizetype(b.size()));
    return qa.compare(qb, Qt::CaseInsensitive) == 0;
}

} // namespace tavrix
