// Memory and undo cost of a long session on a camera-sized photo: 100 effects on a
// 12-megapixel JPEG through the document, then every one of them undone and checked.
// Prints the resident size beside what the steps would take as whole pictures, and
// an undo of the newest and of older steps beside a plain copy of the picture; then
// every step is redone and checked, and the redo steps are let go by a new effect.
// TAVRIX_UNDO_BUDGET_MIB sets the history's memory budget as in the editor.
#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"
#include "platform/Random.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <zstd.h>

using namespace tavrix;

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;
constexpr int Effects = 100;

double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of the whole process: on a machine shared with builds, the wall clock
// says more about the neighbours than about the work.
double CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
           1e3;
}

// Packed sizes of one picture's bytes: as they are, predicted from the pixel on the
// left (what the store does), and as the difference to the next state.
void CompareCodings(const TBitmap& state, const TBitmap& next) {
    const std::size_t bytes = std::size_t(state.RowStride()) * std::size_t(state.Height());
    std::vector<std::uint8_t> work(bytes), out(ZSTD_compressBound(bytes));
    const auto pack = [&](const char* name) {
        const double start = CpuMilliseconds();
        const std::size_t size = ZSTD_compress(out.data(), out.size(), work.data(), bytes, 1);
        std::printf("coding=%s ratio=%.2f pack_cpu_ms=%.0f\n", name, double(bytes) / double(size),
                    CpuMilliseconds() - start);
    };
    std::memcpy(work.data(), state.Row(0), bytes);
    pack("plain");
    for (int y = 0; y < state.Height(); ++y) {
        const std::uint8_t* in = state.Row(y);
        std::uint8_t* o = work.data() + std::size_t(y) * std::size_t(state.RowStride());
        for (int i = 3; i < 3 * state.Width(); ++i)
            o[i] = std::uint8_t(in[i] - in[i - 3]);
    }
    pack("left");
    if (next.Width() == state.Width() && next.Height() == state.Height() &&
        next.PixelFormat() == state.PixelFormat()) {
        for (std::size_t i = 0; i < bytes; ++i)
            work[i] = std::uint8_t(state.Row(0)[i] ^ next.Row(0)[i]);
        pack("xor-next");
    }
}

// Smooth gradients with fine noise, written at quality 92 as a camera would.
void WritePhoto(const std::string& path) {
    std::mt19937 random(12345);
    std::vector<std::uint8_t> row(std::size_t(Width) * 3);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    jpeg_stdio_dest(&info, file);
    info.image_width = Width;
    info.image_height = Height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < Width; ++x) {
            const int noise = int(random() % 9) - 4;
            const int sky = 255 * y / Height;
            row[3 * std::size_t(x)] =
                std::uint8_t(std::clamp(60 + sky / 2 + x / 40 + noise, 0, 255));
            row[3 * std::size_t(x) + 1] =
                std::uint8_t(std::clamp(90 + (x * y / 60000) % 100 + noise, 0, 255));
            row[3 * std::size_t(x) + 2] = std::uint8_t(std::clamp(200 - sky / 2 + noise, 0, 255));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

std::uint64_t Hash(const TBitmap& b) {
    std::uint64_t h = 1469598103934665603ull ^ std::uint64_t(b.Width()) ^
                      (std::uint64_t(b.Height()) << 20) ^ (std::uint64_t(b.PixelFormat()) << 40);
    for (int y = 0; y < b.Height(); ++y) {
        const std::uint8_t* row = b.Row(y);
        for (int i = 0; i < b.RowStride(); ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

TEffectArgs ArgsFor(const TEffectCommand& c) {
    TEffectArgs args;
    if (c.Dialog) args.Positions.fill((c.Dialog->Range.Start + c.Dialog->Range.Max) / 2);
    args.Color = RGBColor(200, 120, 40);
    return args;
}

// The commands that give the same picture for any seed and keep its size, found by
// running each on a small picture.
std::vector<const TEffectCommand*> DeterministicSameSize() {
    std::vector<const TEffectCommand*> found;
    TBitmap sample(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            sample.SetPixel(x, y, RGBColor(x * 4, y * 5, (x + y) * 2));
    for (const TEffectCommand& c : EffectCommands()) {
        std::uint64_t hashes[2] = {};
        bool sameSize = true;
        for (std::uint32_t seed : {1u, 2u}) {
            TPictureDocument doc;
            doc.Picture() = sample;
            RandSeed(seed);
            doc.RunCommand(c, ArgsFor(c));
            hashes[seed - 1] = Hash(doc.Picture());
            sameSize = sameSize && doc.Picture().Width() == 64 && doc.Picture().Height() == 48;
        }
        if (sameSize && hashes[0] == hashes[1]) found.push_back(&c);
    }
    return found;
}

} // namespace

int main() {
    const std::vector<const TEffectCommand*> commands = DeterministicSameSize();
    std::printf("commands=%zu:", commands.size());
    for (const TEffectCommand* c : commands)
        std::printf(" %s", std::string(c->Id).c_str());
    std::printf("\nbudget_mib=%zu\n", DefaultUndoBudget() >> 20);

    const std::string path = "/tmp/tavrix-undo-memory-" + std::to_string(getpid()) + ".jpg";
    WritePhoto(path);
    TPictureDocument doc;
    doc.Open(TPictureFormat::Jpeg, path);
    std::remove(path.c_str());
    std::printf("effects=0 rss_mib=%.0f\n", ResidentMiB());

    // How the first states would pack each way, against the state after them.
    {
        TPictureDocument probe(TSnapshotStoreOptions{.SpillFolder = {}});
        probe.Picture() = doc.Picture();
        for (std::size_t i = 0; i < 3; ++i) {
            const TBitmap state = probe.Picture();
            probe.RunCommand(*commands[i], ArgsFor(*commands[i]));
            std::printf("before %s:\n", std::string(commands[i]->Id).c_str());
            CompareCodings(state, probe.Picture());
        }
    }

    std::vector<std::uint64_t> hashes;
    double effectMs = 0;
    for (int i = 0; i < Effects; ++i) {
        hashes.push_back(Hash(doc.Picture()));
        const TEffectCommand& c = *commands[std::size_t(i) % commands.size()];
        const auto start = std::chrono::steady_clock::now();
        doc.RunCommand(c, ArgsFor(c));
        effectMs += Milliseconds(std::chrono::steady_clock::now() - start);
        if ((i + 1) % 10 == 0) {
            const TSnapshotFigures f = doc.History().Store().Figures();
            std::printf("effects=%d rss_mib=%.0f whole_copies_mib=%.0f spilled_mib=%.0f\n", i + 1,
                        ResidentMiB(), double(f.PictureBytes) / 1048576.0,
                        double(f.SpilledBytes) / 1048576.0);
            std::fflush(stdout);
        }
    }
    std::printf("effect_mean_ms=%.1f\n", effectMs / Effects);
    doc.History().Store().WaitIdle();
    const TSnapshotFigures f = doc.History().Store().Figures();
    const double ratio = double(f.PackedPictureBytes) /
                         double(std::max<std::uint64_t>(1, f.PackedBytes + f.SpilledBytes));
    std::printf("idle rss_mib=%.0f packed_mib=%.0f spilled_mib=%.0f spilled_steps=%zu\n",
                ResidentMiB(), double(f.PackedBytes) / 1048576.0,
                double(f.SpilledBytes) / 1048576.0, f.SpilledStates);

    // A plain copy of the picture, for scale.
    const auto copyStart = std::chrono::steady_clock::now();
    { const TBitmap copy = doc.Picture(); }
    const double copyMs = Milliseconds(std::chrono::steady_clock::now() - copyStart);

    const std::uint64_t lastHash = Hash(doc.Picture());
    bool exact = true;
    double newestMs = 0, olderMaxMs = 0, allMs = 0, olderCpuMs = 0;
    for (int i = Effects - 1; i >= 0; --i) {
        const double cpuStart = CpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        doc.UndoLastEffect();
        const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
        allMs += ms;
        if (i == Effects - 1) {
            newestMs = ms;
        } else {
            olderMaxMs = std::max(olderMaxMs, ms);
            olderCpuMs += CpuMilliseconds() - cpuStart;
        }
        exact = exact && Hash(doc.Picture()) == hashes[std::size_t(i)];
    }
    std::printf("copy_of_picture_ms=%.2f undo_newest_ms=%.3f undo_older_max_ms=%.1f "
                "undo_older_mean_cpu_ms=%.1f\n",
                copyMs, newestMs, olderMaxMs, olderCpuMs / (Effects - 1));
    std::printf("undo_all_ms=%.0f exact=%s\n", allMs, exact ? "yes" : "no");
    doc.History().Store().WaitIdle();
    const TSnapshotFigures undone = doc.History().Store().Figures();
    std::printf("rss_mib_after_undo=%.0f redo_steps=%zu packed_mib=%.0f spilled_mib=%.0f\n",
                ResidentMiB(), doc.RedoSteps().Count(), double(undone.PackedBytes) / 1048576.0,
                double(undone.SpilledBytes) / 1048576.0);

    // Every step undone waits on the redo list in the same store: bring them all back.
    bool redoExact = true;
    double redoNewestMs = 0, redoOlderMaxMs = 0, redoOlderCpuMs = 0;
    for (int i = 1; i <= Effects; ++i) {
        const double cpuStart = CpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        doc.RedoEffect();
        const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
        if (i == 1) {
            redoNewestMs = ms;
        } else {
            redoOlderMaxMs = std::max(redoOlderMaxMs, ms);
            redoOlderCpuMs += CpuMilliseconds() - cpuStart;
        }
        const std::uint64_t expected = i < Effects ? hashes[std::size_t(i)] : lastHash;
        redoExact = redoExact && Hash(doc.Picture()) == expected;
    }
    std::printf("redo_newest_ms=%.3f redo_older_max_ms=%.1f redo_older_mean_cpu_ms=%.1f "
                "redo_exact=%s\n",
                redoNewestMs, redoOlderMaxMs, redoOlderCpuMs / (Effects - 1),
                redoExact ? "yes" : "no");

    // Undone once more, then one new effect: the redo steps go, and their memory.
    for (int i = 0; i < Effects; ++i)
        doc.UndoLastEffect();
    doc.RunCommand(*commands[0], ArgsFor(*commands[0]));
    doc.History().Store().WaitIdle();
    std::printf("rss_mib_after_new_effect=%.0f redo_steps=%zu\n", ResidentMiB(),
                doc.RedoSteps().Count());
    std::printf("compression_ratio=%.2f\n", ratio);
    return exact && redoExact ? 0 : 1;
}
