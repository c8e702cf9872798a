#pragma once
// Small hostile picture files made on the spot, and the memory a piece of work costs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavrix::test {

struct JpegShape {
    int width = 16, height = 16;
    J_COLOR_SPACE space = JCS_RGB;     // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
    bool progressive = false;          // libjpeg's usual ten-scan script
    bool fullResolution = false;       // every component at full size (no 2 x 2 chroma)
    std::vector<jpeg_scan_info> scans; // a scan script of one's own, when not empty
};

// A real JPEG file of the shape, written by libjpeg, of a smooth pattern.
inline std::vector<std::uint8_t> EncodeJpegShape(const JpegShape& shape) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    const int channels = shape.space == JCS_GRAYSCALE ? 1 : shape.space == JCS_CMYK ? 4 : 3;
    info.image_width = JDIMENSION(shape.width);
    info.image_height = JDIMENSION(shape.height);
    info.input_components = channels;
    info.in_color_space = shape.space;
    jpeg_set_defaults(&info);
    if (shape.fullResolution)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (shape.progressive) jpeg_simple_progression(&info);
    if (!shape.scans.empty()) {
        info.scan_info = shape.scans.data();
        info.num_scans = int(shape.scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(shape.width * channels));
    while (info.next_scanline < info.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>(i * 3 + info.next_scanline * 5);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// The offset of the first marker of the given code after the start of the file.
inline std::size_t FindJpegMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t code) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return jpeg.size();
}

// The same file claiming another picture size in its frame header.
inline std::vector<std::uint8_t> WithJpegSize(std::vector<std::uint8_t> jpeg, int width,
                                              int height) {
    std::size_t at = FindJpegMarker(jpeg, 0xC0);
    if (at == jpeg.size()) at = FindJpegMarker(jpeg, 0xC2);
    jpeg[at + 5] = std::uint8_t(height >> 8), jpeg[at + 6] = std::uint8_t(height);
    jpeg[at + 7] = std::uint8_t(width >> 8), jpeg[at + 8] = std::uint8_t(width);
    return jpeg;
}

// A GIF written by our encoder with its screen and the first image's place changed.
inline std::vector<std::uint8_t> WithGifPlacement(std::vector<std::uint8_t> gif, int screenWidth,
                                                  int screenHeight, int left, int top) {
    const auto put16 = [&gif](std::size_t at, int v) {
        gif[at] = std::uint8_t(v), gif[at + 1] = std::uint8_t(v >> 8);
    };
    put16(6, screenWidth);
    put16(8, screenHeight);
    const std::size_t table = (gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0;
    put16(13 + table + 1, left); // the image descriptor follows the global table
    put16(13 + table + 3, top);
    return gif;
}

// The sanitizers' shadow memory (and AddressSanitizer's quarantine of freed blocks)
// add to every figure of resident memory, so peak figures hold only in a plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool PlainMemoryFigures = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool PlainMemoryFigures = false;
#else
inline constexpr bool PlainMemoryFigures = true;
#endif
#else
inline constexpr bool PlainMemoryFigures = true;
#endif

// Resident memory of this process now, in bytes.
inline long ResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = -1;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
        std::fclose(statm);
    }
    return resident < 0 ? -1 : resident * ::sysconf(_SC_PAGESIZE);
}

// How far the peak resident memory of a child process running work rose above what
// the child started with, in bytes; -1 when the child did not run to the end.
inline long PeakMemoryGrowth(const std::function<void()>& work) {
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const long start = ResidentBytes();
        try {
            work();
        } catch (...) {
        }
        const bool sent = ::write(pipe[1], &start, sizeof start) == sizeof start;
        ::_exit(sent && start >= 0 ? 0 : 1);
    }
    ::close(pipe[1]);
    long start = -1;
    const bool received = child > 0 && ::read(pipe[0], &start, sizeof start) == sizeof start;
    ::close(pipe[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !received)
        return -1;
    return usage.ru_maxrss * 1024 - start;
}

} // namespace tavrix::test
