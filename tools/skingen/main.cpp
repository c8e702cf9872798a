// Draws the pictures of the two built-in skins and writes them as skin packages.
// The element table (names, order, rectangles, states, margins) and the palettes
// are what the engine and the toolbar expect; the pixels are ours.
#include "skin/MySkinEngine.h"
#include "skin/ORLAGraphUtils.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using namespace tavrix;

namespace {

constexpr TColor Cyan = 0x00FFFF00; // everything outside the element rectangles

// The tables below write colours as 0xRRGGBB, while a TColor has red in its lowest byte: 0xECE9D8
// becomes 0x00D8E9EC.
TColor Hex(unsigned rgb) {
    return RGBColor(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
}

// t = 0 gives a and t = 1 gives b, each channel rounded by itself; t is not clamped, so callers
// keep it within that range.
TColor Mix(TColor a, TColor b, double t) {
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return RGBColor(m(GetRValue(a), GetRValue(b)), m(GetGValue(a), GetGValue(b)),
                    m(GetBValue(a), GetBValue(b)));
}

// A face split at its middle like glass: two gradients, a rounded border and an
// optional inner highlight or hot frame.
struct TFace {
    unsigned top1, top2, bottom1, bottom2, border;
    // As 0 stands for none, pure black can't be used for this colour or for the hot frame.
    unsigned inner = 0;    // 0: none
    unsigned hotFrame = 0; // 0: none; an orange frame two pixels wide inside the border
};

// Paints from the inside out: gradients, inner rings, then the border, so each step may cover the
// edge of the one before. A face 21 high is split into 10 upper and 11 lower rows.
void DrawFace(TCanvas& c, const TRect& r, const TFace& f, unsigned background) {
    const int mid = r.Top + r.Height() / 2;
    FillVerticalGradient(c, {r.Left, r.Top, r.Right, mid}, Hex(f.top1), Hex(f.top2));
    FillVerticalGradient(c, {r.Left, mid, r.Right, r.Bottom}, Hex(f.bottom1), Hex(f.bottom2));
    // With a solid brush each RoundRect would fill its inside and wipe out the gradients.
    c.Brush.Style = bsClear;
    // A hot frame takes precedence, so a face that has one never shows its inner highlight. The
    // second ring is the same colour moved 45% towards white: 0xE5A01A becomes 0xF1CB81.
    if (f.hotFrame) {
        c.Pen.Color = Hex(f.hotFrame);
        c.RoundRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, 4, 4);
        c.Pen.Color = Mix(Hex(f.hotFrame), clWhite, 0.45);
        c.RoundRect({r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2}, 4, 4);
    } else if (f.inner) {
        c.Pen.Color = Hex(f.inner);
        c.RoundRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, 4, 4);
    }
    c.Pen.Color = Hex(f.border);
    c.RoundRect(r, 5, 5);
    // Put back because the canvas is shared, and later shapes rely on a filled brush.
    c.Brush.Style = bsSolid;
    // The gradients were painted as full rectangles, so the corner pixels outside the rounded
    // border are reset to the background. Right and Bottom are exclusive, hence the - 1.
    for (TPoint p : {TPoint{r.Left, r.Top}, TPoint{r.Right - 1, r.Top},
                     TPoint{r.Left, r.Bottom - 1}, TPoint{r.Right - 1, r.Bottom - 1}})
        c.Bitmap().SetPixel(p.X, p.Y, Hex(background));
}

// Both looks below are filled in by position, so adding, removing or moving a field means changing
// both tables in the same place.
struct TLook {
    bool vista;
    unsigned background; // behind rounded corners
    TFace button[4];     // normal, hot, pressed, disabled
    unsigned arrow, arrowDisabled;
    TFace box[4]; // check box and radio faces
    unsigned tick, tickDisabled;
    unsigned panelTop, panelBottom, panelLine;
    unsigned state0[3], state1[3]; // gradient top, bottom, frame
    // Each tab triple holds gradient top, gradient bottom and frame, as in the states above.
    unsigned tabIdle[3], tabActive[3], tabAccent;
    // trough is gradient top, bottom and frame; bar is the upper gradient pair followed by the
    // lower pair; disabledTrough is a flat fill and its frame.
    unsigned trough[3], bar[4], barFrame, disabledTrough[2];
    unsigned light;
    unsigned captionTop, captionBottom;
};

// The faces here use no hot frame: hot shows through warmer gradients. Where the sixth value is
// left out, inner is 0 and no highlight is drawn.
const TLook VistaLook{
    true,
    0xF0F0F0,
    {{0xF6F6F6, 0xE9E9EE, 0xD7E4F2, 0xC2D6EC, 0x707070, 0xFCFCFC},
     {0xFFF5E1, 0xFFE9C2, 0xFFD58A, 0xFFC15C, 0xC9862B, 0xFFF9EE},
     {0xF5D4A6, 0xEFC27F, 0xE5A24A, 0xDB9035, 0x8F5A1C},
     {0xF4F4F4, 0xF4F4F4, 0xEFEFEF, 0xEFEFEF, 0xADB2B5}},
    0x1C1C1C,
    0xA0A0A0,
    {{0xFDFDFD, 0xF0F0F0, 0xE8E8E8, 0xDCE6F0, 0x8E8F8F},
     {0xFFF6E6, 0xFFEBC8, 0xFFE0A8, 0xFFD48C, 0xDE9A3A},
     {0xFFDFAE, 0xFFD08F, 0xFFC979, 0xF5B95E, 0xA86A20},
     {0xF4F4F4, 0xF4F4F4, 0xF4F4F4, 0xF4F4F4, 0xC0C0C0}},
    0x2A3F6A,
    0x9A9A9A,
    0xFBFBFB,
    0xEBEBEB,
    0xD8D8D8,
    {0xF3F3F3, 0xE2E2E2, 0xC4C4C4},
    {0xDCEBFC, 0xC1DBFC, 0x7DA2CE},
    {0xF0F0F0, 0xDCDCDC, 0x898C95},
    {0xFFFFFF, 0xF8F8F8, 0x898C95},
    0xFFA536,
    {0xF3F3F3, 0xDADADA, 0xB2B2B2},
    {0x9ACBF7, 0x5EA6EA, 0x2F8BDB, 0x61B2F0},
    0x3C7FB1,
    {0xEFEFEF, 0xC8C8C8},
    0xE8F4FF,
    0x6D8FBF,
    0x3E5F95,
};

// Hot faces repeat the five normal colours and differ only in the hot frame; the 0 before it skips
// the inner highlight.
const TLook XpLook{
    false,
    0xECE9D8,
    {{0xFFFFFF, 0xF7F7F4, 0xF1F0EA, 0xD6D0C5, 0x003C74},
     {0xFFFFFF, 0xF7F7F4, 0xF1F0EA, 0xD6D0C5, 0x003C74, 0, 0xE5A01A},
     {0xD1CCC1, 0xE3E2DA, 0xEDECE6, 0xF2F1EC, 0x003C74},
     {0xF5F4EA, 0xF5F4EA, 0xF5F4EA, 0xF5F4EA, 0xC9C7BA}},
    0x4D6185,
    0xC9C7BA,
    {{0xDCDCD7, 0xEEEEEA, 0xF6F6F3, 0xFFFFFF, 0x1C5180},
     {0xDCDCD7, 0xEEEEEA, 0xF6F6F3, 0xFFFFFF, 0x1C5180, 0, 0xF8B330},
     {0xB0B0A7, 0xC6C5BC, 0xD9D8D2, 0xE3E2DA, 0x1C5180},
     {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xCAC8BB}},
    0x21A121,
    0xCAC8BB,
    0xFFFFFF,
    0xECE9D8,
    0xACA899,
    {0xF5F4EC, 0xE6E3D3, 0xACA899},
    {0xFFFFFF, 0xDEE7F7, 0x7F9DB9},
    {0xFEFEFE, 0xECEBE6, 0x919B9C},
    {0xFFFFFF, 0xFCFCFE, 0x919B9C},
    0xE68B2C,
    {0xFFFFFF, 0xF3F3F3, 0xBEBEBE},
    {0x8EE68E, 0x3BCB3B, 0x2CB82C, 0x6ADF6A},
    0x686868,
    {0xF4F3EE, 0xC9C7BA},
    0xE6FFE6,
    0xFFFFFF,
    0xC6D3F7,
};

void Tick(TCanvas& c, int x, int y, TColor ink) {
    static constexpr int TickTop[7] = {2, 3, 4, 3, 2, 1, 0};
    // Each column is a bar three pixels high. The tops go down from 2 to 4 and then up to 0,
    // giving a short left stroke and a long right one in a 7 by 7 area.
    for (int i = 0; i < 7; ++i)
        c.FillRect(Bounds(x + i, y + TickTop[i], 1, 3), ink);
}

// A triangle pointing left (or right) with its point at (x, y): 1, 3, 5, 7 high.
void SideArrow(TCanvas& c, int x, int y, bool right, TColor ink) {
    // Column i lies i pixels behind the point and reaches i pixels above and below y. With the
    // point at x = 6, a left arrow covers columns 6 to 9.
    for (int i = 0; i < 4; ++i) {
        const int column = right ? x - i : x + i;
        c.FillRect({column, y - i, column + 1, y + i + 1}, ink);
    }
}

// Rows of eight cells hold the four states twice, so cell 5 is the hot state of the second group.
// The cast relies on the enumerators following the order of the face tables: normal, hot, pressed,
// disabled.
TMyButtonState StateOf(int i) {
    return TMyButtonState(i % 4);
}

// Paints all elements into one sheet 120 pixels high. The cell positions here are repeated as
// rectangles in ElementsOf, so moving or resizing an element means changing both functions.
TMyCustomBitmap DrawPicture(const TLook& k, int width) {
    TMyCustomBitmap picture(width, 120, pf24bit);
    TCanvas& c = picture.Canvas();
    c.FillRect({0, 0, width, 120}, Cyan);

    for (int s = 0; s < 4; ++s)
        DrawFace(c, Bounds(21 * s, 0, 21, 21), k.button[s], k.background);

    // The gradient covers the whole panel first; the dark bottom row and the white top row are
    // then laid over it.
    FillVerticalGradient(c, {85, 0, 120, 21}, Hex(k.panelTop), Hex(k.panelBottom));
    c.FillRect({85, 20, 120, 21}, Hex(k.panelLine));
    c.FillRect({85, 0, 120, 1}, clWhite);

    // Cells 0 to 3 are unticked and 4 to 7 ticked. These small boxes use a single gradient, from
    // the first to the last colour of the face, instead of the split one.
    for (int s = 0; s < 8; ++s) {
        const TRect box = Bounds(13 * s, 22, 13, 13);
        const TFace& f = k.box[s % 4];
        FillVerticalGradient(c, box, Hex(f.top1), Hex(f.bottom2));
        c.FrameRect(box, Hex(f.border));
        if (f.hotFrame)
            c.FrameRect({box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1},
                        Hex(f.hotFrame));
        // The 7 by 7 tick is offset by 3, which leaves 3 pixels on every side of the 13 pixel box.
        if (s >= 4)
            Tick(c, box.Left + 3, box.Top + 3,
                 Hex(StateOf(s) == mbsDisabled ? k.tickDisabled : k.tick));
    }

    for (int s = 0; s < 8; ++s) {
        const TRect cell = Bounds(12 * s, 36, 12, 12);
        const TFace& f = k.box[s % 4];
        // The background goes in first because the circle leaves the cell's corners uncovered. A
        // corner size of 12 on a 12 pixel cell makes the rounded rectangle a circle.
        c.FillRect(cell, Hex(k.background));
        c.Brush.Color = Hex(f.bottom1);
        c.Pen.Color = Hex(f.border);
        c.RoundRect(cell, 12, 12);
        if (f.hotFrame) {
            // The ring is drawn without a fill so that the face stays, and the solid brush must
            // return before the next cell's circle.
            c.Brush.Style = bsClear;
            c.Pen.Color = Hex(f.hotFrame);
            c.RoundRect({cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1}, 10, 10);
            c.Brush.Style = bsSolid;
        }
        if (s >= 4) {
            const TColor dot = Hex(StateOf(s) == mbsDisabled ? k.tickDisabled : k.tick);
            c.Brush.Color = dot;
            c.Pen.Color = dot;
            c.RoundRect({cell.Left + 4, cell.Top + 4, cell.Right - 4, cell.Bottom - 4}, 4, 4);
        }
    }

    for (int s = 0; s < 8; ++s) {
        const TRect cell = Bounds(15 * s, 49, 15, 17);
        DrawFace(c, cell, k.button[s % 4], k.background);
        const TColor ink = Hex(StateOf(s) == mbsDisabled ? k.arrowDisabled : k.arrow);
        // The first four cells point left and the last four right. Offsets 6 and 8 mirror each
        // other about column 7, the middle of the 15 pixel cell.
        if (s < 4)
            SideArrow(c, cell.Left + 6, cell.Top + 8, false, ink);
        else
            SideArrow(c, cell.Left + 8, cell.Top + 8, true, ink);
    }

    for (int s = 0; s < 2; ++s) {
        const TRect cell = Bounds(30 * s, 67, 30, 16);
        const unsigned* g = s == 0 ? k.state0 : k.state1;
        FillVerticalGradient(c, cell, Hex(g[0]), Hex(g[1]));
        c.FrameRect(cell, Hex(g[2]));
    }

    for (int s = 0; s < 2; ++s) {
        const TRect cell = Bounds(70 + 25 * s, 67, 25, 18);
        const unsigned* g = s == 0 ? k.tabIdle : k.tabActive;
        FillVerticalGradient(c, cell, Hex(g[0]), Hex(g[1]));
        c.FillRect({cell.Left, cell.Top, cell.Right, cell.Top + 1}, Hex(g[2]));
        c.FillRect({cell.Left, cell.Top, cell.Left + 1, cell.Bottom}, Hex(g[2]));
        c.FillRect({cell.Right - 1, cell.Top, cell.Right, cell.Bottom}, Hex(g[2]));
        // The active tab gets a two-row accent below its top line and no bottom line, so its lower
        // edge stays open; the idle tab is closed there.
        if (s == 1)
            c.FillRect({cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Top + 3},
                       Hex(k.tabAccent));
        else
            c.FillRect({cell.Left, cell.Bottom - 1, cell.Right, cell.Bottom}, Hex(g[2]));
    }

    // This row begins at y = 84, which the tabs still occupy, but it ends at x = 68 and the tabs
    // start at 70, so neither paints over the other.
    for (int s = 0; s < 4; ++s) {
        const TRect cell = Bounds(17 * s, 84, 17, 17);
        DrawFace(c, cell, k.button[s], k.background);
        DrawDropArrow(c, cell, Hex(s == mbsDisabled ? k.arrowDisabled : k.arrow));
    }

    {
        // Three cells of one element: the empty trough, the filled bar and the disabled trough.
        // The bar's 18 rows split into two gradients of 9.
        const TRect empty = Bounds(0, 102, 25, 18), full = Bounds(25, 102, 25, 18),
                    off = Bounds(50, 102, 25, 18);
        FillVerticalGradient(c, empty, Hex(k.trough[0]), Hex(k.trough[1]));
        c.FrameRect(empty, Hex(k.trough[2]));
        FillVerticalGradient(c, {full.Left, full.Top, full.Right, full.Top + 9}, Hex(k.bar[0]),
                             Hex(k.bar[1]));
        FillVerticalGradient(c, {full.Left, full.Top + 9, full.Right, full.Bottom}, Hex(k.bar[2]),
                             Hex(k.bar[3]));
        c.FrameRect(full, Hex(k.barFrame));
        c.FillRect(off, Hex(k.disabledTrough[0]));
        c.FrameRect(off, Hex(k.disabledTrough[1]));
    }

    // A soft spot of light that runs along a progress bar.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 25; ++x) {
            // Distances are taken from pixel centres and scaled to run from -1 to 1 across the
            // cell. The glow fades sideways almost to nothing, 0.08 of its strength at x = 0, but
            // up and down only to about 0.6, so it reads as an upright band.
            const double dx = (x + 0.5 - 12.5) / 12.5, dy = (y + 0.5 - 9.0) / 9.0;
            const double glow = std::max(0.0, 1 - dx * dx) * (0.6 + 0.4 * (1 - dy * dy));
            picture.SetPixel(75 + x, 102 + y, Mix(Hex(k.bar[2]), Hex(k.light), glow));
        }

    FillVerticalGradient(c, Bounds(101, 102, 19, 18), Hex(k.captionTop), Hex(k.captionBottom));

    // Only this sheet is 131 wide; on the 120 pixel one the strip would lie outside the picture.
    // Column 120 stays cyan as a gap.
    if (k.vista) {
        FillVerticalGradient(c, {121, 0, 131, 55}, Hex(0x4A4A4A), Hex(0x1E1E1E));
        c.FillRect({121, 0, 131, 1}, Hex(0x6A6A6A));
    }
    return picture;
}

std::vector<TMySkinElement> ElementsOf(bool vista) {
    // Each entry gives a rectangle and the number of equal cells side by side in it: CHECKBOX is
    // 104 wide with 8 states, so 13 per cell. The rectangles must match what DrawPicture paints.
    const int m = vista ? 10 : 3;
    const int thin = 3;
    auto margins = [](int v) { return TRect{v, v, v, v}; };
    std::vector<TMySkinElement> e = {
        {u"BUTTON", {0, 0, 84, 21}, 4, margins(m)},
        {u"PANEL", {85, 0, 120, 21}, 1, margins(m)},
        {u"CHECKBOX", {0, 22, 104, 35}, 8, margins(m)},
        {u"RADIO", {0, 36, 96, 48}, 8, margins(m)},
        {u"SPIN", {0, 49, 120, 66}, 8, margins(m)},
        {u"PROGRESS", {0, 102, 75, 120}, 3, margins(vista ? thin : m)},
        {u"DROP", {0, 84, 68, 101}, 4, margins(m)},
        {u"TABS", {70, 67, 120, 85}, 2, margins(m)},
        {u"STATE", {0, 67, 60, 83}, 2, margins(m)},
        {u"PROGRESSLIGHT", {75, 102, 100, 120}, 1, margins(m)},
        {u"NAVPANECAPTION", {101, 102, 120, 120}, 1, margins(m)},
    };
    // Listed for this skin alone, since only its picture contains the strip.
    if (vista) e.push_back({u"HDR_TILE", {121, 0, 131, 55}, 1, margins(thin)});
    return e;
}

void SetPalette(TMySkinColors& colors, bool vista) {
    // Entries are found by index, so their order matters, and a missing one would become 0, which
    // is black. The literals are in TColor order, not that of Hex: 0x00D8E9EC is the same colour
    // as the 0xECE9D8 in XpLook.
    const TColor palette[SkinColorCount] = {
        vista ? 0x00DFDFDF : 0x00D8E9EC,
        clBlack,
        0x00B5BFC5,
        clWhite,
        clBlack,
        clBlack,
        0x00F0C8A6,
        clWhite,
        clGray,
        clNavy,
        clCream,
        clWhite,
        clSilver,
        clGray,
        clSilver,
        clSilver,
        vista ? clWhite : clBlack,
        0x00E3F7FF,
        clWhite,
        0x009FD5FF,
        clBtnFace,
    };
    for (int i = 0; i < SkinColorCount; ++i)
        colors.SetColorByIndex(i, palette[i]);
    colors.HeaderLabel().SetColor1(clWhite);
    colors.HeaderLabel().SetColor2(clSilver);
    colors.HeaderLabel().SetBackColor(clGray);
    colors.FormHeaderTextSize = 10;
}

// The folder must exist already: if the file can't be opened, the stream is in a failed state, the
// write does nothing and the result is false.
bool Write(const std::string& path, const TMemoryStream& stream) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.Bytes().data()),
              std::streamsize(stream.Bytes().size()));
    return bool(out);
}

} // namespace

// Returns 2 for a wrong argument count, 1 when a package can't be written and 0 otherwise. A
// failure on the first skin ends the run before the second is drawn; one on the second leaves the
// first file in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (bool vista : {true, false}) {
        const TLook& look = vista ? VistaLook : XpLook;
        // The width has to agree with the flag stored in the look: 131 makes room for the extra
        // strip that DrawPicture adds for Vista.
        const TMyCustomBitmap picture = DrawPicture(look, vista ? 131 : 120);
        TMySkinColors colors;
        SetPalette(colors, vista);
        TMemoryStream stream;
        WriteSkinPackage(stream, ElementsOf(vista), picture, colors);
        const std::string path = folder + (vista ? "/VISTA.skin" : "/XP.skin");
        if (!Write(path, stream)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), stream.Bytes().size());
    }
    return 0;
}
