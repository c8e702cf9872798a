#include "PictureFiles.h"

#include "Codecs.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavrix {

std::optional<TPictureFormat> FormatFromExtension(std::string_view extension) {
    const auto same = [extension](std::string_view known) {
        return extension.size() == known.size() &&
               std::equal(known.begin(), known.end(), extension.begin(), [](char k, char e) {
                   const unsigned char c = static_cast<unsigned char>(e);
                   return k == (c < 128 ? char(std::tolower(c)) : e);
               });
    };
    for (const TPictureFormatRow& row : PictureFormats())
        if (std::any_of(row.Extensions.begin(), row.Extensions.end(), same)) return row.Format;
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
    return FormatRow(format).Extensions.front();
}

bool CanSave(TPictureFormat format) {
    return FormatRow(format).CanWrite();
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
    for (const TPictureFormatRow& row : PictureFormats())
        if (row.Signature(bytes)) return row.Format;
    return std::nullopt;
}

TBitmap DecodePicture(TPictureFormat format, std::span<const std::uint8_t> bytes,
                      TPictureMetadata* metadata) {
    if (metadata) *metadata = {};
    return FormatRow(format).Read(bytes, metadata);
}

namespace {

[[noreturn]] void NoWriter(const TPictureFormatRow& row) {
    throw EInvalidGraphic(TFailure::NotEncoded, {.Format = std::string(row.Name),
                                                 .Detail = std::string(row.Extensions.front()) +
                                                           " files are read, never written"});
}

// The file in the encoder's pooled buffer, which big files are written from as it is.
codecs::TOutputBuffer Encode(TPictureFormat format, const TBitmap& picture,
                             const TSaveChoices& choices, const TPictureMetadata* kept) {
    const TPictureFormatRow& row = FormatRow(format);
    if (!row.CanWrite()) NoWriter(row);
    if (picture.Empty()) throw EInvalidGraphic(TFailure::EmptyPicture, {});
    // The size fields come from the bitmap written, so a command that changes the
    // size has nothing to update.
    std::optional<TPictureMetadata> blocks;
    if (row.Carries.Any() && choices.KeepMetadata && kept)
        blocks = MetadataToWrite(*kept, picture.Width(), picture.Height(), choices.StripGps);
    return row.Write(picture, choices.Quality, blocks ? &*blocks : nullptr);
}

} // namespace

std::vector<std::uint8_t> EncodePicture(TPictureFormat format, const TBitmap& picture,
                                        const TSaveChoices& choices, const TPictureMetadata* kept) {
    return Encode(format, picture, choices, kept).ToVector();
}

namespace {

// Enough for the headers of any of the formats.
constexpr std::size_t HeadSize = 4096;

// Refuses a file whose first bytes show it cannot be a picture of the format, with
// the error its decoder would give, so that a large file of junk is not read whole.
void CheckHead(TPictureFormat format, std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    const TPictureFormatRow& row = FormatRow(format);
    if (row.CheckHead)
        row.CheckHead(head, fileSize);
    else if (!row.Signature(head))
        throw EInvalidGraphic(TFailure::NotOfFormat,
                              {.Format = std::string(row.Name), .Detail = "wrong signature"});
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
    const auto firstLook = FormatRow(format).FirstLook;
    if (!firstLook) return {};
    try {
        return firstLook(data);
    } catch (...) {
        return {};
    }
}

} // namespace

TFirstLook ReadFirstLook(TPictureFormat format, const std::string& path) {
    if (!FormatRow(format).FirstLook) return {};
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
        if (firstLook && FormatRow(format).FirstLook)
            side = std::jthread([&] {
                TFirstLook look = DecodeFirstLook(format, data);
                if (!look.Picture.Empty()) firstLook(std::move(look));
            });
        return DecodePicture(format, data, metadata);
    } catch (EFailure& failure) {
        // The decoders read bytes; the user knows the file by its name.
        failure.SetPath(path);
        throw;
    }
}

void WritePictureFile(TPictureFormat format, const TBitmap& picture, const std::string& path,
                      const TSaveChoices& choices, const TPictureMetadata* kept) {
    try {
        // In the progress the file's bytes count as many rows as the encoding does.
        const int rows = picture.Height();
        ExpectRows(rows);
        const codecs::TOutputBuffer file = Encode(format, picture, choices, kept);
        WriteFileAtomically(path, file.Bytes(), rows);
    } catch (EFailure& failure) {
        failure.SetPath(path);
        throw;
    }
}

} // namespace tavrix
