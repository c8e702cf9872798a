#pragma once
// The pictures the benchmarks work on, each made once per program, and the plain
// copy of a picture that every table shows for scale.
#include "formats/PictureFiles.h"
#include "platform/Bitmap.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tavrix::bench {

inline constexpr int PictureWidth = 4000, PictureHeight = 3000;

// Smooth gradients with some texture, so that the compressors see neither noise nor
// flat colour. TAVRIX_BENCH_PICTURE names a 24-bit BMP to use instead
// (bench/compare.sh passes the picture its peers work on).
inline const TBitmap& Photo() {
    static const TBitmap photo = [] {
        if (const char* path = std::getenv("TAVRIX_BENCH_PICTURE")) {
            TBitmap picture = ReadPictureFile(TPictureFormat::Bmp, path);
            picture.SetPixelFormat(pf24bit);
            return picture;
        }
        TBitmap b(PictureWidth, PictureHeight);
        for (int y = 0; y < b.Height(); ++y) {
            std::uint8_t* row = b.Row(y);
            for (int x = 0; x < b.Width(); ++x) {
                row[3 * x] = std::uint8_t(x / 16 + ((x * y) >> 9 & 7));
                row[3 * x + 1] = std::uint8_t(y / 12 + (x >> 3 & 3));
                row[3 * x + 2] = std::uint8_t((x + y) / 28);
            }
        }
        return b;
    }();
    return photo;
}

// Every colour equally likely: about one pixel in a hundred is a grayscale tie, and
// no effect finds a shortcut in the pixels.
inline const TBitmap& Noise() {
    static const TBitmap noise = [] {
        TBitmap b(PictureWidth, PictureHeight);
        std::uint32_t s = 2463534242u;
        for (int y = 0; y < PictureHeight; ++y) {
            std::uint8_t* row = b.Row(y);
            for (int i = 0; i < 3 * PictureWidth; ++i) {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                row[i] = std::uint8_t(s >> 11);
            }
        }
        return b;
    }();
    return noise;
}

// A memory copy of the picture's rows: what a pass over the picture costs at least.
inline void CopyThePicture(benchmark::State& state, const TBitmap& picture) {
    TBitmap target = picture;
    const std::size_t bytes = std::size_t(picture.RowStride()) * std::size_t(picture.Height());
    for (auto _ : state) {
        std::memcpy(target.Row(0), picture.Row(0), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}

} // namespace tavrix::bench
