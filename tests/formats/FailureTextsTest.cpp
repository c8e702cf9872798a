// The failures the readers and writers report: each speaks Russian in the window
// and English in the batch tool, and the window's text names the file.
#include "formats/PictureFiles.h"
#include "platform/Errors.h"
#include "support/ScratchFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace tavrix;
using tavrix::test::ReadBytes;
using tavrix::test::ScratchDir;
using tavrix::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

bool HasCyrillic(const std::string& text) {
    // Cyrillic letters are 0xD0 or 0xD1 followed by a continuation byte in UTF-8.
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\xD0' || c == '\xD1'; });
}

std::vector<std::uint8_t> Fixture(const std::string& name) {
    const char* dir = std::getenv("TAVRIX_FIXTURES");
    return ReadBytes(std::string(dir ? dir : "tests/fixtures") + "/" + name);
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

} // namespace

TEST(FailureTexts, EveryFailureHasBothTextsWithEveryFieldFilled) {
    const TFailureArgs args{.Path = "/home/u/Фото/x.jpg",
                            .Format = "JPEG",
                            .Detail = "Bogus marker length",
                            .SystemError = ENOENT};
    std::size_t index = 0;
    for (const TFailureText& row : FailureTexts()) {
        SCOPED_TRACE(row.English);
        EXPECT_EQ(std::size_t(row.Failure), index++) << "rows in the order of TFailure";
        const std::string english = FailureText(row.Failure, args, TLanguage::English);
        const std::string russian = FailureText(row.Failure, args, TLanguage::Russian);
        const std::string bare = FailureText(row.Failure, {}, TLanguage::Russian);
        for (const std::string& text : {english, russian, bare})
            EXPECT_EQ(text.find('{'), std::string::npos) << text;
        // The one text the user has always read in English stays so.
        if (row.Failure == TFailure::InvalidBitmap) {
            EXPECT_EQ(russian, InvalidBitmapText);
            continue;
        }
        EXPECT_FALSE(HasCyrillic(std::string(row.English))) << row.English;
        EXPECT_TRUE(HasCyrillic(russian)) << russian;
        // A remembered file that is gone is told by its whole path: its name alone
        // does not say where it was looked for.
        if (row.Failure == TFailure::FileNotFound) {
            EXPECT_EQ(russian, "Файл не найден: /home/u/Фото/x.jpg");
            continue;
        }
        // Russian names the file by its name alone, unless the failure has no file.
        if (row.RussianWithoutFile.empty()) {
            EXPECT_NE(russian.find("«x.jpg»"), std::string::npos) << russian;
        } else {
            EXPECT_EQ(bare.find("«"), std::string::npos) << bare;
        }
        EXPECT_EQ(russian.find("/home"), std::string::npos) << russian;
    }
    EXPECT_EQ(index, FailureTexts().size());
}

TEST(FailureTexts, SystemErrorsOfFilesHaveRussianReasons) {
    EXPECT_EQ(SystemErrorText(ENOENT, TLanguage::Russian), "нет такого файла");
    EXPECT_EQ(SystemErrorText(ENOENT, TLanguage::English), "No such file or directory");
    for (int error : {EACCES, EISDIR, ENOSPC, EROFS, ENOTDIR, ELOOP})
        EXPECT_TRUE(HasCyrillic(SystemErrorText(error, TLanguage::Russian))) << error;
    EXPECT_EQ(SystemErrorText(12345, TLanguage::Russian), "системная ошибка 12345");
}

// Real files through the real readers and writers: what the window shows, and the
// batch tool's English beside it.
TEST(FailureTexts, ReadersAndWritersReportInBothLanguages) {
    const fs::path dir = ScratchDir("failure-texts");
    fs::create_directory(dir / "folder.bmp");
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    const struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes; // empty: no file of that name
        TPictureFormat Format;
        const char* Russian;
        const char* English; // the start of it
    } cases[] = {
        {"missing.jpg",
         {},
         TPictureFormat::Jpeg,
         "Не удалось открыть файл «missing.jpg»: нет такого файла",
         "Cannot open file \""},
        {"folder.bmp",
         {},
         TPictureFormat::Bmp,
         "Не удалось открыть файл «folder.bmp»: это папка",
         "Cannot open file \""},
        {"cut.jpg", Cut(Fixture("jpeg-colour.jpg"), 200), TPictureFormat::Jpeg,
         "Файл «cut.jpg» обрывается раньше, чем картинка",
         "JPEG image is not valid: the file ends before the picture does"},
        {"cut.png", Cut(Fixture("png-palette.png"), 60), TPictureFormat::Png,
         "Файл «cut.png» обрывается раньше, чем картинка",
         "PNG image is not valid: the file ends before the picture does"},
        {"cut.gif", Cut(Fixture("gif-offset.gif"), 30), TPictureFormat::Gif,
         "Файл «cut.gif» обрывается раньше, чем картинка",
         "GIF image is not valid: the file ends before the picture does"},
        {"text.png", text, TPictureFormat::Png, "Файл «text.png» — не картинка PNG",
         "PNG image is not valid: wrong signature"},
        {"text.bmp", text, TPictureFormat::Bmp, "Bitmap image is not valid",
         "Bitmap image is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = dir / c.Name;
        if (!c.Bytes.empty()) WriteBytes(path, c.Bytes);
        try {
            ReadPictureFile(c.Format, path.string());
            ADD_FAILURE() << "read without an error";
        } catch (const EFailure& e) {
            EXPECT_EQ(RussianText(e), c.Russian);
            EXPECT_EQ(std::string(e.what()).rfind(c.English, 0), 0u) << e.what();
        }
    }

    try {
        WritePictureFile(TPictureFormat::Png, TBitmap(2, 2), (dir / "no/such/x.png").string());
        ADD_FAILURE() << "written without an error";
    } catch (const EFailure& e) {
        EXPECT_EQ(RussianText(e), "Не удалось записать файл «x.png»: нет такого файла");
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + (dir / "no/such/x.png").string() +
                                             "\": No such file or directory");
    }
}

// The size over the limits, or over what the machine's free memory holds (an
// injected figure), is refused before any allocation with the size and the largest.
TEST(FailureTexts, TooLargeAPictureTellsItsSizeTheLargestAndTheFile) {
    struct Case {
        std::int64_t width, height;
        std::optional<std::int64_t> available;
        const char* russian; // empty: allowed
    };
    const Case cases[] = {
        {100000,
         100000,
         {},
         "Картинка слишком велика: 100000 × 100000 точек, наибольшая — "
         "268 435 456 точек"},
        {17000,
         17000,
         {},
         "Картинка слишком велика: 17000 × 17000 точек, наибольшая — "
         "268 435 456 точек"},
        {20000, 10000, {}, ""}, // a 200 MP panorama
        {12000, 12000, std::int64_t(300) << 20,
         "Картинка слишком велика: 12000 × 12000 точек, наибольшая — 104 857 600 точек"},
        {4000, 4000, std::int64_t(3) << 20, ""},  // under 2^24 pixels memory is not asked
        {4096, 4096, std::int64_t(48) << 20, ""}, // 2^24 pixels in exactly 48 MiB
        {4096, 4097, std::int64_t(48) << 20,
         "Картинка слишком велика: 4096 × 4097 точек, наибольшая — 16 777 216 точек"},
    };
    for (const Case& c : cases) {
        SetAvailableMemory(c.available ? c.available : std::int64_t(1) << 40);
        try {
            CheckBitmapSize(c.width, c.height);
            EXPECT_STREQ(c.russian, "") << c.width << "x" << c.height;
        } catch (EFailure& e) {
            EXPECT_EQ(RussianText(e), c.russian);
            if (c.width == 100000) {
                e.SetPath("/tmp/huge.png");
                EXPECT_EQ(RussianText(e), "Картинка в файле «huge.png» слишком велика: 100000 × "
                                          "100000 точек, наибольшая — 268 435 456 точек");
                EXPECT_EQ(std::string(e.what()), "Picture too large: 100000 × 100000 pixels, the "
                                                 "largest has 268 435 456");
            }
        }
    }
    SetAvailableMemory(std::nullopt);
    ASSERT_TRUE(AvailableMemory()); // the system's own figure again
    EXPECT_GT(*AvailableMemory(), 0);
}
