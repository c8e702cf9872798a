/*
 * Text is laid out and rasterised by Qt, while the pixels themselves stay in the canvas's own
 * bitmap. Drawing and measuring share the same conversions of font and format bits, so both lay
 * text out by the same rules. To draw, the part of the rectangle inside the clip bounds is read
 * out, painted on as a Qt image and compared with its earlier state, and the runs that differ go
 * back through the canvas.
 */
#include "TextDrawing.h"

#include "platform/PixelRows.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <cstring>
#include <vector>

namespace tavrix {

namespace {

QColor ToQColor(TColor color) {
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// An empty name keeps Qt's default family. Size 9 gives 9 * 96 / 72 = 12 pixels; zero or negative
// sizes end up as 1, since Qt accepts only positive pixel sizes.
QFont ToQFont(const TFont& f) {
    QFont font;
    if (!f.Name.empty()) font.setFamily(QString::fromStdString(f.Name));
    // Point sizes were chosen for 96 pixels per inch; the bitmap has no resolution.
    font.setPixelSize(std::max(1, int(std::lround(f.Size * 96.0 / 72.0))));
    font.setBold(f.Style & FontStyleBit(fsBold));
    font.setItalic(f.Style & FontStyleBit(fsItalic));
    font.setUnderline(f.Style & FontStyleBit(fsUnderline));
    font.setStrikeOut(f.Style & FontStyleBit(fsStrikeOut));
    return font;
}

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// Where bits conflict, centre wins over right, vertical centre over bottom, and single line over
// word break. Without DT_SINGLELINE the vertical bits are ignored and text starts at the top.
int QtTextFlags(unsigned flags) {
    int align = flags & DT_CENTER  ? Qt::AlignHCenter
                : flags & DT_RIGHT ? Qt::AlignRight
                                   : Qt::AlignLeft;
    const bool single = flags & DT_SINGLELINE;
    if (single)
        align |= flags & DT_VCENTER  ? Qt::AlignVCenter
                 : flags & DT_BOTTOM ? Qt::AlignBottom
                                     : Qt::AlignTop;
    else
        align |= Qt::AlignTop;
    int qtFlags = align;
    if (single)
        qtFlags |= Qt::TextSingleLine;
    else if (flags & DT_WORDBREAK)
        qtFlags |= Qt::TextWordWrap;
    if (!(flags & DT_NOPREFIX)) qtFlags |= Qt::TextShowMnemonic;
    return qtFlags;
}

} // namespace

TRect MeasureText(const TFont& font, std::u16string_view text, const TRect& rect, unsigned flags) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || text.empty())
        return {rect.Left, rect.Top, rect.Left, rect.Top};
    const QFontMetrics metrics(ToQFont(font));
    const QString s = QString::fromUtf16(text.data(), qsizetype(text.size()));
    const int width = flags & DT_WORDBREAK ? std::max(rect.Width(), 1) : 0x7FFFFF;
    // Only the size of this box is used, so horizontal alignment is taken out rather than placing
    // text somewhere in a rectangle 0x7FFFFF wide.
    const QRect box = metrics.boundingRect(QRect(0, 0, width, 0x7FFFFF),
                                           QtTextFlags(flags & ~DT_CENTER & ~DT_RIGHT), s);
    return Bounds(rect.Left, rect.Top, box.width(), box.height());
}

int DrawText(TCanvas& canvas, std::u16string_view text, const TRect& rect, unsigned flags) {
    // Fonts exist only inside a GUI application; without one the text is missing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const QFont font = ToQFont(canvas.Font);
    const QFontMetrics metrics(font);
    QString s = QString::fromUtf16(text.data(), qsizetype(text.size()));

    int qtFlags = QtTextFlags(flags);
    // The flags go along so that an ampersand marking a mnemonic is not counted as visible width.
    if ((flags & DT_END_ELLIPSIS) && !(qtFlags & Qt::TextWordWrap))
        s = metrics.elidedText(s, Qt::ElideRight, std::max(rect.Width(), 0), qtFlags);

    const QRect box = ToQRect(rect);
    const QRect textBox = metrics.boundingRect(box, qtFlags, s);
    const TRegion clip = canvas.ClipRegion();
    const TRect area = IntersectRect(rect, clip.Bounds());
    if (area.IsEmpty() || s.isEmpty()) return textBox.height();

    // Draw onto a 24-bit copy of the affected block, then store back only the
    // pixels that changed, so that a palette target is left alone elsewhere.
    const int w = area.Width(), h = area.Height();
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const qsizetype stride = (qsizetype(w) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> before(std::size_t(stride) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        ReadRow24(canvas.Bitmap(), area.Top + y, area.Left, w,
                  &before[std::size_t(y) * std::size_t(stride)]);
    std::vector<std::uint8_t> after = before;
    {
        // The image works directly on the bytes of after, without a copy. The enclosing block ends
        // the painter, then the image, before those bytes are compared.
        QImage image(after.data(), w, h, stride, QImage::Format_BGR888);
        QPainter painter(&image);
        // From here on, canvas coordinates apply: the top left of area lands on the image's pixel
        // 0, 0.
        painter.translate(-area.Left, -area.Top);
        QRegion region;
        for (const TRect& r : clip.Rects())
            region += ToQRect(r);
        painter.setClipRegion(region & QRegion(box));
        if (canvas.Brush.Style != bsClear)
            painter.fillRect(textBox & box, ToQColor(canvas.Brush.Color));
        painter.setFont(font);
        painter.setPen(ToQColor(canvas.Font.Color));
        painter.drawText(box, qtFlags, s);
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* a = &after[std::size_t(y) * std::size_t(stride)];
        const std::uint8_t* b = &before[std::size_t(y) * std::size_t(stride)];
        // Neighbouring changed pixels are written in one call: if only pixels 2, 3 and 4 of a row
        // differ, a single run of 3 starts at 2.
        for (int x = 0; x < w;) {
            if (std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < w && std::memcmp(a + 3 * end, b + 3 * end, 3) != 0)
                ++end;
            canvas.WritePixels(area.Left + x, area.Top + y, end - x, a + 3 * x);
            x = end;
        }
    }
    return textBox.height();
}

} // namespace tavrix
