/*
 * Records how a picture came from its JPEG and replays that on the compressed data through the
 * TurboJPEG transform API. KeepJpegMoves builds the record from the file's bytes, with the EXIF
 * turn as its first move. Each later edit goes through Then, which returns a changed copy that
 * shares the same source bytes. Plan works out from the result's two axes which points cannot move
 * in whole blocks, and Write turns the same numbers into a single transform and inserts fresh
 * metadata segments. A record without a source stands for a picture that cannot be moved.
 */
#include "JpegLossless.h"

#include "Codecs.h"
#include "PictureFormats.h"
#include "platform/Errors.h"

#include <cstring>
#include <stdexcept>
#include <turbojpeg.h>
#include <utility>

namespace tavrix {

namespace {

// Owns one transform handle and destroys it on every way out, exceptions included. A copy would
// destroy the same handle twice, so copying is deleted. The handle may be null, which callers test
// before use.
struct TTransformer {
    tjhandle handle = tjInitTransform();
    ~TTransformer() {
        if (handle) tjDestroy(handle);
    }
    TTransformer() = default;
    TTransformer(const TTransformer&) = delete;
    TTransformer& operator=(const TTransformer&) = delete;
};

[[noreturn]] void NotMoved(const char* detail) {
    throw EInvalidGraphic(TFailure::NotEncoded, {.Format = "JPEG", .Detail = detail});
}

// The segment after which a file's metadata goes: past the start of image and the
// JFIF header, which must come first.
std::size_t MetadataPlace(const std::vector<std::uint8_t>& file) {
    // The two bytes of the start of image marker. A JFIF segment's length field counts itself but
    // not its marker, so a length of 16 gives 2 + 2 + 16 = 20.
    std::size_t at = 2;
    if (file.size() >= at + 4 && file[at] == 0xFF && file[at + 1] == 0xE0)
        at += 2 + (std::size_t(file[at + 2]) << 8 | file[at + 3]);
    // A length field that points past the end is cut back, so the caller's insert position stays
    // within the vector.
    return std::min(at, file.size());
}

} // namespace

void KeepJpegMoves(std::span<const std::uint8_t> file, TPictureMetadata& metadata) {
    // The EXIF turn becomes the first move only when Orientation is 1 here. With another value the
    // record starts unturned.
    const int turned = metadata.Orientation == 1 ? ExifOrientation(metadata.Exif) : 1;
    // The span does not own its bytes, so they are copied once; records made from this one by Then
    // share that copy.
    auto moves = std::make_shared<const TJpegMoves>(
        std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end()), turned);
    if (moves->Possible()) metadata.Moves = std::move(moves);
}

// The source is set only after the header has been read and the subsampling checked, so each early
// return leaves Possible() false. The turn comes last because Then does nothing without a source
// and needs the stored size.
TJpegMoves::TJpegMoves(std::shared_ptr<const std::vector<std::uint8_t>> bytes, int orientation) {
    if (!bytes || bytes->empty()) return;
    TTransformer t;
    int w = 0, h = 0, subsampling = -1, colourspace = 0;
    if (!t.handle ||
        tjDecompressHeader3(t.handle, bytes->data(), (unsigned long)(bytes->size()), &w, &h,
                            &subsampling, &colourspace) != 0 ||
        subsampling < 0 || subsampling >= TJ_NUMSAMP)
        return;
    source = std::move(bytes);
    storedWidth = width = w;
    storedHeight = height = h;
    // The unit that moves whole is the MCU, not the 8x8 block: with 4:2:0 subsampling it is 16x16
    // points.
    blockWidth = tjMCUWidth[subsampling];
    blockHeight = tjMCUHeight[subsampling];
    // The turn the reader made to stand the picture upright (see Oriented).
    switch (orientation) {
    case 2:
        *this = Then(TJpegStep::FlipHorizontal);
        break;
    case 3:
        *this = Then(TJpegStep::TurnHalf);
        break;
    case 4:
        *this = Then(TJpegStep::FlipVertical);
        break;
    // Turning right is a transpose and a flip across; the second flip across cancels the first,
    // which leaves the bare transpose.
    case 5:
        *this = Then(TJpegStep::TurnRight).Then(TJpegStep::FlipHorizontal);
        break;
    case 6:
        *this = Then(TJpegStep::TurnRight);
        break;
    case 7:
        *this = Then(TJpegStep::TurnLeft).Then(TJpegStep::FlipHorizontal);
        break;
    case 8:
        *this = Then(TJpegStep::TurnLeft);
        break;
    default:
        break;
    }
}

// Folds the step into one transpose, two flips and one rectangle, so a long chain of edits still
// costs a single transform. The rectangle is kept in the axes of the whole moved picture, before
// any crop.
TJpegMoves TJpegMoves::Then(TJpegStep step, const TRect& crop) const {
    if (!Possible()) return *this;
    TJpegMoves m = *this;
    const auto fullWidth = [&m] { return m.transposed ? m.storedHeight : m.storedWidth; };
    const auto fullHeight = [&m] { return m.transposed ? m.storedWidth : m.storedHeight; };
    const auto flipAcross = [&] {
        m.flipX = !m.flipX;
        // Mirrors the kept rectangle within the whole picture, not within the crop. The full width
        // is read at the time of the call, so after a transpose it is the new one.
        m.x = fullWidth() - m.x - m.width;
    };
    const auto flipDown = [&] {
        m.flipY = !m.flipY;
        m.y = fullHeight() - m.y - m.height;
    };
    // A flip before the diagonal is the other flip after it.
    const auto transpose = [&m] {
        m.transposed = !m.transposed;
        std::swap(m.flipX, m.flipY);
        std::swap(m.x, m.y);
        std::swap(m.width, m.height);
    };
    switch (step) {
    case TJpegStep::TurnRight:
        // The transpose must come before the flip. With a stored 100x60 and 30x20 kept at 10,5, it
        // gives 20x30 at 5,10; the flip then moves x to 60 - 5 - 20 = 35.
        transpose();
        flipAcross();
        break;
    case TJpegStep::TurnLeft:
        transpose();
        flipDown();
        break;
    case TJpegStep::TurnHalf:
        flipAcross();
        flipDown();
        break;
    case TJpegStep::FlipHorizontal:
        flipAcross();
        break;
    case TJpegStep::FlipVertical:
        flipDown();
        break;
    case TJpegStep::Crop:
        // The crop is given in the present picture, so its corner is added to the offset already
        // there. One that is empty or reaches outside gives a record without a source.
        if (crop.Left < 0 || crop.Top < 0 || crop.Right > width || crop.Bottom > height ||
            crop.IsEmpty())
            return {};
        m.x += crop.Left;
        m.y += crop.Top;
        m.width = crop.Width();
        m.height = crop.Height();
        break;
    }
    return m;
}

// After a transpose the result's width runs along the stored height, so the block size must be
// swapped along with the length.
TJpegMoves::TAxis TJpegMoves::Across() const {
    return transposed ? TAxis{storedHeight, blockHeight, flipX, x, width}
                      : TAxis{storedWidth, blockWidth, flipX, x, width};
}

TJpegMoves::TAxis TJpegMoves::Down() const {
    return transposed ? TAxis{storedWidth, blockWidth, flipY, y, height}
                      : TAxis{storedHeight, blockHeight, flipY, y, height};
}

namespace {

// The points an axis of the result must lose at its start for its first block to be
// a whole block of the source: the kept part's start there, or its end in the source
// when the axis runs backwards.
int Excess(int length, int block, bool reversed, int offset) {
    // With length 100 and block 16, a forward axis kept from 10 loses 6 and starts at 16. A
    // backward axis kept from 0 starts at source point 100 and loses 4, to reach 96.
    const int start = reversed ? length - offset : offset;
    const int off = start % block;
    return off == 0 ? 0 : reversed ? off : block - off;
}

} // namespace

// Only the left and top matter: a partial block at the right or bottom may stay. Width and Height
// can come out zero or negative when the crop is smaller than its trim, which Write tests.
TJpegMoves::TPlan TJpegMoves::Plan() const {
    TPlan plan;
    if (!Possible()) return plan;
    const TAxis across = Across(), down = Down();
    plan.TrimLeft = Excess(across.Length, across.Block, across.Reversed, across.Offset);
    plan.TrimTop = Excess(down.Length, down.Block, down.Reversed, down.Offset);
    plan.Exact = plan.TrimLeft == 0 && plan.TrimTop == 0;
    plan.Width = width - plan.TrimLeft;
    plan.Height = height - plan.TrimTop;
    return plan;
}

// Applies the crop as a trial step and takes its trims, so both agree on the grid. The right and
// bottom edges stay where they are.
TRect TJpegMoves::OnBlockGrid(const TRect& crop) const {
    const TJpegMoves cropped = Then(TJpegStep::Crop, crop);
    if (!cropped.Possible()) return crop;
    const TPlan plan = cropped.Plan();
    const TRect snapped{crop.Left + plan.TrimLeft, crop.Top + plan.TrimTop, crop.Right,
                        crop.Bottom};
    return snapped.IsEmpty() ? crop : snapped;
}

// Checks everything that can be refused before the transform runs. A null kept writes no metadata
// segments at all.
std::vector<std::uint8_t> TJpegMoves::Write(bool trim, const TPictureMetadata* kept,
                                            bool stripGps) const {
    if (!Possible()) NotMoved("the picture is not a JPEG only turned, flipped or cropped");
    const TPlan plan = Plan();
    if (!plan.Exact && !trim) NotMoved("the blocks at the edge do not move whole");
    if (plan.Width <= 0 || plan.Height <= 0) NotMoved("nothing is left after the trim");
    // Where the transform API's own trim of a backward axis has taken the partial
    // block off, the kept part's offset counts from there.
    const auto offsetIn = [](const TAxis& a, int trimmed) {
        // For a backward axis of length 100, block 16 and offset 10, the trim is 10 and the API
        // drops 4, so the region starts at 10 + 10 - 4 = 16, on the grid.
        const int start = a.Offset + trimmed;
        return a.Reversed ? start - a.Length % a.Block : start;
    };
    const TAxis across = Across(), down = Down();
    tjtransform transform;
    std::memset(&transform, 0, sizeof transform);
    static const int Ops[2][2][2] = {
        {{TJXOP_NONE, TJXOP_VFLIP}, {TJXOP_HFLIP, TJXOP_ROT180}},
        {{TJXOP_TRANSPOSE, TJXOP_ROT270}, {TJXOP_ROT90, TJXOP_TRANSVERSE}}};
    // The flips apply after the transpose, as in Then: transposed with flipX alone is a quarter
    // turn right.
    transform.op = Ops[transposed][flipX][flipY];
    transform.r = {offsetIn(across, plan.TrimLeft), offsetIn(down, plan.TrimTop), plan.Width,
                   plan.Height};
    // The source's own markers are not copied, since they describe the picture before the moves;
    // metadata comes only from the segments inserted below.
    transform.options = TJXOPT_CROP | TJXOPT_COPYNONE | TJXOPT_TRIM;
    if (codecs::ReadJpegSource(*source).Progressive) transform.options |= TJXOPT_PROGRESSIVE;
    TTransformer t;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (!t.handle || tjTransform(t.handle, source->data(), (unsigned long)(source->size()), 1, &out,
                                 &outSize, &transform, 0) != 0) {
        // The text is copied before the throw destroys the handle that holds it.
        const std::string reason = t.handle ? tjGetErrorStr2(t.handle) : "no transformer";
        if (out) tjFree(out);
        throw EInvalidGraphic(TFailure::NotEncoded, {.Format = "JPEG", .Detail = reason});
    }
    std::vector<std::uint8_t> file(out, out + outSize);
    tjFree(out);
    if (kept) {
        // Uses the plan's size, not the picture's, because a trimmed file is smaller.
        const TPictureMetadata blocks =
            MetadataToWrite(*kept, plan.Width, plan.Height, stripGps,
                            FormatRow(TPictureFormat::Jpeg).MimeTypes.front());
        std::vector<std::uint8_t> inserted;
        for (const codecs::TJpegSegment& s : codecs::JpegSegments(blocks)) {
            // The length counts its own two bytes but not the marker, and goes out high byte
            // first.
            const std::size_t length = s.Data.size() + 2;
            inserted.insert(inserted.end(), {0xFF, std::uint8_t(s.Marker),
                                             std::uint8_t(length >> 8), std::uint8_t(length)});
            inserted.insert(inserted.end(), s.Data.begin(), s.Data.end());
        }
        file.insert(file.begin() + std::ptrdiff_t(MetadataPlace(file)), inserted.begin(),
                    inserted.end());
    }
    return file;
}

} // namespace tavrix
