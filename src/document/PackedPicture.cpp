#include "PackedPicture.h"

#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <zstd.h>

namespace tavrix {

namespace {

// Bands of about this many bytes: small enough that a request to stop is heard
// soon and that unpacking spreads over the cores, large enough to compress well.
constexpr std::size_t BandBytes = std::size_t(2) << 20;
// zstd's fastest regular level: a 12-megapixel photo packs in a fraction of a
// second on one core; higher levels gain a few percent for several times the time.
constexpr int PackLevel = 1;

std::size_t PageSize() {
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundToPages(std::size_t size) {
    const std::size_t page = PageSize();
    return (size + page - 1) / page * page;
}

// Bytes from one pixel to the next, for the formats whose rows are worth
// predicting from the pixel on the left; 0 for the palette formats, whose
// neighbouring indexes say nothing about each other.
int PredictorStep(TPixelFormat format) {
    switch (format) {
    case pf15bit:
    case pf16bit:
        return 2;
    case pf24bit:
        return 3;
    case pf32bit:
        return 4;
    default:
        return 0;
    }
}

// Each byte as its difference to the same channel of the pixel on its left: smooth
// pictures turn into small numbers that compress far better. The row's padding
// stays as it is.
void PredictRow(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, int step) {
    const std::size_t s = std::size_t(step);
    std::memcpy(out, in, std::min(bytes, s));
    for (std::size_t i = s; i < bytes; ++i)
        out[i] = std::uint8_t(in[i] - in[i - s]);
}

void UnpredictRow(std::uint8_t* row, std::size_t bytes, int step) {
    const std::size_t s = std::size_t(step);
    for (std::size_t i = s; i < bytes; ++i)
        row[i] = std::uint8_t(row[i] + row[i - s]);
}

struct TCContextDeleter {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct TDContextDeleter {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

ZSTD_CCtx* PackContext() {
    thread_local std::unique_ptr<ZSTD_CCtx, TCContextDeleter> context;
    if (!context) {
        context.reset(ZSTD_createCCtx());
        if (!context) throw std::bad_alloc();
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, PackLevel);
        // A checksum of every band's content: a damaged step is told, never restored.
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    }
    return context.get();
}

ZSTD_DCtx* UnpackContext() {
    thread_local std::unique_ptr<ZSTD_DCtx, TDContextDeleter> context;
    if (!context) {
        context.reset(ZSTD_createDCtx());
        if (!context) throw std::bad_alloc();
    }
    return context.get();
}

} // namespace

TPageBytes::TPageBytes(std::size_t size) : size(size) {
    if (size == 0) return;
    void* p = mmap(nullptr, RoundToPages(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data = static_cast<std::uint8_t*>(p);
}

TPageBytes::~TPageBytes() {
    Release();
}

TPageBytes::TPageBytes(TPageBytes&& other) noexcept : data(other.data), size(other.size) {
    other.data = nullptr;
    other.size = 0;
}

TPageBytes& TPageBytes::operator=(TPageBytes&& other) noexcept {
    if (this != &other) {
        Release();
        data = other.data;
        size = other.size;
        other.data = nullptr;
        other.size = 0;
    }
    return *this;
}

void TPageBytes::Shrink(std::size_t newSize) {
    if (newSize >= size) return;
    const std::size_t keep = RoundToPages(newSize);
    const std::size_t had = RoundToPages(size);
    if (keep < had) munmap(data + keep, had - keep);
    size = newSize;
    if (size == 0) data = nullptr;
}

void TPageBytes::Release() {
    if (data) munmap(data, RoundToPages(size));
    data = nullptr;
    size = 0;
}

TPageBytes PackPicture(const TBitmap& picture, TPackedLayout& layout,
                       const std::atomic<bool>* stop) {
    TPackedLayout result;
    result.Width = picture.Width();
    result.Height = picture.Height();
    result.Format = picture.PixelFormat();
    result.Palette = picture.Palette();
    const std::size_t stride = std::size_t(picture.RowStride());
    const int height = picture.Empty() ? 0 : picture.Height();
    const int bandRows = int(std::clamp<std::size_t>(BandBytes / std::max<std::size_t>(stride, 1),
                                                     1, std::size_t(std::max(height, 1))));
    const int step = PredictorStep(picture.PixelFormat());
    const std::size_t rowBytes = std::min(
        stride, (std::size_t(picture.Width()) * BitsPerPixel(picture.PixelFormat()) + 7) / 8);

    // The whole bound is only reserved: pages are touched as bands are written, and
    // the untouched tail goes back at the end.
    std::size_t bound = 0;
    for (int y0 = 0; y0 < height; y0 += bandRows)
        bound += ZSTD_compressBound(std::size_t(std::min(bandRows, height - y0)) * stride);
    TPageBytes packed(bound);
    std::vector<std::uint8_t> predicted(step ? std::size_t(bandRows) * stride : 0);
    ZSTD_CCtx* context = PackContext();
    std::size_t offset = 0;
    for (int y0 = 0; y0 < height; y0 += bandRows) {
        if (stop && stop->load(std::memory_order_relaxed)) return {};
        const int rows = std::min(bandRows, height - y0);
        const std::size_t bytes = std::size_t(rows) * stride;
        const std::uint8_t* source = picture.Row(y0);
        if (step) {
            for (int r = 0; r < rows; ++r) {
                const std::uint8_t* in = picture.Row(y0 + r);
                std::uint8_t* out = predicted.data() + std::size_t(r) * stride;
                PredictRow(in, out, rowBytes, step);
                std::memcpy(out + rowBytes, in + rowBytes, stride - rowBytes);
            }
            source = predicted.data();
        }
        const std::size_t size =
            ZSTD_compress2(context, packed.Data() + offset, bound - offset, source, bytes);
        if (ZSTD_isError(size)) throw std::bad_alloc();
        result.Bands.push_back({offset, size, rows});
        offset += size;
    }
    packed.Shrink(offset);
    layout = std::move(result);
    return packed;
}

void UnpackPicture(const TPackedLayout& layout, const std::uint8_t* packed, TBitmap& picture) {
    TBitmap result(layout.Width, layout.Height, layout.Format);
    if (IsPaletteFormat(layout.Format)) result.SetPalette(layout.Palette);
    const std::size_t stride = std::size_t(result.RowStride());
    const int step = PredictorStep(layout.Format);
    const std::size_t rowBytes =
        std::min(stride, (std::size_t(layout.Width) * BitsPerPixel(layout.Format) + 7) / 8);
    std::vector<int> firstRow(layout.Bands.size() + 1, 0);
    for (std::size_t i = 0; i < layout.Bands.size(); ++i)
        firstRow[i + 1] = firstRow[i] + layout.Bands[i].Rows;
    if (firstRow.back() != (result.Empty() ? 0 : result.Height()))
        throw EInvalidGraphic(InvalidBitmapText);
    ForEachBand(int(layout.Bands.size()), 1, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b) {
            const TPackedBand& band = layout.Bands[std::size_t(b)];
            std::uint8_t* rows = result.Row(firstRow[std::size_t(b)]);
            const std::size_t bytes = std::size_t(band.Rows) * stride;
            const std::size_t size =
                ZSTD_decompressDCtx(UnpackContext(), rows, bytes, packed + band.Offset, band.Size);
            if (ZSTD_isError(size) || size != bytes) throw EInvalidGraphic(InvalidBitmapText);
            if (step)
                for (int r = 0; r < band.Rows; ++r)
                    UnpredictRow(rows + std::size_t(r) * stride, rowBytes, step);
        }
    });
    picture.Swap(result);
}

} // namespace tavrix
