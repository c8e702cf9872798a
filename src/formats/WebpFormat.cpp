// WebP through libwebp. The container is taken apart by the demuxer, which gives the
// first frame of an animation and the metadata chunks; the frame is decoded by the
// incremental decoder, fed a piece at a time, so that the rows it finishes are
// reported and a stop is seen between pieces.
//
// What the reader delivers: pf24bit; transparency laid over white as the PNG reader
// lays it (see Codecs.h); the area of the canvas the first frame leaves uncovered is
// white as well. Pictures open as stored: WebP viewers do not turn them by EXIF.
#include "Codecs.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace tavrix::codecs {

namespace {

// The largest side the format can store.
constexpr int MaxWebpSide = WEBP_MAX_DIMENSION;

[[noreturn]] void Damaged(const char* detail) {
    throw EInvalidGraphic(TFailure::Damaged, {.Format = "WebP", .Detail = detail});
}

struct TDemuxerDelete {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct TIncrementalDelete {
    void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

std::vector<std::uint8_t> Chunk(WebPDemuxer* demux, const char* fourcc, std::size_t cap) {
    WebPChunkIterator chunk;
    std::vector<std::uint8_t> bytes;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) return bytes;
    if (chunk.chunk.size <= cap)
        bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return bytes;
}

TPictureMetadata MetadataOf(WebPDemuxer* demux) {
    TPictureMetadata m;
    m.Exif = Chunk(demux, "EXIF", MaxSegmentBlock + 6);
    // Some writers put JPEG's APP1 name in front of the TIFF structure.
    if (m.Exif.size() >= 6 && std::memcmp(m.Exif.data(), "Exif\0\0", 6) == 0)
        m.Exif.erase(m.Exif.begin(), m.Exif.begin() + 6);
    m.Xmp = Chunk(demux, "XMP ", MaxSegmentBlock);
    m.Icc = Chunk(demux, "ICCP", MaxIccProfile);
    DropDamagedBlocks(m);
    m.Orientation = ExifOrientation(m.Exif);
    return m;
}

// Decodes a frame's bitstream into output, reporting rows as they are finished.
void DecodeFrame(const std::uint8_t* data, std::size_t size, WebPDecoderConfig& config,
                 int height) {
    std::unique_ptr<WebPIDecoder, TIncrementalDelete> decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder) throw EOutOfResources(TFailure::NoMemoryToRead, {.Format = "WebP"});
    // Pieces small enough for a few dozen reports, large enough that the decoder's
    // restarts at the end of a piece cost nothing worth measuring.
    const std::size_t piece = std::clamp<std::size_t>(size / 32, 1, std::size_t(1) << 20);
    std::size_t fed = 0;
    int reported = 0;
    for (;;) {
        fed = std::min(size, fed + piece);
        const VP8StatusCode status = WebPIUpdate(decoder.get(), data, fed);
        int lastRow = 0;
        WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr);
        lastRow = std::clamp(lastRow, reported, height);
        RowsFinished(lastRow - reported);
        reported = lastRow;
        if (status == VP8_STATUS_OK) break;
        if (status == VP8_STATUS_OUT_OF_MEMORY)
            throw EOutOfResources(TFailure::NoMemoryToRead, {.Format = "WebP"});
        if (status != VP8_STATUS_SUSPENDED) Damaged("the frame's data cannot be decoded");
        if (fed == size) throw EInvalidGraphic(TFailure::EndsEarly, {.Format = "WebP"});
        CheckCancelled();
    }
    RowsFinished(height - reported);
}

} // namespace

TBitmap DecodeWebp(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WEBP", 4) != 0)
        throw EInvalidGraphic(TFailure::NotOfFormat,
                              {.Format = "WebP", .Detail = "wrong signature"});
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    // The partial demuxer tells a cut file from a damaged one.
    std::unique_ptr<WebPDemuxer, TDemuxerDelete> demux(WebPDemuxPartial(&data, &state));
    if (demux && state != WEBP_DEMUX_PARSE_ERROR && state != WEBP_DEMUX_DONE)
        throw EInvalidGraphic(TFailure::EndsEarly, {.Format = "WebP"});
    const std::uint8_t* stream = bytes.data();
    std::size_t streamSize = bytes.size();
    int width = 0, height = 0, left = 0, top = 0, frameWidth = 0, frameHeight = 0;
    if (demux && state == WEBP_DEMUX_DONE) {
        width = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
        height = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
        CheckBitmapSize(width, height);
        WebPIterator frame;
        if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
            throw EInvalidGraphic(TFailure::NoImage, {.Format = "WebP"});
        // The iterator only points into the file's bytes.
        stream = frame.fragment.bytes;
        streamSize = frame.fragment.size;
        left = frame.x_offset, top = frame.y_offset;
        frameWidth = frame.width, frameHeight = frame.height;
        WebPDemuxReleaseIterator(&frame);
    } else {
        // Some metadata editors write chunks the demuxer refuses, around a picture
        // that the plain decoder (and every browser) still shows: it is decoded
        // whole, its metadata left out.
        demux.reset();
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(stream, streamSize, &features) != VP8_STATUS_OK ||
            features.has_animation)
            Damaged("damaged container");
        width = frameWidth = features.width;
        height = frameHeight = features.height;
        CheckBitmapSize(width, height);
    }
    if (frameWidth <= 0 || frameHeight <= 0 || left < 0 || top < 0 || left + frameWidth > width ||
        top + frameHeight > height)
        Damaged("the first frame lies outside the canvas");

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) Damaged("library version mismatch");
    if (WebPGetFeatures(stream, streamSize, &config.input) != VP8_STATUS_OK)
        Damaged("the first frame's header cannot be read");
    if (config.input.width != frameWidth || config.input.height != frameHeight)
        Damaged("the first frame's size disagrees with its header");
    if (metadata && demux) *metadata = MetadataOf(demux.get());

    const bool alpha = config.input.has_alpha != 0;
    const bool whole = frameWidth == width && frameHeight == height;
    TBitmap picture = TBitmap::Unfilled(width, height, pf24bit);
    ExpectRows(height);
    config.output.is_external_memory = 1;
    if (whole && !alpha) {
        // Straight into the picture's rows.
        config.output.colorspace = MODE_BGR;
        config.output.u.RGBA.rgba = picture.Row(0);
        config.output.u.RGBA.stride = picture.RowStride();
        config.output.u.RGBA.size = std::size_t(picture.RowStride()) * std::size_t(height);
        DecodeFrame(stream, streamSize, config, frameHeight);
        ClearRowPadding(picture);
        RowsFinished(height - frameHeight);
        return picture;
    }
    const std::size_t frameStride = 4 * std::size_t(frameWidth);
    TPixelMemory frameRows(frameStride * std::size_t(frameHeight), false);
    config.output.colorspace = MODE_BGRA;
    config.output.u.RGBA.rgba = frameRows.Data();
    config.output.u.RGBA.stride = int(frameStride);
    config.output.u.RGBA.size = frameRows.Size();
    DecodeFrame(stream, streamSize, config, frameHeight);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = picture.Row(y);
        std::memset(out, BackgroundLevel, std::size_t(picture.RowStride()));
        if (y < top || y >= top + frameHeight) continue;
        const std::uint8_t* in = frameRows.Data() + frameStride * std::size_t(y - top);
        out += 3 * left;
        for (int x = 0; x < frameWidth; ++x, in += 4, out += 3) {
            out[0] = OverBackground(in[0], in[3]);
            out[1] = OverBackground(in[1], in[3]);
            out[2] = OverBackground(in[2], in[3]);
        }
    }
    ClearRowPadding(picture);
    RowsFinished(height - frameHeight);
    return picture;
}

namespace {

extern "C" int WebpWriteToBuffer(const std::uint8_t* data, std::size_t size,
                                 const WebPPicture* picture) {
    try {
        static_cast<TOutputBuffer*>(picture->custom_ptr)->Append(data, size);
        return 1;
    } catch (...) {
        return 0; // no exception may cross libwebp; it reports a bad write itself
    }
}

struct TEncodeProgress {
    int height = 0;
    int reported = 0;
};

// The encoder tells how far it is in per cent; the command counts rows.
extern "C" int WebpEncodeProgress(int percent, const WebPPicture* picture) {
    auto* progress = static_cast<TEncodeProgress*>(picture->user_data);
    const int due = int(std::int64_t(progress->height) * std::clamp(percent, 0, 100) / 100);
    if (due > progress->reported) {
        RowsFinished(due - progress->reported);
        progress->reported = due;
    }
    return StopRequested() ? 0 : 1;
}

struct TPictureFree {
    void operator()(WebPPicture* p) const { WebPPictureFree(p); }
};

// The bitstream wrapped with the metadata chunks.
TOutputBuffer WithChunks(const TOutputBuffer& stream, const TPictureMetadata& blocks) {
    const WebPData bitstream{stream.Bytes().data(), stream.Size()};
    std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxCreate(&bitstream, 0),
                                                           WebPMuxDelete);
    if (!mux) throw EOutOfResources(TFailure::NoMemoryToWrite, {.Format = "WebP"});
    const auto set = [&mux](const char* fourcc, const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty()) return;
        const WebPData chunk{bytes.data(), bytes.size()};
        if (WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) != WEBP_MUX_OK)
            throw EInvalidGraphic(TFailure::NotEncoded,
                                  {.Format = "WebP", .Detail = "a metadata chunk was refused"});
    };
    // The pixels written are colour: a grey profile would not fit them.
    if (blocks.Icc.size() > 20 && std::memcmp(blocks.Icc.data() + 16, "RGB ", 4) == 0)
        set("ICCP", blocks.Icc);
    set("EXIF", blocks.Exif);
    set("XMP ", blocks.Xmp);
    WebPData assembled{nullptr, 0};
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        throw EInvalidGraphic(TFailure::NotEncoded,
                              {.Format = "WebP", .Detail = "the container cannot be assembled"});
    TOutputBuffer out(assembled.size);
    out.Append(assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
    return out;
}

} // namespace

TOutputBuffer EncodeWebp(const TBitmap& picture, int quality, const TPictureMetadata* blocks) {
    TBitmap scratch;
    const TBitmap& source = As24Bit(picture, scratch);
    if (source.Width() > MaxWebpSide || source.Height() > MaxWebpSide)
        throw EInvalidGraphic(TFailure::NotEncoded,
                              {.Format = "WebP", .Detail = "a side is longer than 16383 pixels"});
    const bool lossless = quality >= 100;
    WebPConfig config;
    // The settings of the library's own one-call encoders: quality 70 is how hard the
    // lossless coder tries.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT,
                          lossless ? 70.0f : float(std::clamp(quality, 1, 100))))
        throw EInvalidGraphic(TFailure::NotEncoded,
                              {.Format = "WebP", .Detail = "library version mismatch"});
    config.lossless = lossless ? 1 : 0;

    WebPPicture input;
    if (!WebPPictureInit(&input))
        throw EInvalidGraphic(TFailure::NotEncoded,
                              {.Format = "WebP", .Detail = "library version mismatch"});
    std::unique_ptr<WebPPicture, TPictureFree> owner(&input);
    input.use_argb = lossless ? 1 : 0;
    input.width = source.Width();
    input.height = source.Height();
    ExpectRows(source.Height());
    if (!WebPPictureImportBGR(&input, source.Row(0), source.RowStride()))
        throw EOutOfResources(TFailure::NoMemoryToWrite, {.Format = "WebP"});
    // A photo at high quality takes a few bits a pixel.
    TOutputBuffer out(std::size_t(source.Width()) * std::size_t(source.Height()) + 65536);
    input.writer = WebpWriteToBuffer;
    input.custom_ptr = &out;
    TEncodeProgress progress{source.Height(), 0};
    input.progress_hook = WebpEncodeProgress;
    input.user_data = &progress;
    if (!WebPEncode(&config, &input)) {
        switch (input.error_code) {
        case VP8_ENC_ERROR_USER_ABORT:
            throw ECancelled();
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            throw EOutOfResources(TFailure::NoMemoryToWrite, {.Format = "WebP"});
        default:
            throw EInvalidGraphic(TFailure::NotEncoded,
                                  {.Format = "WebP", .Detail = "the encoder failed"});
        }
    }
    RowsFinished(source.Height() - progress.reported);
    if (blocks && (!blocks->Exif.empty() || !blocks->Xmp.empty() || !blocks->Icc.empty()))
        return WithChunks(out, *blocks);
    return out;
}

} // namespace tavrix::codecs
