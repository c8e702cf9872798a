/*
 * Checks the selection arithmetic as plain functions, without any widget. HandleAt picks the
 * handle under a press, SpanSelection and DragSelection turn pointer positions into a rectangle,
 * and FitTypedSelection does the same for typed numbers. The tables use a 100 × 60 picture and
 * expect whole pixels inside it, except for HandleAt, which works on a view rectangle with
 * fractional coordinates. Where an aspect is given, it is held to the nearest pixel even when a
 * border cuts the rectangle short.
 */
#include "dialogs/SelectionGeometry.h"

#include <gtest/gtest.h>

using namespace tavrix;
using H = TSelectionHandle;

namespace {

const QSize Picture(100, 60);
// A default TAspect sets no ratio, so width and height change independently.
constexpr TAspect Free{};

// Comparing text makes a failed case print readably, as in "10,10 20x10".
std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

} // namespace

// With an aspect, the side that asks for the larger rectangle leads: 40 × 10 at 1:1 becomes 40 ×
// 40. If the result overruns the picture, the other side takes over: at 9:16 from the top left
// corner the height stops at 60 and the width is 33.75, rounded to 34.
TEST(SelectionGeometry, DragSpansWholePixelsInsideThePictureAndHoldsTheAspect) {
    struct Case {
        QPointF from, to;
        TAspect aspect;
        QRect expected;
        const char* why;
    };
    const Case cases[] = {
        {{10, 10}, {30, 20}, Free, {10, 10, 20, 10}, "plain drag"},
        {{30, 20}, {10, 10}, Free, {10, 10, 20, 10}, "backwards gives the same"},
        {{10.4, 9.6}, {29.5, 20.49}, Free, {10, 10, 20, 10}, "nearest pixel border"},
        {{-5, -5}, {150, 90}, Free, {0, 0, 100, 60}, "clipped to the picture"},
        {{10, 10}, {10, 40}, Free, {10, 10, 0, 30}, "no width: empty"},
        {{10, 10}, {50, 20}, {1, 1}, {10, 10, 40, 40}, "width leads: height follows"},
        {{10, 10}, {20, 50}, {1, 1}, {10, 10, 40, 40}, "height leads: width follows"},
        {{10, 10}, {90, 15}, {1, 1}, {10, 10, 50, 50}, "stops at the bottom, ratio kept"},
        {{50, 50}, {0, 0}, {4, 3}, {0, 12, 50, 38}, "upwards and left; 37.5 rounds to 38"},
        {{0, 0}, {100, 0}, {16, 9}, {0, 0, 100, 56}, "56.25 rounds to 56"},
        {{0, 0}, {100, 60}, {9, 16}, {0, 0, 34, 60}, "turned ratio: height decides"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(SpanSelection(c.from, c.to, Picture, c.aspect)), Text(c.expected)) << c.why;
}

// The side or corner opposite the handle stays fixed. For BottomLeft at 1:1 the left side would
// pass the right one, so the height of 31 leads, the width follows, and the left side lands at 60
// - 31 = 29.
TEST(SelectionGeometry, HandlesResizeFromTheirOwnSideAndMove) {
    // These borders are x + width and y + height; QRect::right() and bottom() would return 59 and
    // 39.
    const QRect start(20, 10, 40, 30); // right 60, bottom 40
    struct Case {
        H handle;
        QPointF by;
        TAspect aspect;
        QRect expected;
        const char* why;
    };
    const Case cases[] = {
        {H::Right, {10.3, 99}, Free, {20, 10, 50, 30}, "an edge moves its own side only"},
        {H::Left, {-5, 0}, Free, {15, 10, 45, 30}, ""},
        {H::Top, {0, -4}, Free, {20, 6, 40, 34}, ""},
        {H::Bottom, {0, 50}, Free, {20, 10, 40, 50}, "stops at the border"},
        {H::BottomRight, {5, 5}, Free, {20, 10, 45, 35}, "the opposite corner stays"},
        {H::TopLeft, {-30, -30}, Free, {0, 0, 60, 40}, "clipped at the top left"},
        // Never turned over, never thinner than two pixels.
        {H::Right, {-50, 0}, Free, {20, 10, 2, 30}, "past the left side: stops short of it"},
        {H::Top, {0, 29.6}, Free, {20, 38, 40, 2}, "onto the bottom: stops short of it"},
        {H::TopLeft, {60, 60}, Free, {58, 38, 2, 2}, "past the opposite corner"},
        {H::BottomLeft, {100, 1}, {1, 1}, {29, 10, 31, 31}, "1:1: the height leads, no turn"},
        {H::Right, {20, 0}, {1, 1}, {20, 10, 50, 50}, "an edge with an aspect: height follows"},
        {H::BottomRight, {30, 0}, {4, 3}, {20, 10, 67, 50}, "width leads, stopped by the bottom"},
        {H::Move, {15.4, 3}, Free, {35, 13, 40, 30}, "moved by whole pixels"},
        {H::Move, {200, -200}, Free, {60, 0, 40, 30}, "moving stops at the borders"},
    };
    for (const Case& c : cases) {
        const QPointF pressed(33, 33); // anywhere: only the way moved counts
        EXPECT_EQ(Text(DragSelection(start, c.handle, pressed, pressed + c.by, Picture, c.aspect)),
                  Text(c.expected))
            << int(c.handle) << " " << c.why;
    }
}

// The point (98, 103) is within 5 of the left side, the top side and their corner, so the corner
// must win or it could not be grabbed. The reach extends outside the view as well: x = 304 still
// takes the right side at 300, while x = 90 misses the left side at 100.
TEST(SelectionGeometry, APressGrabsCornersBeforeEdgesBeforeTheInside) {
    const QRectF view(100, 100, 200, 100);
    struct Case {
        QPointF at;
        H expected;
    };
    const Case cases[] = {
        {{98, 103}, H::TopLeft},     {{303, 199}, H::BottomRight}, {{302, 97}, H::TopRight},
        {{100, 204}, H::BottomLeft}, {{200, 96}, H::Top},          {{200, 201}, H::Bottom},
        {{96, 150}, H::Left},        {{304, 150}, H::Right},       {{200, 150}, H::Move},
        {{90, 150}, H::None},        {{200, 210}, H::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandleAt(view, c.at, 5), c.expected) << c.at.x() << "," << c.at.y();
    // Narrower than two grips: the nearer side wins.
    EXPECT_EQ(HandleAt(QRectF(100, 100, 4, 50), {103, 125}, 5), H::Right);
    // An empty view has no handles, even with the point lying on its corner.
    EXPECT_EQ(HandleAt(QRectF(), {0, 0}, 5), H::None);
}

// The corner (-5, 70) moves to (0, 59), the last row that still holds a pixel, and the height of
// 20 is then cut to 1. A border can overrule the leading side: width 100 at 1:1 asks for height
// 100, gets 60, and shrinks to 60 itself.
TEST(SelectionGeometry, TypedNumbersAreBroughtInsideAndTheChangedSideLeads) {
    struct Case {
        QRect typed;
        TAspect aspect;
        bool widthLeads;
        QRect expected;
    };
    const Case cases[] = {
        {{10, 10, 20, 20}, Free, true, {10, 10, 20, 20}},
        {{-5, 70, 20, 20}, Free, true, {0, 59, 20, 1}},  // corner first, then the sides
        {{90, 0, 50, 0}, Free, true, {90, 0, 10, 1}},    // at least one pixel
        {{0, 0, 40, 10}, {4, 3}, true, {0, 0, 40, 30}},  // width typed: height follows
        {{0, 0, 40, 15}, {4, 3}, false, {0, 0, 20, 15}}, // height typed: width follows
        {{0, 0, 100, 10}, {1, 1}, true, {0, 0, 60, 60}}, // held back by the height
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(FitTypedSelection(c.typed, Picture, c.aspect, c.widthLeads)),
                  Text(c.expected));
}

TEST(SelectionGeometry, AspectListAndTheLargestSelection) {
    // Each fixed ratio is followed by its turned form.
    const auto choices = AspectChoices();
    // Entries 0 to 2 are read next, so a shorter list has to end the test here.
    ASSERT_GE(choices.size(), 3u);
    EXPECT_TRUE(ResolveAspect(choices[0], Picture).Free());
    EXPECT_EQ(ResolveAspect(choices[1], Picture), (TAspect{100, 60}));
    EXPECT_EQ(ResolveAspect(choices[2], Picture), (TAspect{60, 100}));
    // Pairs are compared from index 4 on, and entry 3 is left out; the bound on i + 1 keeps the
    // partner in range.
    for (std::size_t i = 4; i + 1 < choices.size(); i += 2)
        EXPECT_EQ(choices[i].Ratio,
                  (TAspect{choices[i + 1].Ratio.Height, choices[i + 1].Ratio.Width}))
            << choices[i].Caption;

    EXPECT_EQ(LargestSelection(Picture, Free), QRect(0, 0, 100, 60));
    // The selection is centred: (100 - 60) / 2 leaves 20 on the left, and (60 - 56) / 2 leaves 2
    // above the 16:9 one.
    EXPECT_EQ(LargestSelection(Picture, {1, 1}), QRect(20, 0, 60, 60));
    EXPECT_EQ(LargestSelection(Picture, {16, 9}), QRect(0, 2, 100, 56));
    // A default QSize is -1 by -1, which must give a null rectangle and not negative sides.
    EXPECT_EQ(LargestSelection({}, {1, 1}), QRect());
}
