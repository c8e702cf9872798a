#include "document/EffectCommand.h"
#include "formats/PictureFiles.h"
#include "support/ExifJpeg.h"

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
    int status = -1;
    std::string out, err;
    int ErrLines() const {
        int n = 0;
        for (char c : err)
            n += c == '\n';
        return n;
    }
};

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

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
        char name[] = "/tmp/tavrix-batch-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }

    RunResult Run(const std::vector<std::string>& args) const {
        std::string command = Quote(TAVRIX_BATCH_PROGRAM);
        for (const std::string& a : args)
            command.append(" ").append(Quote(a));
        command.append(" >")
            .append(Quote(P("stdout.txt")))
            .append(" 2>")
            .append(Quote(P("stderr.txt")));
        RunResult r;
        const int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadAll(dir / "stdout.txt");
        r.err = ReadAll(dir / "stderr.txt");
        return r;
    }

    std::string WriteInput(const std::string& name, const TBitmap& picture) const {
        WritePictureFile(TPictureFormat::Bmp, picture, P(name));
        return P(name);
    }

    // The files in the folder besides the captured output.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TBitmap Inverted(const TBitmap& picture) {
    TBitmap result = picture;
    for (int y = 0; y < result.Height(); ++y)
        for (int x = 0; x < result.Width(); ++x)
            result.SetPixel(x, y, picture.Pixel(x, y) ^ 0xFFFFFF);
    return result;
}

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
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("once.bmp")), Inverted(picture));

    r = Run({input, P("twice.png"), "invert", "invert"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectSame(ReadPictureFile(TPictureFormat::Png, P("twice.png")), picture);

    r = Run({"--threads", "3", "--seed", "7", input, P("converted.gif")}); // a conversion
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPictureFile(TPictureFormat::Gif, P("converted.gif")).Width(), 5);
}

TEST_F(BatchTool, BadRequestsFailWithOneLineAndNoOutput) {
    const std::string input = WriteInput("in.bmp", Pattern(4, 4));
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool canLock = access((dir / "locked").c_str(), W_OK) != 0; // root writes anywhere
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string output; // must not exist afterwards
    };
    const std::vector<Case> cases = {
        {"unknown command", {input, P("out.bmp"), "invert", "frobnicate"}, P("out.bmp")},
        {"value for a command that takes none", {input, P("out.bmp"), "invert=3"}, P("out.bmp")},
        {"unreadable input", {P("missing.bmp"), P("out.bmp"), "invert"}, P("out.bmp")},
        {"input that is no picture", {P("stdout.txt.bmp"), P("out.bmp")}, P("out.bmp")},
        {"unknown output type", {input, P("out.tif"), "invert"}, P("out.tif")},
        {"output in a missing folder",
         {input, P("nowhere/out.bmp"), "invert"},
         P("nowhere/out.bmp")},
        {"bad seed", {"--seed", "x", input, P("out.bmp")}, P("out.bmp")},
        {"no threads", {"--threads", "0", input, P("out.bmp")}, P("out.bmp")},
        {"bad thread count", {"--seed", "1", "--threads", "-2", input, P("out.bmp")}, P("out.bmp")},
    };
    std::ofstream(P("stdout.txt.bmp")) << "not a bitmap at all";
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_EQ(r.ErrLines(), 1) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.rfind("tavrix-batch: ", 0), 0u) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(c.output)) << c.what;
    }
    if (canLock) {
        const RunResult r = Run({input, P("locked/out.bmp"), "invert"});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.ErrLines(), 1) << r.err;
        EXPECT_TRUE(fs::is_empty(dir / "locked"));
    }
    // Nothing was left behind: no output, no temporary file.
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.bmp", "locked", "stdout.txt.bmp"}));
}

TEST_F(BatchTool, AFailedRunLeavesAnExistingOutputAlone) {
    const std::string input = WriteInput("in.bmp", Pattern(4, 4));
    std::ofstream(P("out.bmp")) << "keep me";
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
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("out/a.bmp")), Inverted(a));
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("out/b.bmp")), Inverted(b));

    // One bad input among good ones: the others are still done, the status says so.
    const RunResult mixed = Run({"--out-dir", P("out"), P("missing.bmp"), inA, "--", "invert"});
    EXPECT_NE(mixed.status, 0);
    EXPECT_EQ(mixed.ErrLines(), 1) << mixed.err;
    EXPECT_EQ(std::count(mixed.out.begin(), mixed.out.end(), '\n'), 1);

    // A missing folder is made; a second input of the same name never replaces the
    // first one's output.
    fs::create_directory(dir / "other");
    const std::string sameName = WriteInput("other/a.bmp", b);
    const RunResult clash = Run({"--out-dir", P("new/out"), inA, sameName, "--", "invert"});
    EXPECT_NE(clash.status, 0);
    EXPECT_EQ(clash.ErrLines(), 1) << clash.err;
    ExpectSame(ReadPictureFile(TPictureFormat::Bmp, P("new/out/a.bmp")), Inverted(a));
}

TEST_F(BatchTool, PhotosComeOutUprightUnlessAskedToKeepTheStoredPixels) {
    // Stored 8 x 16 with a tag that turns it a quarter to the right: shown 16 x 8.
    const std::vector<std::uint8_t> jpeg = test::WithApp1(
        EncodePicture(TPictureFormat::Jpeg, Pattern(8, 16)), test::ExifOrientationBlock(6));
    std::ofstream(P("phone.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    ASSERT_EQ(Run({P("phone.jpg"), P("upright.bmp")}).status, 0);
    ASSERT_EQ(Run({"--keep-orientation", P("phone.jpg"), P("stored.bmp")}).status, 0);
    const TBitmap upright = ReadPictureFile(TPictureFormat::Bmp, P("upright.bmp"));
    const TBitmap stored = ReadPictureFile(TPictureFormat::Bmp, P("stored.bmp"));
    EXPECT_EQ(upright.Width(), 16);
    EXPECT_EQ(upright.Height(), 8);
    EXPECT_EQ(stored.Width(), 8);
    EXPECT_EQ(stored.Height(), 16);
    // The stored bottom-left pixel is the upright top-left one.
    EXPECT_EQ(upright.Pixel(0, 0), stored.Pixel(0, 15));
}
