// The readers and writers report their rows to the command that runs them and stop
// when it is stopped, leaving nothing behind: the old file stays, no temporary file.
#include "formats/PictureFiles.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "support/HeifFixtures.h"
#include "support/ScratchFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace tavrix;
using tavrix::test::ReadBytes;
using tavrix::test::ScratchDir;
using tavrix::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

constexpr int Width = 50, Height = 300;

TBitmap Stripes() {
    TBitmap b(Width, Height, pf24bit);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < 3 * Width; ++x)
            b.Row(y)[x] = std::uint8_t(x * 5 + y * 3);
    return b;
}

// Runs fn as a command whose control asks to stop once stopAt rows are reported
// (never when nothing); gives the control's final counts and whether fn stopped.
struct TCommandRun {
    std::int64_t Done = 0, Expected = 0;
    bool Stopped = false;
};
// fn gets no control as an argument: what it calls has to find it through the scope. Only
// ECancelled counts as a stop; any other exception leaves RunCommand and fails the test.
template <typename Fn> TCommandRun RunCommand(std::optional<std::int64_t> stopAt, Fn fn) {
    TWorkControl control;
    control.OnProgress = [&](std::int64_t rows) {
        // Compared with >=, because a report may jump past stopAt when several rows are counted at
        // once.
        if (stopAt && rows >= *stopAt) control.Cancel();
    };
    TCommandRun run;
    {
        const TWorkScope scope(&control);
        try {
            fn();
        } catch (const ECancelled&) {
            run.Stopped = true;
        }
    }
    // Read after the scope has closed, for stopped runs as well, so a test can see how far the
    // work got.
    run.Done = control.RowsDone();
    run.Expected = control.RowsExpected();
    return run;
}

} // namespace

// The order matters: both stopped saves have to find and keep the old bytes, then the full save
// replaces them, and the reads that follow open that saved picture.
TEST(CodecProgress, EveryFormatCountsItsRowsAndStopsLeavingTheOldFile) {
    const TBitmap picture = Stripes();
    for (const TPictureFormat format :
         {TPictureFormat::Bmp, TPictureFormat::Jpeg, TPictureFormat::Gif, TPictureFormat::Png,
          TPictureFormat::Webp, TPictureFormat::Tiff}) {
        SCOPED_TRACE(ExtensionOf(format));
        const fs::path dir = ScratchDir("progress");
        const std::string target = (dir / "picture").string();
        WriteBytes(target, {'o', 'l', 'd'});

        // Stopped while encoding, and while the encoded bytes go to the disk.
        for (const std::int64_t stopAt : {Height / 2, Height + 1}) {
            SCOPED_TRACE(stopAt);
            // With 300 rows, encoding counts up to 300 and writing from 301 to 600, so stopping at
            // 150 falls in the first half and at 301 in the second.
            const TCommandRun stopped =
                RunCommand(stopAt, [&] { WritePictureFile(format, picture, target); });
            EXPECT_TRUE(stopped.Stopped);
            EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
            // The one entry is the target itself.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
                << "no temporary file is left";
        }

        // Encoding and writing count a picture's rows each.
        const TCommandRun saved =
            RunCommand(std::nullopt, [&] { WritePictureFile(format, picture, target); });
        EXPECT_FALSE(saved.Stopped);
        EXPECT_EQ(saved.Expected, 2 * Height);
        EXPECT_EQ(saved.Done, saved.Expected);

        // Declared outside the lambda so that the picture is still there after the run.
        TBitmap read;
        const TCommandRun opened =
            RunCommand(std::nullopt, [&] { read = ReadPictureFile(format, target); });
        // Reading counts each row once, so 300 here against the 600 of a save.
        EXPECT_EQ(opened.Expected, Height);
        EXPECT_EQ(opened.Done, Height);
        EXPECT_EQ(read.Height(), Height);

        const TCommandRun stoppedRead =
            RunCommand(Height / 2, [&] { ReadPictureFile(format, target); });
        EXPECT_TRUE(stoppedRead.Stopped);
        // Rows already under way may still be counted after the request at 150, so only a total
        // below 300 is required.
        EXPECT_LT(stoppedRead.Done, Height) << "the reader stops soon after it is asked";
    }
}

TEST(CodecProgress, HeifReadingCountsItsRowsAndStops) {
    // HEVC support depends on how libheif was built and which plugins it has, so its absence skips
    // the test instead of failing it.
    if (!test::HaveHeifCodec(heif_compression_HEVC)) GTEST_SKIP() << "libheif lacks HEVC";
    const fs::path dir = ScratchDir("progress-heif");
    const std::string path = (dir / "picture.heic").string();
    // Encoded at the shared size, so that the row counts can be compared with Height. Only reading
    // is tested for this format.
    WriteBytes(path, test::EncodeHeifShape({.width = Width, .height = Height}));
    TBitmap read;
    const TCommandRun opened =
        RunCommand(std::nullopt, [&] { read = ReadPictureFile(TPictureFormat::Heif, path); });
    EXPECT_EQ(opened.Expected, Height);
    EXPECT_EQ(opened.Done, Height);
    EXPECT_EQ(read.Height(), Height);
    const TCommandRun stopped =
        RunCommand(Height / 2, [&] { ReadPictureFile(TPictureFormat::Heif, path); });
    // The request comes at row 150, from inside the progress report, and has to end the read with
    // ECancelled.
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_LT(stopped.Done, Height) << "the reader stops soon after it is asked";
}
