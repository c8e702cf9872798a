// A lossless quarter turn of a 4032 x 3024 camera JPEG, ours (the save of a picture
// only turned) beside jpegtran -rotate 90 -copy all on the same file, in one run; and
// the quality estimate, which reads the headers only, beside a full decode.
#include "formats/Codecs.h"
#include "formats/JpegLossless.h"
#include "formats/PictureFiles.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tavrix;

namespace {

// A camera's photo: 4:2:0 at quality 92, a smooth scene with fine detail in it.
const std::shared_ptr<const std::vector<std::uint8_t>>& Camera() {
    static const auto file = [] {
        TBitmap b(4032, 3024);
        for (int y = 0; y < b.Height(); ++y) {
            std::uint8_t* row = b.Row(y);
            for (int x = 0; x < b.Width(); ++x) {
                row[3 * x] = std::uint8_t(x / 16 + ((x * y) >> 9 & 7));
                row[3 * x + 1] = std::uint8_t(y / 12 + (x >> 3 & 3));
                row[3 * x + 2] = std::uint8_t((x + y) / 28);
            }
        }
        return std::make_shared<const std::vector<std::uint8_t>>(
            codecs::EncodeJpeg(b, 92).ToVector());
    }();
    return file;
}

const std::string& CameraPath() {
    static const std::string path = [] {
        const std::string p = "/tmp/tavrix-lossless-bench-" + std::to_string(::getpid()) + ".jpg";
        WriteFileAtomically(p, *Camera());
        return p;
    }();
    return path;
}

void OursTurn(benchmark::State& state) {
    const TJpegMoves turned = TJpegMoves(Camera(), 1).Then(TJpegStep::TurnRight);
    const TPictureMetadata none;
    for (auto _ : state)
        benchmark::DoNotOptimize(turned.Write(false, &none, false).size());
}

// The whole run of the tool, file to file, as a user starts it.
void JpegtranTurn(benchmark::State& state) {
    const std::string in = CameraPath();
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"jpegtran", "-rotate", "90", "-copy", "all", in.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "jpegtran", &actions, nullptr, const_cast<char* const*>(argv),
                         environ) != 0) {
            state.SkipWithError("jpegtran is not installed (libjpeg-turbo-progs)");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
    }
}

void QualityEstimate(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(codecs::ReadJpegSource(*Camera()).Quality);
}

void FullDecode(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePicture(TPictureFormat::Jpeg, *Camera()).Width());
}

} // namespace

BENCHMARK(OursTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegtranTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QualityEstimate)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullDecode)->Unit(benchmark::kMillisecond);
