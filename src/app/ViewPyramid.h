#pragma once
// What the picture view draws from: the picture's own 24-bit rows and a chain of
// halvings down to one pixel, so that a frame at any zoom reads about as many
// pixels as the screen shows, never the whole picture. The halvings together
// cost a third of the picture; a 24-bit picture shown as stored costs nothing more.
#include "platform/Bitmap.h"
#include "platform/PixelMemory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tavrix {

// Changes a run of 24-bit rows in place (B, G, R bytes) before they are shown:
// the screen colours of a picture with a colour profile.
using TRowTransform =
    std::function<void(std::uint8_t* rows, std::ptrdiff_t stride, int width, int height)>;

// Level k + 1 is level k halved: pixel (x, y) is the mean of the pixels
// [2x, 2x + 2) x [2y, 2y + 2) of level k that exist (four inside, two on an odd
// last column or row, one in an odd corner), rounded half up. The levels are made
// in bands of DefaultBandRows rows on every core; a band depends only on its own
// rows, so the bytes are the same on any number of threads.
class TViewPyramid {
public:
    struct TLevel {
        int Width = 0;
        int Height = 0;
        std::ptrdiff_t Stride = 0;
        const std::uint8_t* Rows = nullptr; // B, G, R bytes, row 0 at the top
    };

    TViewPyramid() = default;
    TViewPyramid(const TViewPyramid&) = delete;
    TViewPyramid& operator=(const TViewPyramid&) = delete;

    // Builds every level of picture. Level 0 is the picture's own rows when it is
    // 24-bit and has no transform: the picture must then outlive the pyramid's use
    // and be rebuilt or updated after every change. Otherwise level 0 is a 24-bit
    // copy with the transform applied.
    void Build(const TBitmap& picture, TRowTransform transform = {});
    // Makes the levels again from rows [firstRow, endRow) of the picture, which
    // changed in place: only the rows of each level those rows reach. A picture of
    // another size or format is built anew.
    void Update(const TBitmap& picture, int firstRow, int endRow);
    void Clear();

    bool Empty() const { return levels.empty(); }
    int Levels() const { return int(levels.size()); }
    const TLevel& Level(int index) const { return levels[std::size_t(index)]; }
    // Whether level 0 is the picture's own rows.
    bool BorrowsPicture() const { return borrowed; }
    // The coarsest level that is at least width x height: the one to draw a picture
    // shrunk to that size from. 0 when the picture is drawn at its size or larger.
    int LevelFor(int width, int height) const;
    // Memory the pyramid holds of its own.
    std::size_t OwnedBytes() const;

private:
    void MakeLevel0Rows(const TBitmap& picture, int y0, int y1);
    // Rows [y0, y1) of level index from level index - 1.
    void MakeRows(int index, int y0, int y1);

    std::vector<TLevel> levels;
    std::vector<TPixelMemory> memory; // memory[k] holds level k unless borrowed
    TRowTransform transform;
    TPixelFormat format = pf24bit;
    bool borrowed = false;
};

} // namespace tavrix
