// JPEG through libjpeg. libjpeg reports fatal errors through error_exit, which must
// not return; ours longjmps back. Throwing through libjpeg's C frames is not allowed,
// and a longjmp may not skip a C++ destructor, so every step that can fail runs in a
// small function whose frame holds only plain data, and all C++ objects (the bitmap,
// the row pointers) live in the caller and are made between those steps.
#include "Codecs.h"
#include "Orientation.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
// After jpeglib.h: the codes it lists depend on the configuration jpeglib.h reads.
#include <jerror.h>

namespace tavrix::codecs {

namespace {

// Real progressive files have about ten scans. Every scan walks the whole picture,
// so a crafted file of tiny scans costs time in proportion to their number; a
// hundred leaves real files ten times the room they use.
constexpr long MaxScans = 100;

// Besides the picture itself, libjpeg holds the whole picture's coefficients for a
// progressive file (two bytes a coefficient, 64 a block, every block of every
// component); its row buffers, tables and saved markers fit well within this.
constexpr long MemoryMargin = 16L << 20;

struct TErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX]; // libjpeg's reason, for a failure it found
    TFailure failure;
    bool stopped; // the user asked the command to stop
};

[[noreturn]] void Stop(j_common_ptr info, TFailure failure) {
    auto* err = reinterpret_cast<TErrorManager*>(info->err);
    err->failure = failure;
    std::longjmp(err->jump, 1);
}

extern "C" void JpegExitOnError(j_common_ptr info) {
    const int code = info->err->msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
        Stop(info, TFailure::MemoryClaim);
    auto* err = reinterpret_cast<TErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg carries on over damaged or missing entropy data, filling what it could
// not decode with grey; a user could then save that over the original without
// noticing. So every warning about the data itself ends the decode. Warnings about
// harmless oddities (stray bytes between complete segments, an unknown JFIF
// revision or Adobe transform, odd scan parameters of a sequential file) do not.
extern "C" void JpegEmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return; // trace messages
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
        Stop(info, TFailure::EndsEarly);
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION: {
        auto* err = reinterpret_cast<TErrorManager*>(info->err);
        (*info->err->format_message)(info, err->message);
        std::longjmp(err->jump, 1);
    }
    default:
        ++info->err->num_warnings;
    }
}

// Called by libjpeg between pieces of its work, also while it reads the scans of a
// progressive file before the first row comes out.
extern "C" void JpegWatchScans(j_common_ptr info) {
    if (StopRequested()) {
        reinterpret_cast<TErrorManager*>(info->err)->stopped = true;
        Stop(info, TFailure::Damaged);
    }
    if (info->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(info);
        if (d->input_scan_number > MaxScans) Stop(info, TFailure::TooManyScans);
    }
}

// What a real file of this picture size may make libjpeg hold.
long MemoryLimit(const jpeg_decompress_struct& info) {
    long blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        // Coefficient arrays are padded to whole MCUs.
        const long across = (long(comp.width_in_blocks) + comp.h_samp_factor - 1) /
                            comp.h_samp_factor * comp.h_samp_factor;
        const long down = (long(comp.height_in_blocks) + comp.v_samp_factor - 1) /
                          comp.v_samp_factor * comp.v_samp_factor;
        blocks += across * down;
    }
    return blocks * long(DCTSIZE2 * sizeof(JCOEF)) + MemoryMargin;
}

void InstallErrors(TErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegExitOnError;
    err.pub.emit_message = JpegEmitMessage;
    err.message[0] = 0;
    err.failure = TFailure::Damaged;
    err.stopped = false;
}

struct TDecoder {
    jpeg_decompress_struct info;
    TErrorManager err;
    jpeg_progress_mgr progress;
    TDecoder() {
        std::memset(&info, 0, sizeof info);
        std::memset(&progress, 0, sizeof progress);
        InstallErrors(err);
        info.err = &err.pub;
    }
    ~TDecoder() { jpeg_destroy_decompress(&info); }
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;
};

bool ReadHeader(TDecoder& d, const std::uint8_t* data, std::size_t size, bool metadata) {
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.info);
    d.progress.progress_monitor = JpegWatchScans;
    d.info.progress = &d.progress;
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    // APP1 holds the EXIF block with the orientation tag, and XMP; APP2 the colour
    // profile, APP13 the IPTC records.
    if (metadata || OrientationRule() == TOrientationRule::Upright)
        jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    if (metadata) {
        jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_save_markers(&d.info, JPEG_APP0 + 13, 0xFFFF);
    }
    jpeg_read_header(&d.info, TRUE);
    switch (d.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d.info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.info.out_color_space = JCS_CMYK;
        break;
    default:
        d.info.out_color_space = JCS_EXT_BGR;
        break;
    }
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

// rows: the bitmap's rows top first; cmyk: a scratch row of 4 * width bytes for files
// in printing colours, converted into the bitmap's blue-green-red row after reading.
bool ReadPixels(TDecoder& d, std::uint8_t** rows, std::uint8_t* cmyk) {
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.info);
    const JDIMENSION height = d.info.output_height, width = d.info.output_width;
    // Adobe's writers store the four inks inverted, others plainly.
    const bool inverted = d.info.saw_Adobe_marker;
    while (d.info.output_scanline < height) {
        const JDIMENSION before = d.info.output_scanline;
        if (cmyk) {
            JSAMPROW row = cmyk;
            const JDIMENSION y = d.info.output_scanline;
            jpeg_read_scanlines(&d.info, &row, 1);
            std::uint8_t* out = rows[y];
            for (JDIMENSION x = 0; x < width; ++x, out += 3) {
                unsigned c = cmyk[4 * x], m = cmyk[4 * x + 1], yl = cmyk[4 * x + 2],
                         k = cmyk[4 * x + 3];
                if (!inverted) c = 255 - c, m = 255 - m, yl = 255 - yl, k = 255 - k;
                out[0] = std::uint8_t((yl * k + 127) / 255);
                out[1] = std::uint8_t((m * k + 127) / 255);
                out[2] = std::uint8_t((c * k + 127) / 255);
            }
        } else {
            jpeg_read_scanlines(&d.info, rows + d.info.output_scanline,
                                height - d.info.output_scanline);
        }
        RowsFinished(d.info.output_scanline - before);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

[[noreturn]] void Fail(const TErrorManager& err) {
    if (err.stopped) throw ECancelled();
    throw EInvalidGraphic(err.failure, {.Format = "JPEG", .Detail = err.message});
}

// libjpeg's own memory destination starts at 4 KiB and doubles into fresh heap
// blocks, copying every time; ours writes into one pooled buffer.
struct TDestination {
    jpeg_destination_mgr pub;
    TOutputBuffer* out;
};

extern "C" void JpegStartOutput(j_compress_ptr info) {
    auto* d = reinterpret_cast<TDestination*>(info->dest);
    d->pub.next_output_byte = d->out->End();
    d->pub.free_in_buffer = d->out->Room();
}

extern "C" boolean JpegOutputFull(j_compress_ptr info) {
    auto* d = reinterpret_cast<TDestination*>(info->dest);
    d->out->Commit(d->out->Room());
    bool grown = true;
    try {
        d->out->Reserve(d->out->Size());
    } catch (...) {
        grown = false; // no exception may cross libjpeg; report it its own way
    }
    if (!grown) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    JpegStartOutput(info);
    return TRUE;
}

extern "C" void JpegEndOutput(j_compress_ptr info) {
    auto* d = reinterpret_cast<TDestination*>(info->dest);
    d->out->Commit(d->out->Room() - d->pub.free_in_buffer);
}

struct TEncoder {
    jpeg_compress_struct info;
    TErrorManager err;
    TDestination destination;
    explicit TEncoder(TOutputBuffer& out) {
        std::memset(&info, 0, sizeof info);
        std::memset(&destination, 0, sizeof destination);
        InstallErrors(err);
        info.err = &err.pub;
        destination.pub.init_destination = JpegStartOutput;
        destination.pub.empty_output_buffer = JpegOutputFull;
        destination.pub.term_destination = JpegEndOutput;
        destination.out = &out;
    }
    ~TEncoder() { jpeg_destroy_compress(&info); }
    TEncoder(const TEncoder&) = delete;
    TEncoder& operator=(const TEncoder&) = delete;
};

bool Compress(TEncoder& e, int width, int height, std::uint8_t* const* rows, int quality,
              const TJpegSource& layout, const TJpegSegment* segments, std::size_t segmentCount) {
    if (setjmp(e.err.jump)) return false;
    jpeg_create_compress(&e.info);
    e.info.dest = &e.destination.pub;
    e.info.image_width = JDIMENSION(width);
    e.info.image_height = JDIMENSION(height);
    e.info.input_components = 3;
    e.info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    e.info.comp_info[0].h_samp_factor = std::clamp(layout.SamplingX, 1, 4);
    e.info.comp_info[0].v_samp_factor = std::clamp(layout.SamplingY, 1, 4);
    if (layout.Progressive) jpeg_simple_progression(&e.info);
    jpeg_start_compress(&e.info, TRUE);
    for (std::size_t i = 0; i < segmentCount; ++i)
        jpeg_write_marker(&e.info, segments[i].Marker, segments[i].Data.data(),
                          unsigned(segments[i].Data.size()));
    // libjpeg takes as many rows as it is given in one call; a few at a time leave
    // room to report progress and to stop.
    constexpr JDIMENSION Band = 16;
    while (e.info.next_scanline < e.info.image_height) {
        if (StopRequested()) {
            e.err.stopped = true;
            return false;
        }
        const JDIMENSION before = e.info.next_scanline;
        jpeg_write_scanlines(&e.info, const_cast<JSAMPARRAY>(rows + before),
                             std::min(Band, e.info.image_height - before));
        RowsFinished(e.info.next_scanline - before);
    }
    jpeg_finish_compress(&e.info);
    return true;
}

// libjpeg's own tables at every quality, luma then chroma, in natural order.
using TQualityTables = std::array<std::array<std::uint16_t, 2 * DCTSIZE2>, 101>;

bool MakeQualityTables(TEncoder& e, TQualityTables& tables) {
    if (setjmp(e.err.jump)) return false;
    jpeg_create_compress(&e.info);
    e.info.in_color_space = JCS_RGB;
    e.info.input_components = 3;
    jpeg_set_defaults(&e.info);
    for (int q = 1; q <= 100; ++q) {
        jpeg_set_quality(&e.info, q, TRUE);
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < DCTSIZE2; ++i)
                tables[std::size_t(q)][std::size_t(t * DCTSIZE2 + i)] =
                    e.info.quant_tbl_ptrs[t]->quantval[i];
    }
    return true;
}

const TQualityTables& QualityTables() {
    static const TQualityTables tables = [] {
        TQualityTables made{};
        TOutputBuffer unused(0);
        TEncoder e(unused);
        if (!MakeQualityTables(e, made)) throw EInvalidGraphic(TFailure::NotEncoded, {});
        return made;
    }();
    return tables;
}

TJpegSource SourceOf(const jpeg_decompress_struct& info) {
    TJpegSource source;
    source.Progressive = info.progressive_mode;
    source.Grey = info.num_components == 1;
    const jpeg_component_info& luma = info.comp_info[0];
    if (source.Grey) {
        source.SamplingX = source.SamplingY = 1;
    } else {
        // Chroma is sampled once per luma block group; the rare file whose chroma
        // components sample more than once keeps only the ratio.
        const jpeg_component_info& chroma = info.comp_info[1];
        source.SamplingX = std::max(1, luma.h_samp_factor / std::max(1, chroma.h_samp_factor));
        source.SamplingY = std::max(1, luma.v_samp_factor / std::max(1, chroma.v_samp_factor));
    }
    std::array<std::uint16_t, DCTSIZE2> tables[2]{};
    bool hasTable[2] = {false, false};
    for (int t = 0; t < 2 && t < info.num_components; ++t) {
        // The header's table number is a byte of the file, checked by libjpeg only once
        // the decoding starts.
        const int number = info.comp_info[t].quant_tbl_no;
        if (number < 0 || number >= NUM_QUANT_TBLS) continue;
        const JQUANT_TBL* table = info.quant_tbl_ptrs[number];
        if (!table) continue;
        std::copy(table->quantval, table->quantval + DCTSIZE2, tables[t].begin());
        hasTable[t] = true;
    }
    if (hasTable[0])
        source.Quality =
            EstimateJpegQuality(tables[0].data(), hasTable[1] ? tables[1].data() : nullptr);
    return source;
}

} // namespace

int EstimateJpegQuality(const std::uint16_t* luma, const std::uint16_t* chroma) {
    const TQualityTables& tables = QualityTables();
    int best = 100;
    long bestDistance = -1;
    // From the top, so that among qualities whose tables coincide (the lowest ones,
    // where every value is at libjpeg's ceiling) the estimate claims the most.
    for (int q = 100; q >= 1; --q) {
        const auto& reference = tables[std::size_t(q)];
        long distance = 0;
        for (int i = 0; i < DCTSIZE2; ++i) {
            distance += std::labs(long(luma[i]) - reference[std::size_t(i)]);
            if (chroma)
                distance += std::labs(long(chroma[i]) - reference[std::size_t(DCTSIZE2 + i)]);
        }
        if (bestDistance < 0 || distance < bestDistance) best = q, bestDistance = distance;
    }
    return best;
}

TJpegSource ReadJpegSource(std::span<const std::uint8_t> bytes) {
    TDecoder d;
    if (!ReadHeader(d, bytes.data(), bytes.size(), false)) Fail(d.err);
    return SourceOf(d.info);
}

TBitmap DecodeJpeg(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata) {
    TDecoder d;
    if (!ReadHeader(d, bytes.data(), bytes.size(), metadata != nullptr)) Fail(d.err);
    CheckBitmapSize(d.info.output_width, d.info.output_height);
    d.info.mem->max_memory_to_use = MemoryLimit(d.info);
    // The saved markers live until the decompression finishes.
    TJpegMetadataReader blocks;
    for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next)
        blocks.Segment(m->marker, {m->data, m->data_length});
    TPictureMetadata kept = blocks.Finish();
    kept.Jpeg = SourceOf(d.info);
    if (d.info.saw_JFIF_marker && d.info.X_density > 0) {
        if (d.info.density_unit == 1) kept.JfifDotsPerInch = d.info.X_density;
        if (d.info.density_unit == 2) kept.JfifDotsPerInch = d.info.X_density * 2.54;
    }
    const int stored = ExifOrientation(kept.Exif);
    const int orientation = OrientationRule() == TOrientationRule::Upright ? stored : 1;
    kept.Orientation = stored == orientation ? 1 : stored;
    const bool grey = d.info.out_color_space == JCS_GRAYSCALE;
    TBitmap picture = TBitmap::Unfilled(int(d.info.output_width), int(d.info.output_height),
                                        grey ? pf8bit : pf24bit);
    if (grey) picture.SetPalette(GreyPalette());
    std::vector<std::uint8_t*> rows(std::size_t(picture.Height()));
    for (int y = 0; y < picture.Height(); ++y)
        rows[std::size_t(y)] = picture.Row(y);
    std::vector<std::uint8_t> cmyk;
    if (d.info.out_color_space == JCS_CMYK) cmyk.resize(std::size_t(picture.Width()) * 4);
    ExpectRows(picture.Height());
    if (!ReadPixels(d, rows.data(), cmyk.empty() ? nullptr : cmyk.data())) Fail(d.err);
    ClearRowPadding(picture);
    if (metadata) *metadata = std::move(kept);
    if (orientation != 1) return Oriented(picture, orientation);
    return picture;
}

TFirstLook DecodeJpegFirstLook(std::span<const std::uint8_t> bytes) {
    TDecoder d;
    if (!ReadHeader(d, bytes.data(), bytes.size(), false)) Fail(d.err);
    // A progressive file holds all its coefficients while it decodes; a second
    // decode beside the full one would double that. CMYK is rare enough to wait for.
    if (d.info.progressive_mode || d.info.out_color_space == JCS_CMYK) return {};
    CheckBitmapSize(d.info.image_width, d.info.image_height);
    d.info.mem->max_memory_to_use = MemoryLimit(d.info);
    TJpegMetadataReader blocks;
    for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next)
        blocks.Segment(m->marker, {m->data, m->data_length});
    const int orientation =
        OrientationRule() == TOrientationRule::Upright ? ExifOrientation(blocks.Finish().Exif) : 1;
    // libjpeg's DCT scaling: each 8 x 8 block gives one pixel from its lowest
    // coefficients, with no inverse transform to speak of.
    d.info.scale_num = 1;
    d.info.scale_denom = 8;
    d.info.dct_method = JDCT_IFAST;
    d.info.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&d.info);
    const bool grey = d.info.out_color_space == JCS_GRAYSCALE;
    TBitmap small = TBitmap::Unfilled(int(d.info.output_width), int(d.info.output_height),
                                      grey ? pf8bit : pf24bit);
    if (grey) small.SetPalette(GreyPalette());
    std::vector<std::uint8_t*> rows(std::size_t(small.Height()));
    for (int y = 0; y < small.Height(); ++y)
        rows[std::size_t(y)] = small.Row(y);
    if (!ReadPixels(d, rows.data(), nullptr)) Fail(d.err);
    ClearRowPadding(small);
    const bool across = orientation >= 5; // the turns by a quarter swap the sides
    TFirstLook look;
    look.Width = int(across ? d.info.image_height : d.info.image_width);
    look.Height = int(across ? d.info.image_width : d.info.image_height);
    look.Picture = orientation != 1 ? Oriented(small, orientation) : std::move(small);
    return look;
}

TOutputBuffer EncodeJpeg(const TBitmap& picture, int quality, const TPictureMetadata* blocks,
                         const TJpegSource& layout) {
    TBitmap scratch;
    const TBitmap& source = As24Bit(picture, scratch);
    std::vector<std::uint8_t*> rows(std::size_t(source.Height()));
    for (int y = 0; y < source.Height(); ++y)
        rows[std::size_t(y)] = const_cast<std::uint8_t*>(source.Row(y));
    // At the highest quality a photo takes about as many bytes as its pixels do.
    TOutputBuffer out(std::size_t(source.RowStride()) * std::size_t(source.Height()) + 65536);
    TEncoder e(out);
    const std::vector<TJpegSegment> segments =
        blocks ? JpegSegments(*blocks) : std::vector<TJpegSegment>{};
    ExpectRows(source.Height());
    if (!Compress(e, source.Width(), source.Height(), rows.data(), std::clamp(quality, 1, 100),
                  layout, segments.data(), segments.size())) {
        if (e.err.stopped) throw ECancelled();
        throw EInvalidGraphic(TFailure::NotEncoded, {.Format = "JPEG", .Detail = e.err.message});
    }
    return out;
}

} // namespace tavrix::codecs
