/*
 * Runs the batch program as a separate process, through the shell, and judges it by its exit
 * status, its two output streams and the files it leaves. Each test works in a temporary folder of
 * its own, where the fixture writes the inputs and also captures the output. Tool builds a quoted
 * command line, Shell runs it inside that folder, and Run joins the two for the plain case.
 * Expected pictures are mostly computed in the test process with the same library functions and
 * compared pixel by pixel. Throughout, status 2 stands for a wrong request and 1 for work that
 * failed.
 */
#include "document/EffectCommand.h"
#include "effects/Resize.h"
#include "effects/Transforms.h"
#include "formats/PictureFiles.h"
#include "support/ExifJpeg.h"
#include "support/HeifFixtures.h"
#include "support/PhotoFixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tavrix;
namespace fs = std::filesystem;

namespace {

struct RunResult {
    // Stays -1 when the shell itself did not end by a normal exit.
    int status = -1;
    std::string out, err;
    // Counts line breaks, so a last line without one is not counted.
    int ErrLines() const {
        int n = 0;
        for (char c : err)
            n += c == '\n';
        return n;
    }
};

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which is written by closing, adding an escaped quote and opening again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted(1, '\'');
    for (char c : text) {
        if (c == '\'')
            quoted.append("'\\''");
        else
            quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

// Gives the bytes unchanged, or an empty string when the file cannot be opened, so a caller that
// compares two files must also rule out that both are missing.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The channels depend on x and y differently, so a swapped, flipped or shifted picture does not
// match by chance. Pixel (1, 0), for example, is 40, 0, 20 and pixel (0, 1) is 0, 60, 20.
TBitmap Pattern(int w, int h) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, RGBColor(x * 40 % 256, y * 60 % 256, (x + y) * 20 % 256));
    return b;
}

class BatchTool : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/tavrix-batch-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        // Most tests make no "locked" folder, and for them the permissions call fails; the error
        // code keeps that from throwing and the removal still runs.
        std::error_code ignored;
        // Comes before the removal, which needs full rights to a folder to clear out whatever is
        // in it.
        fs::permissions(dir / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }

    RunResult Run(const std::vector<std::string>& args) const { return Shell(Tool(args)); }

    // The tool's command line, quoted for the shell.
    static std::string Tool(const std::vector<std::string>& args) {
        // The program's path comes from the build as a macro and may hold spaces, so it is quoted
        // like the arguments.
        std::string command = Quote(TAVRIX_BATCH_PROGRAM);
        for (const std::string& a : args)
            command.append(" ").append(Quote(a));
        return command;
    }

    // Runs a shell command in the folder, capturing what it writes to stdout and stderr.
    RunResult Shell(const std::string& line) const {
        // The brackets run the whole line in a subshell, so the redirections also cover pipes and
        // background jobs in it. Because of the cd, relative names in a command mean files in the
        // test's folder. The two capture files are overwritten by each run.
        const std::string command = "cd " + Quote(dir.string()) + " && ( " + line + " ) >" +
                                    Quote(P("stdout.txt")) + " 2>" + Quote(P("stderr.txt"));
        RunResult r;
        const int raw = std::system(command.c_str());
        // system returns a wait status, not an exit code. A program killed by a signal inside the
        // line is usually reported by the shell as 128 plus the signal number, so it still arrives
        // here as a normal exit.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadAll(dir / "stdout.txt");
        r.err = ReadAll(dir / "stderr.txt");
        return r;
    }

    std::string WriteInput(const std::string& name, const TBitmap& picture) const {
        // Writes BMP data whatever the name says, so the name should end in .bmp.
        WritePictureFile(TPictureFormat::Bmp, picture, P(name));
        return P(name);
    }

    // The files in the folder besides the captured output.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // Compares whole names, so a test's own "stdout.txt.bmp" is listed. Folders are listed
            // too.
            if (name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
        }
        // A directory is read in no fixed order, so the names are sorted to compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// prefix, n, suffix: spelt out with appends, which GCC 12 does not misread as overlapping.
std::string Numbered(const char* prefix, int n, const char* suffix) {
    return std::string(prefix).append(std::to_string(n)).append(suffix);
}

// Flips the 24 colour bits of each pixel, which is 255 minus the value in each channel. Done here
// by hand so that the tool's own invert is not checked against itself.
TBitmap Inverted(const TBitmap& picture) {
    TBitmap result = picture;
    for (int y = 0; y < result.Height(); ++y)
        for (int x = 0; x < result.Width(); ++x)
            result.SetPixel(x, y, picture.Pixel(x, y) ^ 0xFFFFFF);
    return result;
}

// The ASSERTs leave this function at the first difference, which gives one message and not one for
// each pixel; the calling test goes on.
void ExpectSame(const TBitmap& a, const TBitmap& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

} // namespace

TEST_F(BatchTool, ListNamesEveryCommandWithItsCaption) {
    const RunResult r = Run({"--list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty());
    std::set<std::string> ids; // the first word of each line, up to any "="
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        ids.insert(line.substr(0, line.find_first_of("= ")));
    // Checks in one direction: every effect in the table must be listed, while further entries in
    // the list, such as the picture commands, are allowed.
    for (const TEffectCommand& c : EffectCommands()) {
        EXPECT_TRUE(ids.contains(std::string(c.Id))) << c.Id;
        EXPECT_NE(r.out.find(std::string(c.Caption)), std::string::npos) << c.Id;
    }
}

TEST_F(BatchTool, ChainRunsInOrderAndWritesTheFormatOfTheExtension) {
    const TBitmap picture = Pattern(5, 3);
    const std::string input = WriteInput("in.bmp", picture);

    RunResult r = Run({input, P("once.bmp"), "invert"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty());
    // The result is checked against an inversion made in this process, so the command must have
    // run exactly once.
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("once.bmp")), Inverted(picture));

    r = Run({input, P("twice.png"), "invert", "invert"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two inversions cancel out, so the original comes back only if both ran and PNG lost nothing.
    ExpectSame(ReadPictureFile(TPictureFormat::Png, P("twice.png")), picture);

    r = Run({"--threads", "3", "--seed", "7", input, P("converted.gif")}); // a conversion
    ASSERT_EQ(r.status, 0) << r.err;
    // Reading it with the GIF reader proves the format; the width is enough here, as no effect was
    // asked for.
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Gif, P("converted.gif")).Width(), 5);

    // The other names of JPEG files are read and written as JPEG.
    r = Run({input, P("photo.jpeg")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The extension is in capitals here, so its case must not matter.
    r = Run({P("photo.jpeg"), P("back.JFIF")});
    ASSERT_EQ(r.status, 0) << r.err;
    // JPEG changes pixel values, so only the size is compared.
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Jpeg, P("back.JFIF")).Width(), 5);

    // WebP and TIFF, read and written; both lossless here.
    r = Run({input, P("web.webp"), "invert"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The second inversion undoes the one made on the way to WebP, so the final comparison with
    // the original covers both steps and both formats.
    r = Run({P("web.webp"), P("scan.tiff"), "invert"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run({P("scan.tiff"), P("back.tif")});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectSame(ReadPictureFile(TPictureFormat::Tiff, P("back.tif")), picture);
}

TEST_F(BatchTool, PictureCommandsTurnFlipCropAndResize) {
    const TBitmap picture = Pattern(6, 4);
    const std::string input = WriteInput("in.bmp", picture);
    struct Case {
        std::vector<std::string> commands;
        TBitmap expected;
    };
    // A crop is written width x height + left + top, while Bounds takes left and top first:
    // 3x2+2+1 becomes Bounds(2, 1, 3, 2). A resize with one number keeps the proportions, and
    // without a filter name it uses Lanczos.
    const Case cases[] = {
        {{"rotate=90"}, Turned(picture, TTurn::Right)},
        {{"rotate=270"}, Turned(picture, TTurn::Left)},
        {{"rotate=180"}, Turned(picture, TTurn::Half)},
        {{"flip=horizontal"}, Flipped(picture, TFlip::Horizontal)},
        {{"flip=vertical"}, Flipped(picture, TFlip::Vertical)},
        {{"crop=3x2+2+1"}, Cropped(picture, Bounds(2, 1, 3, 2))},
        {{"resize=10x9:bilinear"}, Resized(picture, 10, 9, TResampling::Bilinear)},
        {{"resize=10"}, Resized(picture, 10, 7, TResampling::Lanczos)}, // 4 * 10 / 6 = 6.7
        {{"resize=50%:nearest"}, Resized(picture, 3, 2, TResampling::Nearest)},
        // The crop reads the turned picture's size: 4 x 6.
        {{"rotate=90", "crop=4x1+0+5"}, Cropped(Turned(picture, TTurn::Right), Bounds(0, 5, 4, 1))},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {input, P("out.bmp")};
        // Commands follow the input and output, in the order in which they are to run.
        args.insert(args.end(), c.commands.begin(), c.commands.end());
        const RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << c.commands.back() << ": " << r.err;
        ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("out.bmp")), c.expected);
    }

    // Each is a usage error with one line; what does not fit a picture names its size.
    struct Refused {
        std::string command;
        const char* text;
    };
    // The first two are well formed but too big for a 6 x 4 picture: 4 + 3 = 7 columns, and 7
    // columns. The last two exceed the largest side of 65535; 2000000 percent of 6 would be
    // 120000.
    const Refused refused[] = {
        {"crop=3x2+4+1", "6x4"},
        {"crop=7x4+0+0", "6x4"},
        {"crop=3x2", "crop=WxH+X+Y"},
        {"crop=0x2+1+1", "crop=WxH+X+Y"},
        {"rotate=45", "rotate=90|270|180"},
        {"rotate", "rotate=90|270|180"},
        {"flip=diagonal", "flip=horizontal|vertical"},
        {"rotate-right", "unknown command"},
        {"resize=0x5", "resize=WxH|W|N%"},
        {"resize=50%:cubic", "lanczos, bilinear or nearest"},
        {"resize=70000x1", "65535"},
        {"resize=2000000%", "65535"},
    };
    for (const Refused& c : refused) {
        // Removes what an earlier run left, so the check at the end of the loop speaks of this run
        // alone.
        fs::remove(P("out.bmp"));
        const RunResult r = Run({input, P("out.bmp"), c.command});
        EXPECT_EQ(r.status, 2) << c.command;
        EXPECT_EQ(r.ErrLines(), 1) << c.command << ": " << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << c.command << ": " << r.err;
        EXPECT_FALSE(fs::exists(P("out.bmp"))) << c.command;
    }

    // With --out-dir the pictures it fits are still written; the status is still 2.
    const std::string wide = WriteInput("wide.bmp", Pattern(9, 4));
    // The "--" ends the input names and starts the commands. Eight columns fit the picture 9 wide
    // but not the one 6 wide, so one file is written and one refused.
    const RunResult many = Run({"--out-dir", P("cropped"), input, wide, "--", "crop=8x2+0+0"});
    EXPECT_EQ(many.status, 2) << many.err;
    EXPECT_NE(many.err.find("6x4"), std::string::npos) << many.err;
    EXPECT_FALSE(fs::exists(P("cropped/in.bmp")));
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Bmp, P("cropped/wide.bmp")).Width(), 8);

    // Listed in a group of their own after the effects.
    const RunResult list = Run({"--list"});
    // The caption of the last effect marks where the effects end; every picture command must be
    // found after that place.
    const std::size_t lastEffect = list.out.find(std::string(EffectCommands().back().Caption));
    for (const TEffectCommand& c : PictureCommands()) {
        // Commands with the Window route are not expected in the tool's list.
        if (c.Route == TEffectRoute::Window) continue;
        const std::size_t at = list.out.find(std::string(c.Caption));
        EXPECT_NE(at, std::string::npos) << c.Id;
        EXPECT_GT(at, lastEffect) << c.Id;
    }
    EXPECT_NE(Run({"--help"}).out.find("rotate=90"), std::string::npos);
}

TEST_F(BatchTool, BadRequestsFailWithOneLineAndNoOutput) {
    const std::string input = WriteInput("in.bmp", Pattern(4, 4));
    fs::create_directory(dir / "locked");
    // Readable and searchable but not writable, so no file can be created inside.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool canLock = access((dir / "locked").c_str(), W_OK) != 0; // root writes anywhere
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string output; // must not exist afterwards
        int status;         // 2: the command line was wrong; 1: the work failed
    };
    const std::vector<Case> cases = {
        {"unknown command", {input, P("out.bmp"), "invert", "frobnicate"}, P("out.bmp"), 2},
        {"value for a command that takes none", {input, P("out.bmp"), "invert=3"}, P("out.bmp"), 2},
        {"unreadable input", {P("missing.bmp"), P("out.bmp"), "invert"}, P("out.bmp"), 1},
        {"input that is no picture", {P("stdout.txt.bmp"), P("out.bmp")}, P("out.bmp"), 1},
        {"unknown output type", {input, P("out.tga"), "invert"}, P("out.tga"), 2},
        {"output in a missing folder",
         {input, P("nowhere/out.bmp"), "invert"},
         P("nowhere/out.bmp"),
         1},
        {"bad seed", {"--seed", "x", input, P("out.bmp")}, P("out.bmp"), 2},
        {"no threads", {"--threads", "0", input, P("out.bmp")}, P("out.bmp"), 2},
        {"bad thread count",
         {"--seed", "1", "--threads", "-2", input, P("out.bmp")},
         P("out.bmp"),
         2},
    };
    // Has the extension of a picture but not the content, so the command line is accepted and the
    // failure comes from reading it. It must exist before the loop runs.
    std::ofstream(P("stdout.txt.bmp")) << "not a bitmap at all";
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.ErrLines(), 1) << c.what << ": " << r.err;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // line begins with the program's name.
        EXPECT_EQ(r.err.rfind("tavrix-batch: ", 0), 0u) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(c.output)) << c.what;
    }
    if (canLock) {
        const RunResult r = Run({input, P("locked/out.bmp"), "invert"});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.ErrLines(), 1) << r.err;
        // Neither the output nor a temporary file may appear there.
        EXPECT_TRUE(fs::is_empty(dir / "locked"));
    }
    // Nothing was left behind: no output, no temporary file.
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "locked", "stdout.txt.bmp"}));
}

TEST_F(BatchTool, AFailedRunLeavesAnExistingOutputAlone) {
    const std::string input = WriteInput("in.bmp", Pattern(4, 4));
    // This text is not a picture, so any rewriting of the file, even with a valid result, would be
    // seen.
    std::ofstream(P("out.bmp")) << "keep me";
    // The wrong command comes after a valid one, so the tool must not have written the result of
    // the first before it rejects the second.
    const RunResult r = Run({input, P("out.bmp"), "invert", "nonsense"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(ReadAll(dir / "out.bmp"), "keep me");
}

TEST_F(BatchTool, OutDirTreatsEachInputAndReportsEachFile) {
    const TBitmap a = Pattern(3, 2), b = Pattern(2, 5);
    const std::string inA = WriteInput("a.bmp", a), inB = WriteInput("b.bmp", b);
    fs::create_directory(dir / "out");
    const RunResult r = Run({"--out-dir", P("out"), inA, inB, "--", "invert"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One line on standard output for each finished file.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("out/a.bmp")), Inverted(a));
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("out/b.bmp")), Inverted(b));

    // One bad input among good ones: the others are still done, the status says so.
    const RunResult mixed = Run({"--out-dir", P("out"), P("missing.bmp"), inA, "--", "invert"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.ErrLines(), 2) << mixed.err; // the failure and the summary
    EXPECT_NE(mixed.err.find("done 1, failed 1, skipped 0"), std::string::npos) << mixed.err;
    EXPECT_EQ(std::count(mixed.out.begin(), mixed.out.end(), '\n'), 1);

    // A missing folder is made; a second input of the same name never replaces the
    // first one's output.
    fs::create_directory(dir / "other");
    // Same file name but another picture, 2 x 5 against 3 x 2, so the comparison below would fail
    // if the second input had replaced the first one's output.
    const std::string sameName = WriteInput("other/a.bmp", b);
    const RunResult clash = Run({"--out-dir", P("new/out"), inA, sameName, "--", "invert"});
    EXPECT_EQ(clash.status, 1);
    EXPECT_EQ(clash.ErrLines(), 2) << clash.err;
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("new/out/a.bmp")), Inverted(a));

    // A phone's HEIC, which is never written, comes out as a JPEG of the same name.
    if (!test::HaveHeifCodec(heif_compression_HEVC)) return;
    const std::vector<std::uint8_t> heic = test::EncodeHeifShape({.width = 16, .height = 16});
    std::ofstream(P("phone.HEIC"), std::ios::binary)
        .write(reinterpret_cast<const char*>(heic.data()), std::streamsize(heic.size()));
    const RunResult phone = Run({"--out-dir", P("out"), P("phone.HEIC"), "--", "invert"});
    ASSERT_EQ(phone.status, 0) << phone.err;
    // The extension changes from .HEIC to .jpg, since the input's own format cannot be written.
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Jpeg, P("out/phone.jpg")).Width(), 16);
}

TEST_F(BatchTool, PhotosComeOutUprightUnlessAskedToKeepTheStoredPixels) {
    // Stored 8 x 16 with a tag that turns it a quarter to the right: shown 16 x 8.
    const std::vector<std::uint8_t> jpeg = test::WithApp1(
        EncodePicture(TPictureFormat::Jpeg, Pattern(8, 16)), test::ExifOrientationBlock(6));
    std::ofstream(P("phone.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    ASSERT_EQ(Run({P("phone.jpg"), P("upright.bmp")}).status, 0);
    ASSERT_EQ(Run({"--keep-orientation", P("phone.jpg"), P("stored.bmp")}).status, 0);
    // Both pictures were decoded from the same JPEG and saved as BMP, so their pixels can be
    // compared exactly in spite of the JPEG loss.
    const TBitmap upright = ReadPictureFile(TPictureFormat::Bmp, P("upright.bmp"));
    const TBitmap stored = ReadPictureFile(TPictureFormat::Bmp, P("stored.bmp"));
    EXPECT_EQ(upright.Width(), 16);
    EXPECT_EQ(upright.Height(), 8);
    EXPECT_EQ(stored.Width(), 8);
    EXPECT_EQ(stored.Height(), 16);
    // The stored bottom-left pixel is the upright top-left one.
    EXPECT_EQ(upright.Pixel(0, 0), stored.Pixel(0, 15));
}

TEST_F(BatchTool, PhotosKeepTheirMetadataUnlessAskedAndTakeTheQualityAsked) {
    WritePictureFile(TPictureFormat::Jpeg, Pattern(160, 80), P("photo.jpg"));
    test::AddPhotoMetadata(P("photo.jpg"));
    // Read back from the file and not written out as constants, so the expected values are what
    // really got into it.
    const test::TReadBack original = test::ReadBack(P("photo.jpg"));
    ASSERT_EQ(Run({P("photo.jpg"), P("kept.jpg"), "invert"}).status, 0);
    ASSERT_EQ(Run({"--quality", "40", "--strip-gps", P("photo.jpg"), P("small.jpg")}).status, 0);
    // Saved without the GPS data, like the small files, but at the default quality, so that a
    // difference in size comes from the quality.
    ASSERT_EQ(Run({"--strip-gps", P("photo.jpg"), P("full.jpg")}).status, 0);
    ASSERT_EQ(Run({"--strip-metadata", P("photo.jpg"), P("bare.png")}).status, 0);
    // The same request through standard input and output, with the quality given as --quality=40
    // to cover the other way of writing a value.
    ASSERT_EQ(Shell(Tool({"--to", "jpg", "--quality=40", "--strip-gps", "-", "-"}) + " <" +
                    Quote(P("photo.jpg")) + " >" + Quote(P("piped.jpg")))
                  .status,
              0);

    const test::TReadBack kept = test::ReadBack(P("kept.jpg"));
    EXPECT_EQ(kept.Value("Exif.Photo.DateTimeOriginal"),
              original.Value("Exif.Photo.DateTimeOriginal"));
    EXPECT_EQ(kept.Value("Exif.GPSInfo.GPSLatitude"), original.Value("Exif.GPSInfo.GPSLatitude"));
    // The pixels are already upright, so the tag must say so; carrying over an old one would make
    // viewers turn the picture again.
    EXPECT_EQ(kept.Value("Exif.Image.Orientation"), "1");
    EXPECT_EQ(kept.Icc, original.Icc);
    for (const char* name : {"small.jpg", "piped.jpg"}) {
        const test::TReadBack small = test::ReadBack(P(name));
        EXPECT_EQ(small.Value("Exif.Image.Make"), original.Value("Exif.Image.Make")) << name;
        EXPECT_EQ(small.Value("Exif.GPSInfo.GPSLatitude"), "") << name;
        EXPECT_LT(fs::file_size(P(name)), fs::file_size(P("full.jpg"))) << name;
    }
    const test::TReadBack bare = test::ReadBack(P("bare.png"));
    // Exif, XMP and the colour profile must all be gone, not just the GPS data.
    EXPECT_TRUE(bare.Exif.empty() && bare.Xmp.empty() && bare.Icc.empty());
}

TEST_F(BatchTool, CommandLineTable) {
    const std::string input = WriteInput("in.bmp", Pattern(4, 4));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text; // expected in stdout (status 0) or stderr
    };
    // Relative names such as "out.jpg" and "o" mean files in the test's folder, because Shell
    // changes to it first. Where an option has a short and a long form, the message must name the
    // one that was typed.
    const Case cases[] = {
        {{"--help"}, 0, "Exit status:"},
        {{"--help"}, 0, "sepia"},
        {{"--version"}, 0, "tavrix-batch (Tavrix) 3\n"},
        {{"--bogus"}, 2, "unknown option '--bogus'"},
        {{"--help=1"}, 2, "takes no value"},
        {{"-j", "0", "--out-dir", "o", input}, 2, "-j needs a whole number"},
        {{"--jobs=x", "--out-dir", "o", input}, 2, "--jobs needs a whole number"},
        {{"--threads"}, 2, "--threads needs a value"},
        {{"--quality", "0", input, "out.jpg"}, 2, "--quality needs a whole number from 1 to 100"},
        {{"--quality=101", input, "out.jpg"}, 2, "--quality needs a whole number from 1 to 100"},
        {{"--strip-gps=yes", input, "out.jpg"}, 2, "takes no value"},
        {{input, "-", "invert"}, 2, "needs --to"},
        {{"--to", "png", input, "out.bmp"}, 2, "--to goes with -"},
        {{"--to", "xcf", input, "-"}, 2, "--to takes bmp, jpg, gif, png, webp or tiff"},
        {{"--to", "heic", input, "-"}, 2, "--to: heic pictures are read, never written"},
        {{input, "out.AVIF"}, 2, "out.AVIF: .AVIF pictures are read, never written"},
        {{"--from", "list.txt", input, "out.bmp"}, 2, "--from goes with --out-dir"},
        {{"--out-dir", "o", "-"}, 2, "one-file form only"},
        {{"--out-dir", "o", "--from", "-", "-"}, 2, "one-file form only"},
        {{"--out-dir", "o"}, 2, "no input files"},
        {{input}, 2, "an INPUT and an OUTPUT are needed"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        // Answers to a request belong on standard output, complaints on standard error; looking in
        // the right one checks that too.
        const std::string& where = c.status == 0 ? r.out : r.err;
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_NE(where.find(c.text), std::string::npos)
            << ::testing::PrintToString(c.args) << ": " << where;
        if (c.status) {
            EXPECT_EQ(r.ErrLines(), 1) << r.err;
        }
    }
    // Several refused command lines name this folder for their output; it must not be made before
    // the whole line is accepted.
    EXPECT_FALSE(fs::exists(dir / "o"));
}

TEST_F(BatchTool, JobsAtOnceAndListsOfNamesGiveTheSamePictures) {
    std::vector<std::string> inputs;
    for (int n = 0; n < 5; ++n)
        inputs.push_back(WriteInput(Numbered("in", n, ".bmp"), Pattern(40 + n, 30 - n)));
    // The random effects too: every picture starts from the seed, whatever ran beside it.
    const std::vector<std::string> chain = {"--", "noise=150", "spray", "blocks", "invert"};
    // Builds the full command line from its parts: the options, the common seed and folder, the
    // input names, then the effects, which start with "--". The options come by value because the
    // rest is appended to them.
    const auto runInto = [&](const std::string& out, std::vector<std::string> options,
                             const std::vector<std::string>& names) {
        options.insert(options.end(), {"--seed", "9", "--out-dir", P(out)});
        options.insert(options.end(), names.begin(), names.end());
        options.insert(options.end(), chain.begin(), chain.end());
        return Run(options);
    };
    // One job at a time gives the reference that the three other ways of running are compared
    // with.
    const RunResult one = runInto("one", {"-j", "1"}, inputs);
    ASSERT_EQ(one.status, 0) << one.err;
    // The count is attached to the letter here, to cover that spelling as well.
    const RunResult three = runInto("three", {"-j3"}, inputs);
    ASSERT_EQ(three.status, 0) << three.err;
    // "[n/N]" counts finished files, in the order they finish.
    for (int n = 1; n <= 5; ++n)
        EXPECT_NE(three.out.find(Numbered("[", n, "/5] ")), std::string::npos) << three.out;

    // The empty line between the names must be skipped and not taken as a name. Two inputs come
    // from this list and the other three from the command line.
    std::ofstream(P("names.txt")) << inputs[0] << "\n\n" << inputs[1] << "\n";
    ASSERT_EQ(
        runInto("listed", {"--from", P("names.txt")}, {inputs[2], inputs[3], inputs[4]}).status, 0);
    // For -0, where names end with a zero byte and so may hold line breaks. Appending the
    // character keeps that byte in the string, which a C string would lose.
    std::string nulNames;
    for (const std::string& input : inputs)
        nulNames += input + '\0';
    std::ofstream(P("names0"), std::ios::binary) << nulNames;
    // Written out in full because the names come through a pipe and not as arguments; the seed and
    // the effects must stay the same as in runInto, or the files would differ.
    const RunResult piped =
        Shell("cat names0 | " + Tool({"-0", "--from", "-", "--seed", "9", "--out-dir", P("piped"),
                                      "--", "noise=150", "spray", "blocks", "invert"}));
    ASSERT_EQ(piped.status, 0) << piped.err;

    for (int n = 0; n < 5; ++n) {
        const std::string name = Numbered("in", n, ".bmp");
        const std::string expected = ReadAll(dir / "one" / name);
        // A missing file reads as an empty string, so without this check two missing files would
        // count as equal.
        ASSERT_FALSE(expected.empty());
        for (const char* other : {"three", "listed", "piped"})
            EXPECT_EQ(ReadAll(dir / other / name), expected) << other << "/" << name;
    }
}

TEST_F(BatchTool, PicturesThroughPipes) {
    const TBitmap picture = Pattern(6, 5);
    // The files are named relative to the folder in the commands below, where Shell runs.
    WriteInput("in.bmp", picture);
    WritePictureFile(TPictureFormat::Png, picture, P("in.png"));
    // The format of standard input is found from its content, not a name.
    const RunResult r =
        Shell("cat in.png | " + Tool({"-", "-", "--to", "bmp", "invert"}) + " | cat > piped.bmp");
    // The status of a pipeline is that of its last command, here cat; the picture compared next is
    // what shows that the tool did its work.
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("piped.bmp")), Inverted(picture));
    // With a named output no --to is needed, since the extension gives the format.
    ASSERT_EQ(Shell("cat in.bmp | " + Tool({"-", "out.png"})).status, 0);
    ExpectSame(ReadPictureFile(TPictureFormat::Png, P("out.png")), picture);
    // Two copies of the tool in a row, the first writing TIFF to the pipe and the second reading
    // it; both formats are lossless here, so the picture must come through unchanged.
    ASSERT_EQ(Shell("cat in.png | " + Tool({"-", "-", "--to", "tiff"}) + " | " +
                    Tool({"-", "-", "--to", "webp"}) + " > out.webp")
                  .status,
              0);
    ExpectSame(ReadPictureFile(TPictureFormat::Webp, P("out.webp")), picture);

    const RunResult junk = Shell("echo hello | " + Tool({"-", "junk.bmp"}));
    // Input that is no picture is failed work and not a wrong command line, hence 1.
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.err.find("standard input: not a BMP, JPEG, GIF, PNG, WebP, TIFF, HEIC or AVIF"),
              std::string::npos)
        << junk.err;
    EXPECT_FALSE(fs::exists(dir / "junk.bmp"));
}

TEST_F(BatchTool, AnInterruptedRunLeavesOnlyWholePictures) {
    std::vector<std::string> args = {"-j", "2", "--out-dir", P("out")};
    // Large enough, together with the slow effects below, that the run is still busy when the
    // signal comes.
    const std::string big = WriteInput("big.bmp", Pattern(1500, 1200));
    for (int n = 0; n < 8; ++n) {
        fs::copy_file(big, P(Numbered("in", n, ".bmp")));
        args.push_back(P(Numbered("in", n, ".bmp")));
    }
    args.insert(args.end(), {"--", "blur=40", "shards", "blur=40"});
    // Stopped well before eight pictures can be done.
    const RunResult r = Shell(Tool(args) + " & sleep 0.4; kill -TERM $!; wait $!");
    // 143 is 128 + 15, the usual status for an end by SIGTERM. The word "skipped" on standard
    // error shows that the tool still wrote its summary before it ended.
    EXPECT_EQ(r.status, 143) << r.err;
    EXPECT_NE(r.err.find("skipped"), std::string::npos) << r.err;
    // Whatever was written is whole; nothing half-written or temporary is left.
    if (fs::exists(dir / "out")) {
        for (const auto& entry : fs::directory_iterator(dir / "out")) {
            EXPECT_EQ(entry.path().extension(), ".bmp") << entry.path();
            // A file cut short would fail to read, so a successful read with the full width stands
            // for a whole picture.
            EXPECT_EQ(ReadPictureFile(TPictureFormat::Bmp, entry.path()).Width(), 1500)
                << entry.path();
        }
    }
}

TEST_F(BatchTool, ProgressLineOnlyOnATerminal) {
    const std::string input = WriteInput("in.bmp", Pattern(4, 4));
    // Already a quoted command line; it is quoted once more below because script takes it as a
    // single argument and hands it to a shell of its own.
    const std::string run = Tool({"--out-dir", P("out"), input, "--", "invert"});
    const RunResult plain = Run({"--out-dir", P("out"), input, "--", "invert"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Here both streams go to files, so the line that rewrites itself with carriage returns must
    // not appear.
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
    // script(1) gives the tool a pseudo-terminal for both streams.
    const RunResult onTerminal = Shell("script -qec " + Quote(run) + " /dev/null");
    ASSERT_EQ(onTerminal.status, 0) << onTerminal.err;
    // The carriage return and the escape sequence go back to the start of the line and clear it.
    // The text is looked for on standard output, because script copies there whatever the tool
    // writes to the terminal, from either stream.
    EXPECT_NE(onTerminal.out.find("\r\033[K[0/1] 0 failed"), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("done 1, failed 0, skipped 0"), std::string::npos);
}

TEST_F(BatchTool, TheReadmesGnuParallelExampleRuns) {
    // The example needs a program that may not be installed; in that case the test is reported as
    // skipped and not as failed.
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    for (const char* name : {"a.jpg", "b.jpg"})
        WritePictureFile(TPictureFormat::Jpeg, Pattern(9, 7), P(name));
    fs::create_directory(dir / "out");
    // GNU parallel replaces {} with the input name and {/} with the name without its folder. The
    // pattern *.jpg is left unquoted so that the shell expands it in the test's folder.
    const RunResult r = Shell("parallel --will-cite -j2 " + Quote(TAVRIX_BATCH_PROGRAM) +
                              " --threads 1 {} out/{/} sepia ::: *.jpg");
    ASSERT_EQ(r.status, 0) << r.err;
    // Runs after the parallel command, because direct.jpg would otherwise match *.jpg and be
    // treated as an input.
    ASSERT_EQ(Run({"a.jpg", "direct.jpg", "sepia"}).status, 0);
    // Byte for byte the same, although the direct run does not set --threads 1.
    EXPECT_EQ(ReadAll(dir / "out/a.jpg"), ReadAll(dir / "direct.jpg"));
    EXPECT_TRUE(fs::exists(dir / "out/b.jpg"));
}
