#pragma once
// The theme: a palette, a skin of named picture elements read from a skin package,
// and the painter operations skinned controls draw through.
#include "MySkinGraphics.h"
#include "ORLAClasses.h"
#include "platform/Canvas.h"
#include "skin/Streams.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

enum TMyButtonState { mbsNormal, mbsHot, mbsPressed, mbsDisabled };
enum TMySkinBuildInTheme { sbtVista, sbtXP };

// Sent to a control when its skin source starts pointing at another painter.
inline constexpr unsigned CM_SKINCHANGED = 0x0500;

// "Resource VISTA not found" when the executable lacks a built-in package.
class EResNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of a built-in resource, or EResNotFound.
TMemoryStream OpenResourceStream(const std::string& type, const std::string& name);

class TMySkinHeaderInfo {
public:
    TMySkinHeaderInfo() = default;
    virtual ~TMySkinHeaderInfo() = default;
    TMySkinHeaderInfo(const TMySkinHeaderInfo&) = delete;
    TMySkinHeaderInfo& operator=(const TMySkinHeaderInfo&) = delete;

    // 0 = Color1, 1 = Color2, 2 = BackColor.
    TColor GetColor(int index) const;
    // Stores and then fires OnChange, also when the value is the same.
    void SetColor(int index, TColor value);
    TColor Color1() const { return GetColor(0); }
    TColor Color2() const { return GetColor(1); }
    TColor BackColor() const { return GetColor(2); }
    void SetColor1(TColor value) { SetColor(0, value); }
    void SetColor2(TColor value) { SetColor(1, value); }
    void SetBackColor(TColor value) { SetColor(2, value); }

    // Copies the three colours without firing OnChange.
    void AssignColors(const TMySkinHeaderInfo& source) { colors = source.colors; }

    std::function<void()> OnChange;

    // Three 32-bit colours: Color1, Color2, BackColor; reading fires nothing.
    virtual void ReadFromStream(TStream& stream);
    virtual void WriteToStream(TStream& stream) const;

private:
    std::array<TColor, 3> colors{clWhite, clSilver, clGray};
};

inline constexpr int SkinColorCount = 21;

// Index, property name and constructor default of the palette.
#define TAVRIX_SKIN_COLORS(X)                                                                      \
    X(0, ContentColor, 0x00E0DFE3)                                                                 \
    X(1, GroupCaptionColor, clBlack)                                                               \
    X(2, GroupBorderColor, 0x00BCBCBC)                                                             \
    X(3, WindowContentColor, clWhite)                                                              \
    X(4, ButtonsTextColor, clBlack)                                                                \
    X(5, WindowTextColor, clBlack)                                                                 \
    X(6, NavBarColor1, 0x00F0C8A6)                                                                 \
    X(7, NavBarColor2, clWhite)                                                                    \
    X(8, BorderColor, clGray)                                                                      \
    X(9, ProgressColor, clNavy)                                                                    \
    X(10, GroupBorderColor2, clCream)                                                              \
    X(11, FormHeaderText, clWhite)                                                                 \
    X(12, FormHeaderShadow, clSilver)                                                              \
    X(13, NavPaneBorder, clGray)                                                                   \
    X(14, NavPaneCaption1, clSilver)                                                               \
    X(15, NavPaneCaption2, clSilver)                                                               \
    X(16, NavPaneCaptionText, clBlack)                                                             \
    X(17, NavPaneBgHot, 0x00E3F7FF)                                                                \
    X(18, NavPaneBgNormal, clWhite)                                                                \
    X(19, NavPaneBgPressed, 0x009FD5FF)                                                            \
    X(20, WindowContentDisabled, clBtnFace)

class TMySkinColors {
public:
    TMySkinColors();
    virtual ~TMySkinColors() = default;
    TMySkinColors(const TMySkinColors&) = delete;
    TMySkinColors& operator=(const TMySkinColors&) = delete;

    // An index outside 0..20 reads clNone and writes nothing.
    TColor GetColorByIndex(int index) const;
    // Stores only a changed value; no notification.
    void SetColorByIndex(int index, TColor value);

#define TAVRIX_SKIN_COLOR_ACCESSORS(index, name, value)                                            \
    TColor name() const {                                                                          \
        return GetColorByIndex(index);                                                             \
    }                                                                                              \
    void Set##name(TColor v) {                                                                     \
        SetColorByIndex(index, v);                                                                 \
    }
    TAVRIX_SKIN_COLORS(TAVRIX_SKIN_COLOR_ACCESSORS)
#undef TAVRIX_SKIN_COLOR_ACCESSORS

    TMySkinHeaderInfo& HeaderLabel() {
        return headerLabel;
    }
    const TMySkinHeaderInfo& HeaderLabel() const {
        return headerLabel;
    }
    void SetHeaderLabel(const TMySkinHeaderInfo& value);

    int FormHeaderTextSize = 10;

    // Colours, header colours (without OnChange) and header text size.
    virtual void Assign(const TMySkinColors& source);

    const std::array<TColor, SkinColorCount>& Colors() const {
        return colors;
    }

protected:
    std::array<TColor, SkinColorCount> colors;

private:
    TMySkinHeaderInfo headerLabel;
};

class TMySkinSource;

// Draws every widget part without pictures, in the palette's colours. Skin sources
// that point at a painter are told when it goes away.
class TMySkinPainter : public TMySkinColors {
public:
    TMySkinPainter() = default;
    ~TMySkinPainter() override;

    virtual void GetSpinButtonSize(int& width, int& height);
    virtual int GetProgressIndent();
    virtual void DrawCheckBox(TCanvas& canvas, const TRect& rect, TMyButtonState state,
                              bool checked, bool radio);
    virtual void DrawButton(TCanvas& canvas, const TRect& rect, TMyButtonState state);
    virtual void DrawDropButton(TCanvas& canvas, const TRect& rect, TMyButtonState state);
    virtual void DrawHeader(TCanvas& canvas, const TRect& rect);
    virtual void DrawPlainButton(TCanvas& canvas, const TRect& rect, TMyButtonState state);
    virtual void DrawNavPaneCaption(TCanvas& canvas, const TRect& rect);
    virtual void DrawPanel(TCanvas& canvas, const TRect& rect, bool toolBar);
    // Leaves clipRect selected as the canvas's clip region.
    virtual void DrawProgressLight(TCanvas& canvas, const TRect& rect, const TRect& clipRect,
                                   int position);
    virtual void DrawProgress(TCanvas& canvas, const TRect& rect, const TRect& barRect,
                              bool enabled);
    // Kind 0 or 1 picks the first or the second arrow.
    virtual void DrawSpinButton(TCanvas& canvas, const TRect& rect, TMyButtonState state, int kind);
    virtual void DrawStatusPanel(TCanvas& canvas, const TRect& rect, int state);
    virtual void DrawTab(TCanvas& canvas, std::u16string_view text, bool active, const TRect& rect,
                         TFontStyles activeStyle);
    virtual void DrawToolButton(TCanvas& canvas, const TRect& rect, TMyButtonState state);

    // Called by TMySkinSource as it starts and stops pointing here.
    void AddSource(TMySkinSource* source);
    void RemoveSource(TMySkinSource* source);

protected:
    // The base drawings, so that the theme can fall back to them.
    void BaseDrawButton(TCanvas& canvas, const TRect& rect, TMyButtonState state);
    void BaseDrawTab(TCanvas& canvas, std::u16string_view text, bool active, const TRect& rect,
                     TFontStyles activeStyle);
    void DrawCenteredText(TCanvas& canvas, std::u16string_view text, const TRect& rect);

private:
    std::vector<TMySkinSource*> sources;
};

// The painter of controls without a theme: constructor defaults, made on first
// use, alive until the program ends.
TMySkinPainter& DefaultPainter();

class TMySkinElement {
public:
    TMySkinElement() = default;
    TMySkinElement(std::u16string name, TRect rect, int stateCount, TRect margins)
        : Name(std::move(name)), Rect(rect), StateCount(stateCount), Margins(margins) {}
    virtual ~TMySkinElement() = default;

    std::u16string Name;
    // All states side by side, left to right, in the skin picture.
    TRect Rect;
    std::int32_t StateCount = 0;
    // Left, top, right and bottom widths of the fixed borders.
    TRect Margins;

    virtual void ReadFromStream(TStream& stream);
    virtual void WriteToStream(TStream& stream) const;

    friend bool operator==(const TMySkinElement& a, const TMySkinElement& b) {
        return a.Name == b.Name && a.Rect == b.Rect && a.StateCount == b.StateCount &&
               a.Margins == b.Margins;
    }
};

inline constexpr char SkinPackageMarker[] = "(MySkinPackage) ";
inline constexpr std::int32_t SkinPackageVersion = 1000;
inline constexpr int SkinElementSlotCount = 15;
// Element names in slot order: BUTTON, PANEL, CHECKBOX, RADIO, SPIN, PROGRESS, DROP,
// TABS, STATE, PROGRESSLIGHT, NAVPANECAPTION, HDR_LOGO, HDR_TILE, TOOLBAR, TOOLBUTTON.
extern const std::array<std::u16string_view, SkinElementSlotCount> SkinElementSlotNames;
enum TMySkinElementSlot {
    sesButton,
    sesPanel,
    sesCheckBox,
    sesRadio,
    sesSpin,
    sesProgress,
    sesDrop,
    sesTabs,
    sesState,
    sesProgressLight,
    sesNavPaneCaption,
    sesHdrLogo,
    sesHdrTile,
    sesToolBar,
    sesToolButton
};

// Writes a whole skin package: marker, version, elements, picture, header colours,
// header text size and palette.
void WriteSkinPackage(TStream& stream, const std::vector<TMySkinElement>& elements,
                      const TBitmap& picture, const TMySkinColors& colors);

class TMySkinTheme : public TMySkinPainter {
public:
    // Holds the VISTA package from the start.
    TMySkinTheme();
    ~TMySkinTheme() override;

    TMySkinBuildInTheme Style() const { return style; }
    // A different style loads its package.
    void SetStyle(TMySkinBuildInTheme value);

    TORLAObjectList<TMySkinElement>& Elements() { return elements; }
    TMyCustomBitmap& SkinBitmap() { return skinBitmap; }

    // Slot 0..14, or none.
    TMySkinElement* GetElement(int slot) const;
    // The first element whose name equals name ignoring case, or none.
    TMySkinElement* FindElement(std::u16string_view name) const;
    void BuildElementTable();
    void ClearElements();
    // A wrong marker or version loads nothing; data that ends early raises the
    // stream's read error with the element table left empty.
    void LoadFromStream(TStream& stream);

    void GetSpinButtonSize(int& width, int& height) override;
    void DrawCheckBox(TCanvas& canvas, const TRect& rect, TMyButtonState state, bool checked,
                      bool radio) override;
    void DrawButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) override;
    void DrawDropButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) override;
    void DrawHeader(TCanvas& canvas, const TRect& rect) override;
    void DrawNavPaneCaption(TCanvas& canvas, const TRect& rect) override;
    void DrawPanel(TCanvas& canvas, const TRect& rect, bool toolBar) override;
    void DrawProgressLight(TCanvas& canvas, const TRect& rect, const TRect& clipRect,
                           int position) override;
    void DrawProgress(TCanvas& canvas, const TRect& rect, const TRect& barRect,
                      bool enabled) override;
    void DrawSpinButton(TCanvas& canvas, const TRect& rect, TMyButtonState state,
                        int kind) override;
    void DrawStatusPanel(TCanvas& canvas, const TRect& rect, int state) override;
    void DrawTab(TCanvas& canvas, std::u16string_view text, bool active, const TRect& rect,
                 TFontStyles activeStyle) override;
    void DrawToolButton(TCanvas& canvas, const TRect& rect, TMyButtonState state) override;

    // One state of an element into rect by nine-part drawing; false when there is
    // no element or it has no states. A state beyond the element's draws state 0.
    virtual bool DrawElement(const TMySkinElement* element, TCanvas& canvas, const TRect& rect,
                             int stateIndex);
    virtual void LoadBuiltInTheme();

private:
    TMySkinBuildInTheme style = sbtVista;
    TORLAObjectList<TMySkinElement> elements;
    TMyCustomBitmap skinBitmap;
    std::array<TMySkinElement*, SkinElementSlotCount> table{};
};

// The messages a skin source sends to the control that owns it.
class TMySkinControl {
public:
    virtual void SkinMessage(unsigned message) = 0;
    virtual void Invalidate() = 0;

protected:
    ~TMySkinControl() = default;
};

// A control's link to its theme. It registers with the painter it points at, so
// that a theme going away drops itself from every control that used it.
class TMySkinSource {
public:
    explicit TMySkinSource(TMySkinControl* owner) : owner(owner) {}
    ~TMySkinSource();
    TMySkinSource(const TMySkinSource&) = delete;
    TMySkinSource& operator=(const TMySkinSource&) = delete;

    TMySkinPainter* SkinTheme() const { return skinTheme; }
    // A different value is stored, then the owner gets CM_SKINCHANGED and is invalidated.
    void SetSkinTheme(TMySkinPainter* value);
    // The theme when set, else DefaultPainter.
    TMySkinPainter& GetPainter() const;
    void ThemeRemoved(const TMySkinPainter* component);
    void Assign(const TMySkinSource& source) { SetSkinTheme(source.SkinTheme()); }

private:
    TMySkinControl* owner;
    TMySkinPainter* skinTheme = nullptr;
};

} // namespace tavrix
