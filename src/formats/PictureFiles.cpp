#include "PictureFiles.h"

#include "Codecs.h"
#include "JpegLossless.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavrix {

std::optional<TPictureFormat> FormatFromExtension(std::string_view extension) {
    auto same = [&](std::string_view known) {
        if (extension.size() != known.size()) return false;
        for (std::size_t i = 0; i < known.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(extension[i]);
            const char lower = c < 128 ? char(std::tolower(c)) : char(c);
            if (lower != known[i]) return false;
        }
        return true;
    };
    if (same(".bmp")) return TPictureFormat::Bmp;
    if (same(".jpg") || same(".jpeg") || same(".jpe") || same(".jfif")) return TPictureFormat::Jpeg;
    if (same(".gif")) return TPictureFormat::Gif;
    if (same(".png")) return TPictureFormat::Png;
    if (same(".webp")) return TPictureFormat::Webp;
    if (same(".tif") || same(".tiff")) return TPictureFormat::Tiff;
    if (same(".heic") || same(".heif") || same(".avif")) return TPictureFormat::Heif;
    return std::nullopt;
}

std::string_view ExtensionOfPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return path.substr(dot);
}

const char* ExtensionOf(TPictureFormat format) {
    switch (format) {
    case TPictureFormat::Bmp:
        return ".bmp";
    case TPictureFormat::Jpeg:
        return ".jpg";
    case TPictureFormat::Gif:
        return ".gif";
    case TPictureFormat::Png:
        return ".png";
    case TPictureFormat::Webp:
        return ".webp";
    case TPictureFormat::Tiff:
        return ".tif";
    case TPictureFormat::Heif:
        return ".heic";
    }
    return "";
}

bool CanSave(TPictureFormat format) {
    return format != TPictureFormat::Heif;
}

namespace {

[[noreturn]] void ReadFailed(const std::string& path, int error) {
    throw EInOutError(TFailure::FileNotOpened, {.Path = path, .SystemError = error});
}

[[noreturn]] void WriteFailed(const std::string& path, int error) {
    throw EInOutError(TFailure::FileNotWritten, {.Path = path, .SystemError = error});
}

// Closes a descriptor on every way out of a scope.
struct TFileHandle {
    int fd = -1;
    ~TFileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads and writes go in pieces of this size, so that a command the user stops
// stops soon, with no piece cut short.
constexpr std::size_t FilePiece = std::size_t(8) << 20;

// Writes a piece at a time; after each, the part of rows that the bytes written so
// far stand for is reported. Sets stopped and gives up when the user asks.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::int64_t rows,
              bool& stopped) {
    const std::size_t total = size;
    std::int64_t reported = 0;
    while (size > 0) {
        if (StopRequested()) {
            stopped = true;
            return false;
        }
        const ssize_t n = ::write(fd, data, std::min(size, FilePiece));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
        const auto due = std::int64_t(double(rows) * double(total - size) / double(total));
        RowsFinished(due - reported);
        reported = due;
    }
    return true;
}

// Saving over a symbolic link replaces the file it points to and keeps the link,
// also when that file does not exist yet. A relative link is read from the link's
// folder; like the kernel, we give up after 40 links.
std::string LinkTarget(const std::string& path) {
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        if (links == 40) WriteFailed(path, ELOOP);
        std::string next(std::size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), next.data(), next.size());
        if (n < 0) WriteFailed(path, errno);
        if (std::size_t(n) >= next.size()) WriteFailed(path, ENAMETOOLONG); // changed meanwhile
        next.resize(std::size_t(n));
        const std::size_t slash = target.rfind('/');
        if (!next.empty() && next[0] != '/' && slash != std::string::npos)
            next = target.substr(0, slash + 1) + next;
        target = next;
    }
}

mode_t NewFileMode() {
    // Pictures are documents: readable by others as far as the user's umask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::optional<TPictureFormat> FormatFromSignature(std::span<const std::uint8_t> bytes) {
    const auto startsWith = [bytes](std::initializer_list<std::uint8_t> signature) {
        return bytes.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), bytes.begin());
    };
    if (startsWith({'B', 'M'})) return TPictureFormat::Bmp;
    if (startsWith({0xFF, 0xD8, 0xFF})) return TPictureFormat::Jpeg;
    if (startsWith({'G', 'I', 'F', '8'})) return TPictureFormat::Gif;
    if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return TPictureFormat::Png;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
        return TPictureFormat::Webp;
    // Classic TIFF and BigTIFF, in either byte order.
    if (startsWith({'I', 'I', 42, 0}) || startsWith({'M', 'M', 0, 42}) ||
        startsWith({'I', 'I', 43, 0}) || startsWith({'M', 'M', 0, 43}))
        return TPictureFormat::Tiff;
    if (codecs::IsHeifFile(bytes)) return TPictureFormat::Heif;
    return std::nullopt;
}

TBitmap DecodePicture(TPictureFormat format, std::span<const std::uint8_t> bytes,
                      TPictureMetadata* metadata) {
    if (metadata) *metadata = {};
    switch (format) {
    case TPictureFormat::Bmp:
        return codecs::DecodeBmp(bytes);
    case TPictureFormat::Jpeg:
        return codecs::DecodeJpeg(bytes, metadata);
    case TPictureFormat::Gif:
        return codecs::DecodeGif(bytes);
    case TPictureFormat::Png:
        return codecs::DecodePng(bytes, metadata);
    case TPictureFormat::Webp:
        return codecs::DecodeWebp(bytes, metadata);
    case TPictureFormat::Tiff:
        return codecs::DecodeTiff(bytes, metadata);
    case TPictureFormat::Heif:
        return codecs::DecodeHeif(bytes, metadata);
    }
    throw EInvalidGraphic("Unknown picture format");
}

namespace {

// What the XMP's dc:format says of a file written in the format.
const char* MimeTypeOf(TPictureFormat format) {
    switch (format) {
    case TPictureFormat::Bmp:
        return "image/bmp";
    case TPictureFormat::Jpeg:
        return "image/jpeg";
    case TPictureFormat::Gif:
        return "image/gif";
    case TPictureFormat::Png:
        return "image/png";
    case TPictureFormat::Webp:
        return "image/webp";
    case TPictureFormat::Tiff:
        return "image/tiff";
    case TPictureFormat::Heif:
        return "image/heif";
    }
    return "";
}

// The blocks a file of this picture embeds: the size fields come from the bitmap
// written, so a command that changes the size has nothing to update.
std::optional<TPictureMetadata> BlocksToWrite(TPictureFormat format, const TBitmap& picture,
                                              const TSaveOptions& options) {
    if (!options.Metadata) return std::nullopt;
    return MetadataToWrite(*options.Metadata, picture.Width(), picture.Height(), options.StripGps,
                           MimeTypeOf(format));
}

const TPictureMetadata* Pointer(const std::optional<TPictureMetadata>& blocks) {
    return blocks ? &*blocks : nullptr;
}

} // namespace

namespace {

[[noreturn]] void NoWriter(TPictureFormat format) {
    throw EInvalidGraphic(TFailure::NotEncoded, {.Format = "HEIF",
                                                 .Detail = std::string(ExtensionOf(format)) +
                                                           " files are read, never written"});
}

} // namespace

namespace {

// The encoders that write into a pooled buffer and embed the options' metadata, made
// true for this picture; nothing for the formats that carry none (BMP, GIF).
std::optional<codecs::TOutputBuffer> EncodeBuffered(TPictureFormat format, const TBitmap& picture,
                                                    const TSaveOptions& options) {
    const bool carriesMetadata = format == TPictureFormat::Jpeg || format == TPictureFormat::Png ||
                                 format == TPictureFormat::Webp || format == TPictureFormat::Tiff;
    if (!carriesMetadata) return std::nullopt;
    const std::optional<TPictureMetadata> blocks = BlocksToWrite(format, picture, options);
    switch (format) {
    case TPictureFormat::Jpeg:
        return codecs::EncodeJpeg(picture, options.Quality, Pointer(blocks), options.Jpeg);
    case TPictureFormat::Png:
        return codecs::EncodePng(picture, Pointer(blocks));
    case TPictureFormat::Webp:
        return codecs::EncodeWebp(picture, options.Quality, Pointer(blocks));
    default:
        return codecs::EncodeTiff(picture, Pointer(blocks));
    }
}

} // namespace

std::vector<std::uint8_t> EncodePicture(TPictureFormat format, const TBitmap& picture,
                                        const TSaveOptions& options) {
    if (!CanSave(format)) NoWriter(format);
    if (picture.Empty()) throw EInvalidGraphic(TFailure::EmptyPicture, {});
    if (auto buffer = EncodeBuffered(format, picture, options)) return buffer->ToVector();
    if (format == TPictureFormat::Bmp) return codecs::EncodeBmp(picture);
    if (format == TPictureFormat::Gif) return codecs::EncodeGif(picture);
    throw EInvalidGraphic("Unknown picture format");
}

namespace {

// Enough for the headers of any of the formats.
constexpr std::size_t HeadSize = 4096;

const char* FormatName(TPictureFormat format) {
    switch (format) {
    case TPictureFormat::Webp:
        return "WebP";
    case TPictureFormat::Tiff:
        return "TIFF";
    default:
        return "PNG";
    }
}

// Refuses a file whose first bytes show it cannot be a picture of the format, with
// the error its decoder would give, so that a large file of junk is not read whole.
void CheckHead(TPictureFormat format, std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    const auto signature = FormatFromSignature(head);
    switch (format) {
    case TPictureFormat::Bmp:
        codecs::CheckBmpHeader(head, fileSize);
        break;
    case TPictureFormat::Jpeg:
        if (signature != format) {
            char text[80];
            std::snprintf(text, sizeof text, "Not a JPEG file: starts with 0x%02x 0x%02x", head[0],
                          head[1]);
            throw EInvalidGraphic(TFailure::NotOfFormat, {.Format = "JPEG", .Detail = text});
        }
        break;
    case TPictureFormat::Gif:
        if (std::memcmp(head.data(), "GIF87a", 6) != 0 &&
            std::memcmp(head.data(), "GIF89a", 6) != 0)
            throw EInvalidGraphic(TFailure::NotOfFormat,
                                  {.Format = "GIF", .Detail = "wrong signature"});
        break;
    case TPictureFormat::Png:
    case TPictureFormat::Webp:
    case TPictureFormat::Tiff:
        if (signature != format)
            throw EInvalidGraphic(TFailure::NotOfFormat,
                                  {.Format = FormatName(format), .Detail = "wrong signature"});
        break;
    case TPictureFormat::Heif:
        // The ftyp box comes first and is short: its brands are within the head.
        codecs::CheckHeifSignature(head);
        break;
    }
}

// Reads until count bytes are in or the file ends; the number read. A stop asked
// for by the user is seen between pieces.
std::size_t ReadUpTo(int fd, const std::string& path, std::uint8_t* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        CheckCancelled();
        const ssize_t n = ::read(fd, into + done, std::min(count - done, FilePiece));
        if (n < 0) {
            if (errno == EINTR) continue;
            ReadFailed(path, errno);
        }
        if (n == 0) break;
        done += std::size_t(n);
    }
    return done;
}

// The file's bytes in pooled memory: a fresh buffer the size of a big BMP costs
// more in first-touch page faults than reading the file does. With a format, the
// head of a large file is judged before the rest is read.
TPixelMemory ReadFileMemory(const std::string& path, std::size_t& size,
                            std::optional<TPictureFormat> format = std::nullopt) {
    TFileHandle file;
    // Without O_NONBLOCK, opening a named pipe waits for a writer before the check
    // below can refuse it.
    do
        file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) ReadFailed(path, errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) ReadFailed(path, errno);
    if (S_ISDIR(info.st_mode)) ReadFailed(path, EISDIR);
    if (!S_ISREG(info.st_mode)) throw EInOutError(TFailure::NotRegularFile, {.Path = path});
    if (info.st_size > MaxPictureFileSize)
        throw EInOutError(TFailure::FileOverLimit, {.Path = path});
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) ReadFailed(path, errno);
    // The head is read into a small buffer and judged before the file's whole size
    // is asked of the allocator.
    std::uint8_t headBytes[HeadSize];
    const std::size_t fileSize = std::size_t(info.st_size);
    const std::size_t head = std::min(fileSize, HeadSize);
    const std::size_t headRead = ReadUpTo(file.fd, path, headBytes, head);
    if (format && headRead == head && head < fileSize)
        CheckHead(*format, std::span<const std::uint8_t>(headBytes, head), fileSize);
    TPixelMemory bytes(fileSize, false);
    std::copy_n(headBytes, headRead, bytes.Data());
    std::size_t done = headRead;
    // A short head means the file shrank while we read: decode what is there.
    if (headRead == head) done += ReadUpTo(file.fd, path, bytes.Data() + done, fileSize - done);
    size = done;
    return bytes;
}

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::size_t size = 0;
    const TPixelMemory bytes = ReadFileMemory(path, size);
    return std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + size);
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::int64_t rows) {
    if (path.empty()) WriteFailed(path, ENOENT);
    const std::string target = LinkTarget(path);
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) WriteFailed(path, EISDIR);

    std::string temporary = directory + "/." + name + ".tavrix-XXXXXX";
    TFileHandle file;
    file.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (file.fd < 0) WriteFailed(path, errno);
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? old.st_mode & 07777
                            : NewFileMode();
    int error = 0;
    bool stopped = false;
    if (::fchmod(file.fd, mode) != 0 ||
        !WriteAll(file.fd, bytes.data(), bytes.size(), rows, stopped) || ::fsync(file.fd) != 0)
        error = errno;
    if (::close(file.fd) != 0 && !error) error = errno;
    file.fd = -1;
    // The last moment to stop: after the rename the old file is gone.
    stopped = stopped || StopRequested();
    if (!error && !stopped && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error || stopped) {
        ::unlink(temporary.c_str());
        if (stopped) throw ECancelled();
        WriteFailed(path, error);
    }
    // The rename itself reaches the disk with the directory; failing that is no
    // reason to report a save that did happen.
    TFileHandle dir;
    dir.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0) ::fsync(dir.fd);
}

namespace {

// Empty for a format without a cheap first look and for a damaged file: the whole
// decode says what is wrong with it.
TFirstLook DecodeFirstLook(TPictureFormat format, std::span<const std::uint8_t> data) {
    if (format != TPictureFormat::Jpeg) return {};
    try {
        return codecs::DecodeJpegFirstLook(data);
    } catch (...) {
        return {};
    }
}

} // namespace

TFirstLook ReadFirstLook(TPictureFormat format, const std::string& path) {
    if (format != TPictureFormat::Jpeg) return {};
    try {
        std::size_t size = 0;
        const TPixelMemory bytes = ReadFileMemory(path, size, format);
        return DecodeFirstLook(format, std::span<const std::uint8_t>(bytes.Data(), size));
    } catch (...) {
        return {};
    }
}

TBitmap ReadPictureFile(TPictureFormat format, const std::string& path, TPictureMetadata* metadata,
                        const TFirstLookSink& firstLook) {
    try {
        std::size_t size = 0;
        const TPixelMemory bytes = ReadFileMemory(path, size, format);
        const std::span<const std::uint8_t> data(bytes.Data(), size);
        // Joined before the bytes go, also when the full decode fails or is stopped.
        std::jthread side;
        if (firstLook && format == TPictureFormat::Jpeg)
            side = std::jthread([&] {
                TFirstLook look = DecodeFirstLook(format, data);
                if (!look.Picture.Empty()) firstLook(std::move(look));
            });
        TBitmap picture = DecodePicture(format, data, metadata);
        if (metadata && format == TPictureFormat::Jpeg) KeepJpegMoves(data, *metadata);
        return picture;
    } catch (EFailure& failure) {
        // The decoders read bytes; the user knows the file by its name.
        failure.SetPath(path);
        throw;
    }
}

namespace {

void WritePicture(TPictureFormat format, const TBitmap& picture, const std::string& path,
                  const TSaveOptions& options) {
    if (!CanSave(format)) NoWriter(format);
    // In the progress the file's bytes count as many rows as the encoding does.
    const int rows = picture.Height();
    ExpectRows(rows);
    // The formats of big files are written straight from the encoder's pooled buffer.
    if (!picture.Empty()) {
        if (format == TPictureFormat::Bmp) {
            std::size_t size = 0;
            const TPixelMemory bytes = codecs::EncodeBmpMemory(picture, size);
            WriteFileAtomically(path, std::span<const std::uint8_t>(bytes.Data(), size), rows);
            return;
        }
        if (const auto buffer = EncodeBuffered(format, picture, options)) {
            WriteFileAtomically(path, buffer->Bytes(), rows);
            return;
        }
    }
    WriteFileAtomically(path, EncodePicture(format, picture), rows);
}

} // namespace

void WritePictureFile(TPictureFormat format, const TBitmap& picture, const std::string& path,
                      const TSaveOptions& options) {
    try {
        WritePicture(format, picture, path, options);
    } catch (EFailure& failure) {
        failure.SetPath(path);
        throw;
    }
}

void LoadPictureFile(TPictureFormat format, const std::string& path, TBitmap& target) {
    TBitmap loaded = ReadPictureFile(format, path);
    target.Swap(loaded);
}

} // namespace tavrix
