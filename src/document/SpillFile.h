#pragma once
// The private temporary file that takes the oldest undo steps when memory is short.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tavrix {

struct TSpillExtent {
    std::uint64_t Offset = 0;
    std::size_t Size = 0;
};

// Writes size bytes at offset of the open file fd; false on any failure (errno set).
// Tests put a writer of their own in place of pwrite to play a full disk.
using TSpillWriter =
    std::function<bool(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset)>;

// The folder of the program in the user's cache: $XDG_CACHE_HOME/tavrix, else
// ~/.cache/tavrix; empty when neither can be told.
std::string DefaultSpillFolder();

// One file per store, made on the first write with a name no one else holds and
// unlinked at once: no other editor can open it, and nothing of it outlives the
// process, however the process ends. Space freed in the middle goes back to the
// file system as holes; space freed at the end shortens the file.
class TSpillFile {
public:
    explicit TSpillFile(std::string folder, TSpillWriter writer = {});
    ~TSpillFile();
    TSpillFile(const TSpillFile&) = delete;
    TSpillFile& operator=(const TSpillFile&) = delete;

    // Throws EInOutError when the file cannot be made or written; the space taken
    // for the bytes is free again then.
    TSpillExtent Write(const std::uint8_t* data, std::size_t size);
    // Throws EInOutError when the bytes cannot be read back whole.
    void Read(const TSpillExtent& extent, std::uint8_t* into) const;
    void Free(const TSpillExtent& extent);

private:
    void Open();
    std::uint64_t Allocate(std::size_t size);
    void Release(const TSpillExtent& extent);
    std::string folder;
    TSpillWriter writer;
    mutable std::mutex lock;
    int fd = -1;
    std::uint64_t end = 0;
    std::map<std::uint64_t, std::uint64_t> holes; // offset -> size of free space before end
};

} // namespace tavrix
