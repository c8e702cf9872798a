#pragma once
// Writing a JPEG that was only turned, flipped or cropped by moving its compressed
// blocks, as they were, instead of decoding and encoding it again: nothing is lost
// and the file keeps its size. A block moves whole, so a move is exact only where no
// partial block at the picture's edge lands at the left or top of the result, and a
// crop starts on the block grid; elsewhere the partial blocks can be dropped (trim).
#include "Metadata.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tavrix {

enum class TJpegStep { TurnRight, TurnLeft, TurnHalf, FlipHorizontal, FlipVertical, Crop };

// How the picture came from the JPEG it was read from: the stored picture turned
// over its diagonal (Transposed) and then flipped in the result's own axes, and of
// that the rectangle X, Y, Width, Height kept.
class TJpegMoves {
public:
    TJpegMoves() = default;
    // A source the transform API can move (Possible() false for any other), and the
    // EXIF orientation (1..8) the reader turned its pixels upright by.
    TJpegMoves(std::shared_ptr<const std::vector<std::uint8_t>> source, int orientation);

    bool Possible() const { return source != nullptr; }
    // The moves followed by one more; crop: the rectangle kept, in the present picture.
    TJpegMoves Then(TJpegStep step, const TRect& crop = {}) const;

    // Whether moving blocks gives the picture exactly, and if not how many points a
    // trimmed result loses at its left and its top.
    struct TPlan {
        bool Exact = false;
        int TrimLeft = 0, TrimTop = 0;
        int Width = 0, Height = 0; // the file's size when trimmed (the picture's when exact)
    };
    TPlan Plan() const;
    // A crop of the present picture moved right and down onto the block grid, as
    // little as it takes for the crop to be exact; crop itself when it cannot be.
    TRect OnBlockGrid(const TRect& crop) const;

    // The moved file with blocks made true for it (see MetadataToWrite; nothing for
    // none). Not exact and not trim: throws, as for a source that cannot be moved.
    std::vector<std::uint8_t> Write(bool trim, const TPictureMetadata* kept, bool stripGps) const;

    const std::vector<std::uint8_t>& Source() const { return *source; }
    int Width() const { return width; }
    int Height() const { return height; }
    bool operator==(const TJpegMoves&) const = default;

private:
    struct TAxis {
        int Length, Block; // the source axis the result's axis runs along
        bool Reversed;
        int Offset, Kept; // in the whole moved picture
    };
    TAxis Across() const;
    TAxis Down() const;
    std::shared_ptr<const std::vector<std::uint8_t>> source;
    int storedWidth = 0, storedHeight = 0, blockWidth = 8, blockHeight = 8;
    bool transposed = false, flipX = false, flipY = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// Keeps in metadata the way back to the blocks of file, a JPEG just decoded into it:
// the turn the reader made to stand it upright is the first move.
void KeepJpegMoves(std::span<const std::uint8_t> file, TPictureMetadata& metadata);

// What the save question knows of a picture about to be written as a JPEG: the
// quality of the JPEG it came from (0: none), and whether and how exactly its blocks
// can be moved instead.
struct TJpegSaveStart {
    int SourceQuality = 0;
    std::optional<TJpegMoves::TPlan> Lossless;
};

} // namespace tavrix
