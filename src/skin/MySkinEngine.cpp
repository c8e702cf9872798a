/*
 * Loads skins from packages and paints widget parts with them. A package stream supplies named
 * elements, one shared picture, header colours, a text size and a palette; the elements are then
 * indexed by slot, and each themed draw call cuts one state out of the picture. When an element is
 * absent or unusable, drawing falls back to the base painter, which works from the palette and
 * frame controls alone. Skin sources register with the painter they point at, so a painter being
 * destroyed can detach them and their controls move on to the default painter.
 */
#include "MySkinEngine.h"

#include "ORLAGraphUtils.h"
#include "skin/FrameControls.h"
#include "skin/TextDrawing.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <memory>

namespace tavrix {

// Type acts as a directory in Qt's resource tree: "SKINS" and "VISTA" open ":/SKINS/VISTA". The
// exception text carries only the name.
TMemoryStream OpenResourceStream(const std::string& type, const std::string& name) {
    QFile file(QString::fromStdString(":/" + type + "/" + name));
    if (!file.open(QIODevice::ReadOnly)) throw EResNotFound("Resource " + name + " not found");
    const QByteArray bytes = file.readAll();
    return TMemoryStream(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

// ---------------------------------------------------------------------------
// Header info and palette

TColor TMySkinHeaderInfo::GetColor(int index) const {
    return index >= 0 && index < 3 ? colors[std::size_t(index)] : clNone;
}

void TMySkinHeaderInfo::SetColor(int index, TColor value) {
    if (index < 0 || index >= 3) return;
    colors[std::size_t(index)] = value;
    if (OnChange) OnChange();
}

void TMySkinHeaderInfo::ReadFromStream(TStream& stream) {
    // Read into a local array first, so a read error part way leaves the current three colours
    // untouched.
    std::array<TColor, 3> read{};
    for (TColor& c : read)
        c = stream.ReadInt32();
    colors = read;
}

void TMySkinHeaderInfo::WriteToStream(TStream& stream) const {
    for (TColor c : colors)
        stream.WriteInt32(c);
}

TMySkinColors::TMySkinColors() {
// The palette array has no initializer of its own, so the macro list must name every index from 0
// to 20; an index dropped from it would leave that colour indeterminate.
#define TAVRIX_SKIN_COLOR_DEFAULT(index, name, value) colors[index] = TColor(value);
    TAVRIX_SKIN_COLORS(TAVRIX_SKIN_COLOR_DEFAULT)
#undef TAVRIX_SKIN_COLOR_DEFAULT
}

TColor TMySkinColors::GetColorByIndex(int index) const {
    return index >= 0 && index < SkinColorCount ? colors[std::size_t(index)] : clNone;
}

void TMySkinColors::SetColorByIndex(int index, TColor value) {
    if (index < 0 || index >= SkinColorCount) return;
    colors[std::size_t(index)] = value;
}

void TMySkinColors::SetHeaderLabel(const TMySkinHeaderInfo& value) {
    // Passing the object's own label must not fire OnChange. Any other label goes through the
    // setters and fires it three times, once per colour, with the first two calls seeing a partly
    // updated label.
    if (&value == &headerLabel) return;
    headerLabel.SetColor1(value.Color1());
    headerLabel.SetColor2(value.Color2());
    headerLabel.SetBackColor(value.BackColor());
}

void TMySkinColors::Assign(const TMySkinColors& source) {
    if (&source == this) return;
    colors = source.colors;
    headerLabel.AssignColors(source.headerLabel);
    FormHeaderTextSize = source.FormHeaderTextSize;
}

// ---------------------------------------------------------------------------
// Base painter

TMySkinPainter::~TMySkinPainter() {
    // ThemeRemoved normally ends in RemoveSource, which shrinks this vector during the loop. Hence
    // the last entry is fetched afresh each round instead of iterating.
    while (!sources.empty()) {
        TMySkinSource* source = sources.back();
        source->ThemeRemoved(this);
        // A source that no longer points here ignores ThemeRemoved and stays listed; dropping it
        // by hand guarantees that the loop ends.
        if (!sources.empty() && sources.back() == source) sources.pop_back();
    }
}

// Keeps each source at most once. The pointers are not owned, so a source has to deregister before
// it dies, as its destructor does.
void TMySkinPainter::AddSource(TMySkinSource* source) {
    if (std::find(sources.begin(), sources.end(), source) == sources.end())
        sources.push_back(source);
}

void TMySkinPainter::RemoveSource(TMySkinSource* source) {
    sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

void TMySkinPainter::GetSpinButtonSize(int& width, int& height) {
    width = 16;
    height = 16;
}

int TMySkinPainter::GetProgressIndent() {
    return 3;
}

void TMySkinPainter::DrawCheckBox(TCanvas& canvas, const TRect& rect, TMyButtonState state,
                                  bool checked, bool radio) {
    // Only the pressed state changes the look here; hot and disabled boxes are drawn like normal
    // ones.
    unsigned style = (radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | DFCS_ADJUSTRECT;
    if (state == mbsPressed) style |= DFCS_PUSHED;
    if (checked) style |= DFCS_CHECKED;
    // DFCS_ADJUSTRECT asks for the rectangle to be adjusted, so the call gets a copy and the
    // caller's rect stays as it was.
    TRect r = rect;
    DrawFrameControl(canvas, r, DFC_BUTTON, style);
}

// Shared by all the button-like parts of the base painter. It is not virtual, so overriding one
// Draw method leaves the others as they are.
void TMySkinPainter::BaseDrawButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) {
    unsigned style = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
    if (state == mbsPressed) style |= DFCS_PUSHED;
    TRect r = rect;
    DrawFrameControl(canvas, r, DFC_BUTTON, style);
}

void TMySkinPainter::DrawButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) {
    BaseDrawButton(canvas, rect, state);
}

void TMySkinPainter::DrawDropButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) {
    BaseDrawButton(canvas, rect, state);
}

void TMySkinPainter::DrawHeader(TCanvas& canvas, const TRect& rect) {
    FillRectWithColor(canvas, rect, ContentColor());
}

// TMySkinTheme does not override this one, so plain buttons keep the frame-control look even under
// a skin.
void TMySkinPainter::DrawPlainButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) {
    BaseDrawButton(canvas, rect, state);
}

void TMySkinPainter::DrawNavPaneCaption(TCanvas& canvas, const TRect& rect) {
    FillVerticalGradient(canvas, rect, NavPaneCaption1(), NavPaneCaption2());
}

void TMySkinPainter::DrawPanel(TCanvas& canvas, const TRect& rect, bool) {
    FillRectWithColor(canvas, rect, ContentColor());
}

void TMySkinPainter::DrawProgressLight(TCanvas& canvas, const TRect&, const TRect& clipRect,
                                       int position) {
    canvas.SetClipRect(clipRect);
    // A band 20 pixels wide centred on position: 50 covers 40 to 60. Its height comes from
    // clipRect, and the full rect is not used.
    FillRectWithColor(canvas, {position - 10, clipRect.Top, position + 10, clipRect.Bottom},
                      ProgressColor());
}

void TMySkinPainter::DrawProgress(TCanvas& canvas, const TRect& rect, const TRect& barRect,
                                  bool enabled) {
    FillRectWithColor(canvas, rect, ContentColor());
    FrameRectWithColor(canvas, rect, GroupBorderColor());
    if (enabled) FillRectWithColor(canvas, barRect, ProgressColor());
}

void TMySkinPainter::DrawSpinButton(TCanvas& canvas, const TRect& rect, TMyButtonState state, int) {
    BaseDrawButton(canvas, rect, state);
}

void TMySkinPainter::DrawStatusPanel(TCanvas& canvas, const TRect& rect, int) {
    FillRectWithColor(canvas, rect, ContentColor());
}

void TMySkinPainter::DrawCenteredText(TCanvas& canvas, std::u16string_view text,
                                      const TRect& rect) {
    // DT_VCENTER takes effect only together with DT_SINGLELINE. DT_NOPREFIX keeps an ampersand in
    // a caption visible instead of turning it into an underline.
    DrawTextUnicode(canvas, text, rect,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void TMySkinPainter::BaseDrawTab(TCanvas& canvas, std::u16string_view text, bool active,
                                 const TRect& rect, TFontStyles activeStyle) {
    TRect r = rect;
    // The first fill covers the whole tab; the second, one pixel smaller on each side, leaves it
    // showing as a frame. A tab of 0,0,60,20 gets its inner fill at 1,1,59,19 and its text between
    // 3 and 57.
    canvas.Brush.Color = ScaleColor(ContentColor(), active ? 1.0 : 0.92);
    canvas.FillRect(r);
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    if (active) {
        // The font style stays set on the canvas after the call.
        canvas.Font.Style = activeStyle;
        canvas.Brush.Color = RGBColor(200, 200, 200);
    } else {
        canvas.Brush.Color = ContentColor();
    }
    canvas.FillRect(r);
    r.Left += 2;
    r.Right -= 2;
    DrawCenteredText(canvas, text, r);
}

void TMySkinPainter::DrawTab(TCanvas& canvas, std::u16string_view text, bool active,
                             const TRect& rect, TFontStyles activeStyle) {
    BaseDrawTab(canvas, text, active, rect, activeStyle);
}

void TMySkinPainter::DrawToolButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) {
    BaseDrawButton(canvas, rect, state);
}

TMySkinPainter& DefaultPainter() {
    static TMySkinPainter painter;
    return painter;
}

// ---------------------------------------------------------------------------
// Elements and packages

void TMySkinElement::ReadFromStream(TStream& stream) {
    // The field order is the package format and must match WriteToStream. Values are taken as they
    // come; the drawing methods check them before use.
    ReadUnicodeString(stream, Name);
    StateCount = stream.ReadInt32();
    Rect.Left = stream.ReadInt32();
    Rect.Top = stream.ReadInt32();
    Rect.Right = stream.ReadInt32();
    Rect.Bottom = stream.ReadInt32();
    Margins.Left = stream.ReadInt32();
    Margins.Top = stream.ReadInt32();
    Margins.Right = stream.ReadInt32();
    Margins.Bottom = stream.ReadInt32();
}

void TMySkinElement::WriteToStream(TStream& stream) const {
    WriteUnicodeString(stream, Name);
    stream.WriteInt32(StateCount);
    for (const TRect* r : {&Rect, &Margins}) {
        stream.WriteInt32(r->Left);
        stream.WriteInt32(r->Top);
        stream.WriteInt32(r->Right);
        stream.WriteInt32(r->Bottom);
    }
}

// Entry i names slot i, so the order must follow TMySkinElementSlot; a swapped pair would draw one
// widget with another's picture.
const std::array<std::u16string_view, SkinElementSlotCount> SkinElementSlotNames = {
    u"BUTTON",         u"PANEL",    u"CHECKBOX", u"RADIO",   u"SPIN",
    u"PROGRESS",       u"DROP",     u"TABS",     u"STATE",   u"PROGRESSLIGHT",
    u"NAVPANECAPTION", u"HDR_LOGO", u"HDR_TILE", u"TOOLBAR", u"TOOLBUTTON",
};

// The order of writes mirrors LoadFromStream, and a change to one needs the same change in the
// other.
void WriteSkinPackage(TStream& stream, const std::vector<TMySkinElement>& elements,
                      const TBitmap& picture, const TMySkinColors& colors) {
    // The 16 characters of the marker without its terminating zero.
    stream.WriteBuffer(SkinPackageMarker, 16);
    stream.WriteInt32(SkinPackageVersion);
    stream.WriteInt32(std::int32_t(elements.size()));
    for (const TMySkinElement& e : elements)
        e.WriteToStream(stream);
    WriteBmp24(stream, picture);
    colors.HeaderLabel().WriteToStream(stream);
    stream.WriteInt32(colors.FormHeaderTextSize);
    for (TColor c : colors.Colors())
        stream.WriteInt32(c);
}

// ---------------------------------------------------------------------------
// Theme

TMySkinTheme::TMySkinTheme() {
    // A virtual call made during construction runs this class's version; an override in a derived
    // class takes effect only on later calls, such as from SetStyle.
    LoadBuiltInTheme();
}

// The elements, slot table and picture are gone before the base destructor detaches the sources,
// so nothing reached from there may draw through this theme.
TMySkinTheme::~TMySkinTheme() = default;

void TMySkinTheme::SetStyle(TMySkinBuildInTheme value) {
    // Setting the current style again does not reload it, so a package loaded since through
    // LoadFromStream stays in place.
    if (value == style) return;
    // Stored before loading because LoadBuiltInTheme picks the resource by it. Registered sources
    // are not notified of the new skin.
    style = value;
    LoadBuiltInTheme();
}

void TMySkinTheme::LoadBuiltInTheme() {
    TMemoryStream stream = OpenResourceStream("SKINS", style == sbtXP ? "XP" : "VISTA");
    LoadFromStream(stream);
}

// Also null for a valid slot whose name the package lacks. The pointer belongs to the element list
// and does not outlast a reload.
TMySkinElement* TMySkinTheme::GetElement(int slot) const {
    return slot >= 0 && slot < SkinElementSlotCount ? table[std::size_t(slot)] : nullptr;
}

TMySkinElement* TMySkinTheme::FindElement(std::u16string_view name) const {
    for (TMySkinElement* e : elements)
        if (e && SameTextUnicode(e->Name, name)) return e;
    return nullptr;
}

// Looks names up once, so that drawing needs only an array index. The table holds bare pointers
// into the list: call this again after adding, removing or renaming elements through Elements().
void TMySkinTheme::BuildElementTable() {
    for (int slot = 0; slot < SkinElementSlotCount; ++slot)
        table[std::size_t(slot)] = FindElement(SkinElementSlotNames[std::size_t(slot)]);
}

void TMySkinTheme::ClearElements() {
    elements.Clear();
    // With the list empty every lookup fails, which sets all slots to null and leaves none
    // pointing at a removed element.
    BuildElementTable();
}

void TMySkinTheme::LoadFromStream(TStream& stream) {
    // Clearing comes first, so after a rejected package or a read error the slots are empty and
    // drawing uses the base painter. A rejected package leaves the picture and palette as they
    // were.
    ClearElements();
    char marker[16];
    stream.ReadBuffer(marker, sizeof marker);
    if (std::memcmp(marker, SkinPackageMarker, sizeof marker) != 0) return;
    if (stream.ReadInt32() != SkinPackageVersion) return;
    // Each record takes at least 38 bytes or raises, so a lying count ends at the
    // end of the data.
    const std::int32_t count = stream.ReadInt32();
    // A negative count reads no elements.
    for (std::int32_t i = 0; i < count; ++i) {
        auto element = std::make_unique<TMySkinElement>();
        element->ReadFromStream(stream);
        elements.Add(std::move(element));
    }
    skinBitmap.LoadFromStream(stream);
    HeaderLabel().ReadFromStream(stream);
    // Text size and palette are held in locals until the last read has succeeded, so data ending
    // early cannot leave a half-replaced palette.
    const std::int32_t textSize = stream.ReadInt32();
    std::array<TColor, SkinColorCount> palette{};
    for (TColor& c : palette)
        c = stream.ReadInt32();
    FormHeaderTextSize = textSize;
    colors = palette;
    // Slots are filled only once the whole package has been read.
    BuildElementTable();
}

namespace {
// Coordinates far beyond any picture side only come from a damaged package; such
// an element is treated as missing rather than letting its arithmetic overflow.
constexpr int SaneCoordinate = 1 << 20;
// Limits magnitude only: an empty or inverted rectangle passes, so callers that need a real area
// test for it themselves.
bool Sane(const TRect& r) {
    for (int v : {r.Left, r.Top, r.Right, r.Bottom})
        if (v < -SaneCoordinate || v > SaneCoordinate) return false;
    return true;
}
} // namespace

bool TMySkinTheme::DrawElement(const TMySkinElement* element, TCanvas& canvas, const TRect& rect,
                               int stateIndex) {
    // The state count is checked before it is used as a divisor below. False tells the caller to
    // use its base drawing.
    if (!element || element->StateCount <= 0) return false;
    if (!Sane(element->Rect) || !Sane(element->Margins) || !Sane(rect)) return false;
    // A negative state would reach into the neighbouring element's pixels.
    if (stateIndex >= element->StateCount || stateIndex < 0) stateIndex = 0;
    // An element spanning 0 to 80 with 4 states gives 20 pixels each, so state 2 comes from 40 to
    // 60. Pixels left over by the division stay unused at the right end.
    const int w = (element->Rect.Right - element->Rect.Left) / element->StateCount;
    TRect source = element->Rect;
    source.Left = element->Rect.Left + stateIndex * w;
    source.Right = source.Left + w;
    skinBitmap.DrawPartMargins(canvas, rect, source, element->Margins);
    return true;
}

void TMySkinTheme::GetSpinButtonSize(int& width, int& height) {
    const TMySkinElement* spin = GetElement(sesSpin);
    if (!spin || !Sane(spin->Rect)) {
        TMySkinPainter::GetSpinButtonSize(width, height);
        return;
    }
    // Eight images side by side: four button states for each of the two arrows, as DrawSpinButton
    // indexes them. A strip 128 wide gives 16.
    width = (spin->Rect.Right - spin->Rect.Left) / 8;
    height = spin->Rect.Bottom - spin->Rect.Top;
}

void TMySkinTheme::DrawCheckBox(TCanvas& canvas, const TRect& rect, TMyButtonState state,
                                bool checked, bool radio) {
    // An empty rectangle draws nothing at all, not even the fallback.
    if (rect.IsEmpty()) return;
    const TMySkinElement* e = GetElement(radio ? sesRadio : sesCheckBox);
    // StateCount is tested here as well, because the width is divided by it before DrawElement
    // gets to check it.
    if (e && e->StateCount > 0 && Sane(e->Rect)) {
        const int w = (e->Rect.Right - e->Rect.Left) / e->StateCount;
        const int h = e->Rect.Bottom - e->Rect.Top;
        // The box keeps its natural size, at the left edge and centred vertically: height 13 in a
        // rect from 10 to 30 gives top 13 and bottom 26.
        const int top = (rect.Top + rect.Bottom - h) / 2;
        // Unchecked states take images 0 to 3 and checked ones 4 to 7, so checked and pressed is 2
        // + 4 = 6. With only four images, every checked state shows image 0.
        if (DrawElement(e, canvas, {rect.Left, top, rect.Left + w, top + h},
                        int(state) + 4 * int(checked)))
            return;
    }
    TMySkinPainter::DrawCheckBox(canvas, rect, state, checked, radio);
}

void TMySkinTheme::DrawButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) {
    // The enum value is the image index, so pictures must run normal, hot, pressed, disabled. The
    // qualified fallback call bypasses virtual dispatch, which would otherwise come straight back
    // here.
    if (!DrawElement(GetElement(sesButton), canvas, rect, int(state)))
        TMySkinPainter::DrawButton(canvas, rect, state);
}

void TMySkinTheme::DrawDropButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) {
    if (!DrawElement(GetElement(sesDrop), canvas, rect, int(state)))
        TMySkinPainter::DrawDropButton(canvas, rect, state);
}

void TMySkinTheme::DrawHeader(TCanvas& canvas, const TRect& rect) {
    TRect r = rect;
    if (const TMySkinElement* logo = GetElement(sesHdrLogo); logo && Sane(logo->Rect)) {
        const int logoWidth = logo->Rect.Right - logo->Rect.Left;
        BlitUnscaled(canvas, skinBitmap.Canvas(), {r.Left, r.Top, r.Left + logoWidth, r.Bottom},
                     logo->Rect);
        // What follows covers only the space right of the logo: a logo 120 wide in a header from 0
        // to 500 leaves 120 to 500. The fallback uses r too, so it does not paint over the logo.
        r.Left += logoWidth;
    }
    const TMySkinElement* tile = GetElement(sesHdrTile);
    if (!tile || tile->Rect.IsEmpty() || !Sane(tile->Rect)) {
        TMySkinPainter::DrawHeader(canvas, r);
        return;
    }
    BlitTiled(canvas, skinBitmap.Canvas(), r, tile->Rect);
}

void TMySkinTheme::DrawNavPaneCaption(TCanvas& canvas, const TRect& rect) {
    if (!DrawElement(GetElement(sesNavPaneCaption), canvas, rect, 0))
        TMySkinPainter::DrawNavPaneCaption(canvas, rect);
}

void TMySkinTheme::DrawPanel(TCanvas& canvas, const TRect& rect, bool toolBar) {
    if (!DrawElement(GetElement(toolBar ? sesToolBar : sesPanel), canvas, rect, 0))
        TMySkinPainter::DrawPanel(canvas, rect, toolBar);
}

void TMySkinTheme::DrawProgressLight(TCanvas& canvas, const TRect& rect, const TRect& clipRect,
                                     int position) {
    canvas.SetClipRect(clipRect);
    const TMySkinElement* light = GetElement(sesProgressLight);
    if (light && Sane(light->Rect)) {
        const int w = light->Rect.Right - light->Rect.Left;
        const int h = w / 2;
        // Subtracting h and then adding the full w keeps odd widths exact: w 15 at position 50
        // gives 43 to 58. Only the height is stretched to rect.
        if (DrawElement(light, canvas, {position - h, rect.Top, position - h + w, rect.Bottom}, 0))
            return;
    }
    TMySkinPainter::DrawProgressLight(canvas, rect, clipRect, position);
}

void TMySkinTheme::DrawProgress(TCanvas& canvas, const TRect& rect, const TRect& barRect,
                                bool enabled) {
    const TMySkinElement* progress = GetElement(sesProgress);
    if (!enabled) {
        // Image 0 is the empty track, 1 the filled one and 2 the disabled one. With only two
        // images, the disabled bar looks like the empty track.
        if (!DrawElement(progress, canvas, rect, 2))
            TMySkinPainter::DrawProgress(canvas, rect, barRect, enabled);
        return;
    }
    if (!DrawElement(progress, canvas, rect, 0)) {
        TMySkinPainter::DrawProgress(canvas, rect, barRect, enabled);
        return;
    }
    // Without this exit, the indent added below would show a sliver of fill at zero progress.
    if (barRect.IsEmpty()) return;
    const int x = barRect.Right + GetProgressIndent();
    // The filled image is drawn over the full rect and cut off by clipping, so its borders line up
    // with the track. With rect 0 to 200 and a bar ending at 80, x is 83 and 83 to 200 stays
    // empty. The exclusion remains on the canvas afterwards.
    canvas.ExcludeClipRect({x, rect.Top, rect.Right, rect.Bottom});
    DrawElement(progress, canvas, rect, 1);
}

void TMySkinTheme::DrawSpinButton(TCanvas& canvas, const TRect& rect, TMyButtonState state,
                                  int kind) {
    // The second arrow's images follow the first's: hot on kind 1 is 1 + 4 = 5.
    if (!DrawElement(GetElement(sesSpin), canvas, rect, int(state) + 4 * kind))
        TMySkinPainter::DrawSpinButton(canvas, rect, state, kind);
}

void TMySkinTheme::DrawStatusPanel(TCanvas& canvas, const TRect& rect, int state) {
    if (!DrawElement(GetElement(sesState), canvas, rect, state))
        TMySkinPainter::DrawStatusPanel(canvas, rect, state);
}

void TMySkinTheme::DrawTab(TCanvas& canvas, std::u16string_view text, bool active,
                           const TRect& rect, TFontStyles activeStyle) {
    if (!DrawElement(GetElement(sesTabs), canvas, rect, int(active))) {
        BaseDrawTab(canvas, text, active, rect, activeStyle);
        return;
    }
    if (active) canvas.Font.Style = activeStyle;
    // A clear brush keeps the text from painting a background over the tab picture.
    canvas.Brush.Style = bsClear;
    // The same insets as in BaseDrawTab, 3 at the sides and 1 above and below, so captions sit
    // alike with and without a skin.
    DrawCenteredText(canvas, text, {rect.Left + 3, rect.Top + 1, rect.Right - 3, rect.Bottom - 1});
}

void TMySkinTheme::DrawToolButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) {
    if (!DrawElement(GetElement(sesToolButton), canvas, rect, int(state)))
        TMySkinPainter::DrawToolButton(canvas, rect, state);
}

// ---------------------------------------------------------------------------
// Skin source

TMySkinSource::~TMySkinSource() {
    // Deregisters directly instead of through SetSkinTheme, so the owner gets no messages from a
    // source being destroyed.
    if (skinTheme) skinTheme->RemoveSource(this);
}

void TMySkinSource::SetSkinTheme(TMySkinPainter* value) {
    if (value == skinTheme) return;
    // Leave the old painter, store, join the new one, and only then notify: an owner that calls
    // GetPainter from SkinMessage already gets the new painter.
    if (skinTheme) skinTheme->RemoveSource(this);
    skinTheme = value;
    if (skinTheme) skinTheme->AddSource(this);
    if (owner) {
        owner->SkinMessage(CM_SKINCHANGED);
        owner->Invalidate();
    }
}

TMySkinPainter& TMySkinSource::GetPainter() const {
    return skinTheme ? *skinTheme : DefaultPainter();
}

void TMySkinSource::ThemeRemoved(const TMySkinPainter* component) {
    // Called from the painter's destructor, while its source list still exists, so the
    // RemoveSource inside SetSkinTheme is valid. Notices about another painter are ignored.
    if (component && component == skinTheme) SetSkinTheme(nullptr);
}

} // namespace tavrix
