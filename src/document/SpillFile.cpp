/*
 * Keeps byte blocks in one temporary file and hands back an extent, offset and size, for each.
 * Write makes the file on first use, reserves space under the lock and writes outside it; Read
 * needs the extent from a finished Write, and Free gives its space back. Free space before end
 * sits in holes, which Allocate searches before growing the file and Release merges, shortening
 * the file when the tail is free.
 */
#include "SpillFile.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrix {

namespace {

constexpr const char* SpillFailedText = "Undo file unavailable";

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, off_t(offset));
        // A signal may interrupt the call before anything is written, so it is tried again; a
        // short write goes round the loop for the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// Makes folder and its missing parents, private to the user.
bool MakeFolders(const std::string& folder) {
    // For "/a/b" the passes make "/a", then "/a/b": once no slash is left, substr takes the whole
    // path and the loop ends.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the last part is checked
    // to be a folder.
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string DefaultSpillFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // The base directory rules ignore a relative path.
    if (cache && cache[0] == '/') return std::string(cache) + "/tavrix";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/tavrix";
    return {};
}

TSpillFile::TSpillFile(std::string folder, TSpillWriter writer)
    : folder(std::move(folder)), writer(std::move(writer)) {
    if (!this->writer) this->writer = WriteAll;
}

TSpillFile::~TSpillFile() {
    if (fd >= 0) close(fd);
}

void TSpillFile::Open() {
    if (fd >= 0) return;
    if (folder.empty() || !MakeFolders(folder)) throw EInOutError(SpillFailedText);
    std::string name = folder + "/undo-XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    const int made = mkostemp(path.data(), O_CLOEXEC);
    if (made < 0) throw EInOutError(SpillFailedText);
    // Gone from the folder before anything is in it: the open descriptor is the
    // only way in, and the system reclaims the space when it closes.
    unlink(path.data());
    fd = made;
}

std::uint64_t TSpillFile::Allocate(std::size_t size) {
    // First fit by lowest offset: 30 bytes from a hole of 50 at 100 return 100 and leave a hole of
    // 20 at 130.
    for (auto it = holes.begin(); it != holes.end(); ++it) {
        if (it->second < size) continue;
        const std::uint64_t offset = it->first;
        const std::uint64_t left = it->second - size;
        holes.erase(it);
        if (left) holes.emplace(offset + size, left);
        return offset;
    }
    const std::uint64_t offset = end;
    end += size;
    return offset;
}

void TSpillFile::Release(const TSpillExtent& extent) {
    std::uint64_t offset = extent.Offset;
    std::uint64_t size = extent.Size;
    // Join the neighbouring holes, so that the file's tail is one hole when free.
    auto next = holes.lower_bound(offset);
    if (next != holes.end() && offset + size == next->first) {
        size += next->second;
        next = holes.erase(next);
    }
    // Here next is the first hole past the freed space, so the one before it is the only other
    // that can touch it. With a hole of 50 at 100, freeing 50 at 150 gives one hole of 100 at 100.
    if (next != holes.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            size += previous->second;
            holes.erase(previous);
        }
    }
    if (offset + size == end) {
        end = offset;
        // A file that cannot be shortened only keeps its length.
        if (fd >= 0 && ftruncate(fd, off_t(end)) != 0) errno = 0;
        return;
    }
    holes.emplace(offset, size);
    // Only the extent itself is punched, as the joined holes were handled when they were freed.
    // The result is ignored: the space can be reused either way.
    if (fd >= 0)
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(extent.Offset),
                  off_t(extent.Size));
}

TSpillExtent TSpillFile::Write(const std::uint8_t* data, std::size_t size) {
    TSpillExtent extent;
    {
        const std::lock_guard guard(lock);
        Open();
        extent = {Allocate(size), size};
    }
    // The extent is already reserved, so no other Write gets these bytes, and slow disk work does
    // not hold up Free. Once set, fd stays the same until the destructor.
    if (!writer(fd, data, size, extent.Offset)) {
        const std::lock_guard guard(lock);
        Release(extent);
        throw EInOutError(SpillFailedText);
    }
    return extent;
}

void TSpillFile::Read(const TSpillExtent& extent, std::uint8_t* into) const {
    std::size_t done = 0;
    while (done < extent.Size) {
        const ssize_t n = pread(fd, into + done, extent.Size - done, off_t(extent.Offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ends before the extent does; without this the loop would never
        // finish.
        if (n <= 0) throw EInOutError(SpillFailedText);
        done += std::size_t(n);
    }
}

void TSpillFile::Free(const TSpillExtent& extent) {
    const std::lock_guard guard(lock);
    Release(extent);
}

} // namespace tavrix
