// PNG through libpng. As with libpng's own examples, errors longjmp back to a setjmp;
// every step that can fail runs in a function whose frame holds only plain data, and
// the bitmap and row buffers are made by the caller between those steps.
//
// What the reader delivers: palette files pf8bit with their palette, grey files
// pf8bit with 256 greys, colour files pf24bit; 16-bit samples are scaled to 8 bits.
// Transparency is laid over white (see Codecs.h): in a palette or grey file the
// transparent palette entries themselves become white or the mixed colour, so such
// a picture keeps its palette form.
#include "Codecs.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <string>
#include <string_view>
#include <zlib.h>

namespace tavrix::codecs {

namespace {

struct TErrorState {
    char message[256] = ""; // libpng's reason, for a failure it found
    TFailure failure = TFailure::Damaged;
    bool stopped = false; // the user asked the command to stop
};

// Ends the work at hand with a failure of our own table.
[[noreturn]] void Stop(png_structp png, TFailure failure) {
    static_cast<TErrorState*>(png_get_error_ptr(png))->failure = failure;
    png_error(png, "");
}

extern "C" void PngOnError(png_structp png, png_const_charp text) {
    auto* state = static_cast<TErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text);
    png_longjmp(png, 1);
}

extern "C" void PngOnWarning(png_structp, png_const_charp) {}

// After every row read or written: the command's progress, and its stop.
extern "C" void PngRowDone(png_structp png, png_uint_32, int) {
    RowsFinished(1);
    if (!StopRequested()) return;
    static_cast<TErrorState*>(png_get_error_ptr(png))->stopped = true;
    png_error(png, "stopped");
}

struct TMemoryInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

extern "C" void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<TMemoryInput*>(png_get_io_ptr(png));
    if (count > in->size - in->at) Stop(png, TFailure::EndsEarly);
    std::memcpy(out, in->data + in->at, count);
    in->at += count;
}

enum class TLayout { Palette, Grey, GreyAlpha, Colour, ColourAlpha };

struct TReader {
    TErrorState err;
    TMemoryInput input;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
    TLayout layout = TLayout::Colour;
    int passes = 1;
    TReader(const std::uint8_t* data, std::size_t size) : input{data, size} {}
    ~TReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;
};

// Reads the header chunks and sets the transforms; fills the plain fields of r and
// the colour table entries in table (count in tableSize).
bool ReadHeader(TReader& r, png_color* table, int* tableSize, png_byte* alphas, int* alphaCount,
                int* transparentGrey) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_user_limits(r.png, MaxBitmapSide, MaxBitmapSide);
    // The profile is inflated here, under our own cap; libpng would also refuse the
    // nameless ones some writers make.
    static const png_byte Iccp[] = {'i', 'C', 'C', 'P', 0};
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_ALWAYS, Iccp, 1);
    png_set_read_fn(r.png, &r.input, PngReadFromMemory);
    png_read_info(r.png, r.info);
    int depth, colourType;
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &depth, &colourType, nullptr, nullptr,
                 nullptr);
    const bool hasTrns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    if (depth == 16) png_set_scale_16(r.png);
    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE: {
        r.layout = TLayout::Palette;
        png_set_packing(r.png);
        png_colorp colours = nullptr;
        int count = 0;
        if (!png_get_PLTE(r.png, r.info, &colours, &count)) png_error(r.png, "no palette");
        std::memcpy(table, colours, sizeof(png_color) * std::size_t(count));
        *tableSize = count;
        if (hasTrns) {
            png_bytep a = nullptr;
            int n = 0;
            png_get_tRNS(r.png, r.info, &a, &n, nullptr);
            if (n > 256) n = 256;
            std::memcpy(alphas, a, std::size_t(n));
            *alphaCount = n;
        }
        break;
    }
    case PNG_COLOR_TYPE_GRAY:
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
        if (hasTrns && depth <= 8) {
            // Scaling 1, 2 and 4 bits up to 8 keeps distinct levels distinct, so the
            // one transparent level is one palette entry.
            png_color_16p grey = nullptr;
            png_get_tRNS(r.png, r.info, nullptr, nullptr, &grey);
            const int top = (1 << depth) - 1;
            *transparentGrey = int(grey->gray) <= top ? int(grey->gray) * 255 / top : -1;
            r.layout = TLayout::Grey;
        } else if (hasTrns) {
            png_set_tRNS_to_alpha(r.png);
            r.layout = TLayout::GreyAlpha;
        } else {
            r.layout = TLayout::Grey;
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        r.layout = TLayout::GreyAlpha;
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_bgr(r.png);
        if (hasTrns) {
            png_set_tRNS_to_alpha(r.png);
            r.layout = TLayout::ColourAlpha;
        } else {
            r.layout = TLayout::Colour;
        }
        break;
    default:
        png_set_bgr(r.png);
        r.layout = TLayout::ColourAlpha;
        break;
    }
    r.passes = png_set_interlace_handling(r.png);
    png_set_read_status_fn(r.png, PngRowDone);
    png_read_update_info(r.png, r.info);
    return true;
}

// rows: where row y of the decoded data goes, for every y (all in one buffer when
// the file is interlaced, since every pass revisits every row).
bool ReadRows(TReader& r, std::uint8_t** rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    return true;
}

// Non-interlaced files with alpha go a row at a time through one scratch row.
bool ReadRow(TReader& r, std::uint8_t* row) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_row(r.png, row, nullptr);
    return true;
}

constexpr const char* XmpKeyword = "XML:com.adobe.xmp";

std::string Latin1ToUtf8(const char* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// "Raw profile type exif" and its kin: how older writers (and exiv2) keep EXIF, XMP
// and IPTC in a PNG, as a text of a name line, a length line and hex digits.
std::vector<std::uint8_t> RawProfile(std::string_view text) {
    std::size_t at = text.find('\n', text.find_first_not_of('\n'));
    if (at == std::string_view::npos) return {};
    const std::size_t lengthEnd = text.find('\n', text.find_first_not_of(" \n", at));
    if (lengthEnd == std::string_view::npos) return {};
    std::size_t length = 0;
    for (char c : text.substr(at, lengthEnd - at))
        if (c >= '0' && c <= '9')
            length = std::min<std::size_t>(length * 10 + std::size_t(c - '0'), MaxTextTotal);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::min(length, text.size() / 2));
    int high = -1;
    for (char c : text.substr(lengthEnd)) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(std::uint8_t(high << 4 | digit));
            high = -1;
        }
    }
    if (bytes.size() != length) return {};
    return bytes;
}

std::string RawProfileText(const char* name, const std::vector<std::uint8_t>& bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2 + bytes.size() / 36 + 32);
    text.append("\n").append(name).append("\n").append(std::to_string(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 36 == 0) text += '\n';
        text += Hex[bytes[i] >> 4];
        text += Hex[bytes[i] & 15];
    }
    text += '\n';
    return text;
}

// Keeps what a raw profile holds in the block it belongs to.
void TakeRawProfile(std::string_view keyword, std::string_view text, TPictureMetadata& m) {
    std::vector<std::uint8_t> bytes = RawProfile(text);
    constexpr std::string_view ExifHeader("Exif\0\0", 6);
    if ((keyword == "exif" || keyword == "APP1") && m.Exif.empty()) {
        if (bytes.size() >= 6 && std::memcmp(bytes.data(), ExifHeader.data(), 6) == 0)
            bytes.erase(bytes.begin(), bytes.begin() + 6);
        m.Exif = std::move(bytes);
    } else if (keyword == "xmp" && m.Xmp.empty()) {
        m.Xmp = std::move(bytes);
    } else if (keyword == "iptc" && m.Iptc.empty()) {
        m.Iptc = bytes.size() >= 4 && std::memcmp(bytes.data(), "8BIM", 4) == 0
                     ? IptcOfPhotoshopResources(bytes)
                     : std::move(bytes);
    }
}

// An iCCP chunk's profile: a name of up to 79 bytes, its end, the method (0, deflate)
// and the deflated profile. Empty when damaged or when it inflates past the cap.
std::vector<std::uint8_t> InflatedProfile(std::span<const std::uint8_t> chunk) {
    const auto nameEnd = std::find(chunk.begin(), chunk.end(), 0);
    if (nameEnd == chunk.end() || nameEnd - chunk.begin() > 79 || chunk.end() - nameEnd < 2 ||
        nameEnd[1] != 0)
        return {};
    const std::span<const std::uint8_t> deflated(nameEnd + 2, chunk.end());
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    std::vector<std::uint8_t> out(
        std::min<std::size_t>(MaxIccProfile + 1, deflated.size() * 4 + 1024));
    z.next_in = const_cast<Bytef*>(deflated.data());
    z.avail_in = uInt(deflated.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.total_out == out.size()) {
            if (out.size() > MaxIccProfile) break;
            out.resize(std::min(out.size() * 2, MaxIccProfile + 1));
        }
        z.next_out = out.data() + z.total_out;
        z.avail_out = uInt(out.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
    }
    const std::size_t size = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || size > MaxIccProfile) return {};
    out.resize(size);
    return out;
}

// The blocks libpng has met before the pixels. libpng inflates zTXt no further than
// its chunk limit, and drops a chunk that fails its checks.
TPictureMetadata MetadataOf(png_structp png, png_infop info) {
    TPictureMetadata m;
    png_bytep exif = nullptr;
    png_uint_32 exifSize = 0;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif && exifSize <= MaxSegmentBlock)
        m.Exif.assign(exif, exif + exifSize);
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < chunkCount && m.Icc.empty(); ++i)
        if (std::memcmp(chunks[i].name, "iCCP", 4) == 0)
            m.Icc = InflatedProfile({chunks[i].data, chunks[i].size});
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        const bool international = t.compression == PNG_ITXT_COMPRESSION_NONE ||
                                   t.compression == PNG_ITXT_COMPRESSION_zTXt;
        const std::size_t length = international ? t.itxt_length : t.text_length;
        total += length;
        if (!t.key || !t.text || total > MaxTextTotal) break;
        if (std::strcmp(t.key, XmpKeyword) == 0) {
            if (m.Xmp.empty()) m.Xmp.assign(t.text, t.text + length);
        } else if (std::strncmp(t.key, "Raw profile type ", 17) == 0) {
            // Kept as their blocks, never as text: a copy left as it was would carry
            // the unedited photo's orientation and thumbnail along.
            TakeRawProfile(t.key + 17, std::string_view(t.text, length), m);
        } else {
            m.Text.push_back({t.key, international ? std::string(t.text, length)
                                                   : Latin1ToUtf8(t.text, length)});
        }
    }
    DropDamagedBlocks(m);
    // PNG pictures open as stored, so the tag stays what the pixels need.
    m.Orientation = ExifOrientation(m.Exif);
    return m;
}

[[noreturn]] void Fail(const TErrorState& err) {
    if (err.stopped) throw ECancelled();
    throw EInvalidGraphic(err.failure, {.Format = "PNG", .Detail = err.message});
}

void FlattenRow(TLayout layout, const std::uint8_t* in, std::uint8_t* out, int width) {
    if (layout == TLayout::GreyAlpha) {
        for (int x = 0; x < width; ++x)
            out[x] = OverBackground(in[2 * x], in[2 * x + 1]);
    } else {
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = OverBackground(in[0], in[3]);
            out[1] = OverBackground(in[1], in[3]);
            out[2] = OverBackground(in[2], in[3]);
        }
    }
}

struct TWriter {
    TErrorState err;
    TOutputBuffer* out;
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit TWriter(TOutputBuffer* target) : out(target) {}
    ~TWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;
};

extern "C" void PngWriteToMemory(png_structp png, png_bytep data, png_size_t count) {
    auto* w = static_cast<TWriter*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        w->out->Append(data, count);
    } catch (...) {
        grown = false; // no exception may cross libpng; report it its own way
    }
    if (!grown) Stop(png, TFailure::NoMemoryToWrite);
}

extern "C" void PngFlushNothing(png_structp) {}

bool Compress(TWriter& w, int width, int height, int depth, int colourType, const png_color* table,
              int tableSize, std::uint8_t* const* rows, bool bgr, const TPictureMetadata* blocks,
              png_text* texts, int textCount) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    // A profile or text libpng finds fault with is left out, not the picture.
    png_set_benign_errors(w.png, 1);
    png_set_write_fn(w.png, &w, PngWriteToMemory, PngFlushNothing);
    png_set_write_status_fn(w.png, PngRowDone);
    png_set_IHDR(w.png, w.info, png_uint_32(width), png_uint_32(height), depth, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (tableSize) png_set_PLTE(w.png, w.info, table, tableSize);
    if (blocks && !blocks->Exif.empty())
        png_set_eXIf_1(w.png, w.info, png_uint_32(blocks->Exif.size()),
                       const_cast<png_bytep>(blocks->Exif.data()));
    // The pixels written are colour (or palette): a grey profile would not fit them.
    if (blocks && blocks->Icc.size() > 20 && std::memcmp(blocks->Icc.data() + 16, "RGB ", 4) == 0)
        png_set_iCCP(w.png, w.info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, blocks->Icc.data(),
                     png_uint_32(blocks->Icc.size()));
    if (textCount) png_set_text(w.png, w.info, texts, textCount);
    if (colourType == PNG_COLOR_TYPE_RGB) {
        // Every row filtered by the row above and compressed as runs: on photos three to
        // four times quicker than adaptive filters at the default level, and a file no
        // larger than unfiltered rows at that level; the runs still take the flat
        // areas of drawings and screenshots.
        png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_strategy(w.png, Z_RLE);
    }
    // Fewer, larger IDAT chunks: fewer trips through the write callback.
    png_set_compression_buffer_size(w.png, 256 * 1024);
    png_write_info(w.png, w.info);
    if (bgr) png_set_bgr(w.png);
    png_write_image(w.png, const_cast<png_bytepp>(rows));
    png_write_end(w.png, nullptr);
    return true;
}

} // namespace

TBitmap DecodePng(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        throw EInvalidGraphic(TFailure::NotOfFormat,
                              {.Format = "PNG", .Detail = "wrong signature"});
    TReader r(bytes.data(), bytes.size());
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.err, PngOnError, PngOnWarning);
    if (r.png) r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info) throw EOutOfResources(TFailure::NoMemoryToRead, {.Format = "PNG"});

    png_color table[256];
    png_byte alphas[256];
    int tableSize = 0, alphaCount = 0, transparentGrey = -1;
    if (!ReadHeader(r, table, &tableSize, alphas, &alphaCount, &transparentGrey)) Fail(r.err);
    CheckBitmapSize(r.width, r.height);
    if (metadata) *metadata = MetadataOf(r.png, r.info);

    const int width = int(r.width), height = int(r.height);
    // An interlaced file passes over its rows several times.
    ExpectRows(std::int64_t(height) * r.passes);
    const bool colour = r.layout == TLayout::Colour || r.layout == TLayout::ColourAlpha;
    TBitmap picture = TBitmap::Unfilled(width, height, colour ? pf24bit : pf8bit);
    if (r.layout == TLayout::Palette) {
        TPalette palette(static_cast<std::size_t>(tableSize));
        for (int i = 0; i < tableSize; ++i) {
            palette[std::size_t(i)] = {table[i].red, table[i].green, table[i].blue};
            if (i < alphaCount)
                palette[std::size_t(i)] = OverBackground(palette[std::size_t(i)], alphas[i]);
        }
        picture.SetPalette(std::move(palette));
    } else if (!colour) {
        TPalette palette = GreyPalette();
        if (transparentGrey >= 0) palette[std::size_t(transparentGrey)] = {255, 255, 255};
        picture.SetPalette(std::move(palette));
    }

    const bool alpha = r.layout == TLayout::GreyAlpha || r.layout == TLayout::ColourAlpha;
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(height));
    if (!alpha) {
        for (int y = 0; y < height; ++y)
            rows[std::size_t(y)] = picture.Row(y);
        if (!ReadRows(r, rows.data())) Fail(r.err);
    } else {
        const std::size_t channels = r.layout == TLayout::GreyAlpha ? 2 : 4;
        const std::size_t rowBytes = channels * std::size_t(width);
        if (r.passes == 1) {
            std::vector<std::uint8_t> scratch(rowBytes);
            for (int y = 0; y < height; ++y) {
                if (!ReadRow(r, scratch.data())) Fail(r.err);
                FlattenRow(r.layout, scratch.data(), picture.Row(y), width);
            }
        } else {
            TPixelMemory whole(rowBytes * std::size_t(height), false);
            for (int y = 0; y < height; ++y)
                rows[std::size_t(y)] = whole.Data() + rowBytes * std::size_t(y);
            if (!ReadRows(r, rows.data())) Fail(r.err);
            for (int y = 0; y < height; ++y)
                FlattenRow(r.layout, rows[std::size_t(y)], picture.Row(y), width);
        }
    }
    ClearRowPadding(picture);
    if (r.layout == TLayout::Palette && MaxIndexUsed(picture) >= tableSize)
        throw EInvalidGraphic(TFailure::MissingColour, {.Format = "PNG"});
    return picture;
}

TOutputBuffer EncodePng(const TBitmap& picture, const TPictureMetadata* blocks) {
    const TPixelFormat format = picture.PixelFormat();
    TBitmap scratch;
    const TBitmap* source = &picture;
    int depth = 8, colourType = PNG_COLOR_TYPE_RGB, tableSize = 0;
    png_color table[256];
    if (IsPaletteFormat(format)) {
        // Our 1- and 4-bit rows are packed exactly as PNG packs them.
        depth = BitsPerPixel(format);
        colourType = PNG_COLOR_TYPE_PALETTE;
        const TPalette palette = PaletteToWrite(picture);
        tableSize = int(palette.size());
        for (int i = 0; i < tableSize; ++i)
            table[i] = {palette[std::size_t(i)].Red, palette[std::size_t(i)].Green,
                        palette[std::size_t(i)].Blue};
    } else {
        source = &As24Bit(picture, scratch);
    }
    std::vector<std::uint8_t*> rows(std::size_t(source->Height()));
    for (int y = 0; y < source->Height(); ++y)
        rows[std::size_t(y)] = const_cast<std::uint8_t*>(source->Row(y));

    // Deflate's worst case is a little above the filtered rows themselves.
    TOutputBuffer out(std::size_t(source->Height()) * (std::size_t(source->RowStride()) + 1) +
                      65536);
    TWriter w(&out);
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.err, PngOnError, PngOnWarning);
    if (w.png) w.info = png_create_info_struct(w.png);
    if (!w.png || !w.info) throw EOutOfResources(TFailure::NoMemoryToWrite, {.Format = "PNG"});
    // libpng reads the texts when it writes the header; they point into blocks.
    std::vector<png_text> texts;
    const auto addText = [&texts](const std::string& key, const std::string& text, bool xmp) {
        png_text t{};
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        t.compression = xmp || !ascii        ? PNG_ITXT_COMPRESSION_NONE
                        : text.size() > 1024 ? PNG_TEXT_COMPRESSION_zTXt
                                             : PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<png_charp>(key.c_str());
        t.text = const_cast<png_charp>(text.c_str());
        if (t.compression == PNG_ITXT_COMPRESSION_NONE)
            t.itxt_length = text.size();
        else
            t.text_length = text.size();
        texts.push_back(t);
    };
    const std::string xmpKey = XmpKeyword, iptcKey = "Raw profile type iptc";
    std::string xmp, iptc;
    if (blocks) {
        xmp.assign(blocks->Xmp.begin(), blocks->Xmp.end());
        if (!xmp.empty()) addText(xmpKey, xmp, true);
        // PNG has no chunk of its own for IPTC; this is the form readers know.
        if (!blocks->Iptc.empty()) {
            iptc = RawProfileText("iptc", blocks->Iptc);
            addText(iptcKey, iptc, false);
        }
        for (const TTextEntry& e : blocks->Text)
            if (!e.Keyword.empty() && e.Keyword.size() < 80) addText(e.Keyword, e.Text, false);
    }
    ExpectRows(source->Height());
    if (!Compress(w, source->Width(), source->Height(), depth, colourType, table, tableSize,
                  rows.data(), colourType == PNG_COLOR_TYPE_RGB, blocks, texts.data(),
                  int(texts.size()))) {
        if (w.err.stopped) throw ECancelled();
        if (w.err.failure != TFailure::Damaged)
            throw EOutOfResources(w.err.failure, {.Format = "PNG"});
        throw EInvalidGraphic(TFailure::NotEncoded, {.Format = "PNG", .Detail = w.err.message});
    }
    return out;
}

} // namespace tavrix::codecs
