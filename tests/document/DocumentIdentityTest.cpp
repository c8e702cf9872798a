// The history spans files, and the document's identity travels with each picture:
// after any open, paste, effect, save, undo or redo, the file a save goes to, its
// format, the metadata written back and the unsaved mark belong to the picture on
// screen.
#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"
#include "support/PhotoFixtures.h"
#include "support/ScratchFiles.h"
#include "support/StoreOptions.h"
#include "support/TestPictures.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace tavrix;
using namespace tavrix::test;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each case, since saves write over the files.
std::string Folder(const std::string& name) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("identity-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// A photo of its own size and camera, sideways (orientation 6) as a phone stores it.
std::string Photo(const std::string& folder, const std::string& name, TPictureFormat format,
                  int width, int height, const std::string& make) {
    const std::string path = folder + "/" + name;
    WritePictureFile(format, Noise(width, height, unsigned(width)), path);
    AddPhotoMetadata(path, {.Make = make});
    return path;
}

// What a document is expected to be: its file (empty for a pasted picture), format,
// metadata and the size of its picture, which tells whose pixels are on screen.
struct TExpected {
    std::string Path;
    std::optional<TPictureFormat> Format;
    bool Pasted = false;
    TPictureMetadata Metadata;
    int Width = 0, Height = 0;
};

TExpected Opened(TPictureFormat format, const std::string& path) {
    TExpected e{path, format, false, {}, 0, 0};
    const TBitmap picture = ReadPictureFile(format, path, &e.Metadata);
    // The document keeps a JPEG's way back to its blocks beside the metadata.
    e.Metadata.Moves.reset();
    e.Width = picture.Width();
    e.Height = picture.Height();
    return e;
}

} // namespace

// Steps, each followed by the document expected after it and a * while it is not
// saved: A and B open two photos, P pastes a picture, e inverts, s saves where
// Ctrl+S would (a pasted picture as pasted.bmp, after which it is the document Q),
// u undoes and r redoes.
TEST(DocumentIdentity, FollowsThePictureThroughUndoAndRedo) {
    struct Case {
        const char* what;
        const char* steps;
    };
    const Case cases[] = {
        {"undo across an open brings back the first photo as it was opened, saved",
         "A:A e:A* B:B u:A r:B u:A"},
        {"undo across a paste brings back the photo with its effect", "A:A e:A* P:P* u:A* r:P*"},
        {"a save marks the state saved: undo leaves it, redo comes back to it",
         "A:A e:A* s:A u:A* r:A e:A* u:A"},
        {"back through a paste and two photos, and forward again",
         "A:A e:A* B:B e:B* P:P* u:B* u:B u:A r:B r:B* r:P*"},
        {"a pasted picture saved is a document with a file, also after undo and redo",
         "A:A P:P* s:Q u:A r:Q e:Q* u:Q"},
        {"an effect after undo across an open stays in the first photo's document",
         "A:A e:A* B:B u:A e:A* s:A u:A*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Folder(std::to_string(&c - cases));
        const std::string a = Photo(folder, "first.jpg", TPictureFormat::Jpeg, 16, 8, "First");
        const std::string b = Photo(folder, "second.png", TPictureFormat::Png, 12, 10, "Second");
        const std::string pastedFile = folder + "/pasted.bmp";
        const TBitmap pasted = Noise(7, 5, 9);
        const std::map<char, TExpected> documents = {
            {'A', Opened(TPictureFormat::Jpeg, a)},
            {'B', Opened(TPictureFormat::Png, b)},
            {'P', {"", std::nullopt, true, {}, pasted.Width(), pasted.Height()}},
            {'Q', {pastedFile, TPictureFormat::Bmp, true, {}, pasted.Width(), pasted.Height()}},
        };
        ASSERT_NE(documents.at('A').Metadata, documents.at('B').Metadata);

        TPictureDocument doc(InMemory());
        std::istringstream steps(c.steps);
        std::string step;
        while (steps >> step) {
            SCOPED_TRACE(step);
            switch (step[0]) {
            case 'A':
                doc.Open(TPictureFormat::Jpeg, a);
                break;
            case 'B':
                doc.Open(TPictureFormat::Png, b);
                break;
            case 'P':
                doc.Paste(pasted);
                break;
            case 'e':
                doc.RunCommand(*FindCommandById("invert"));
                break;
            case 's':
                doc.Save(doc.FileFormat().value_or(TPictureFormat::Bmp),
                         doc.FilePath().empty() ? pastedFile : doc.FilePath());
                break;
            case 'u':
                doc.UndoLastEffect();
                break;
            case 'r':
                doc.RedoEffect();
                break;
            }
            const TExpected& expected = documents.at(step[2]);
            EXPECT_EQ(doc.FilePath(), expected.Path);
            EXPECT_EQ(doc.Identity().FileName(), fs::path(expected.Path).filename().string());
            EXPECT_EQ(doc.FileFormat(), expected.Format);
            EXPECT_EQ(doc.Identity().Pasted, expected.Pasted);
            EXPECT_EQ(doc.Metadata(), expected.Metadata);
            EXPECT_EQ(doc.Picture().Width(), expected.Width);
            EXPECT_EQ(doc.Picture().Height(), expected.Height);
            EXPECT_EQ(doc.Modified(), step.size() > 3 && step[3] == '*');
        }
    }
}

// The fault this mends: a save after undo across an open wrote the first photo's
// picture over the second photo's file, with the second's metadata.
TEST(DocumentIdentity, ASaveAfterUndoAcrossAnOpenWritesTheFirstPhotosFile) {
    const std::string folder = Folder("save-after-undo");
    const std::string a = Photo(folder, "first.jpg", TPictureFormat::Jpeg, 16, 8, "First");
    const std::string b = Photo(folder, "second.png", TPictureFormat::Png, 12, 10, "Second");
    const std::vector<std::uint8_t> secondBytes = ReadBytes(b);
    TPictureDocument doc(InMemory());
    doc.Open(TPictureFormat::Jpeg, a);
    const TBitmap first = doc.Picture();
    doc.RunCommand(*FindCommandById("invert"));
    doc.Open(TPictureFormat::Png, b);
    doc.UndoLastEffect();

    doc.Save(*doc.FileFormat(), doc.FilePath());
    EXPECT_EQ(ReadBytes(b), secondBytes) << "the second photo's file is untouched";
    const TBitmap written = ReadPictureFile(TPictureFormat::Jpeg, a);
    ASSERT_EQ(written.Width(), first.Width());
    ASSERT_EQ(written.Height(), first.Height());
    EXPECT_EQ(ReadBack(a).Value("Exif.Image.Make"), "First");
    EXPECT_FALSE(doc.Modified());
}

// The comparison with the picture as opened: after undo across an open or a paste it
// shows the original of the picture on screen, not of the one opened last.
TEST(DocumentIdentity, TheOriginalIsThatOfThePictureOnScreen) {
    const std::string folder = Folder("original");
    const TBitmap first = Noise(6, 4, 1), second = Noise(5, 5, 2), pasted = Noise(3, 2, 3);
    WritePictureFile(TPictureFormat::Bmp, first, folder + "/a.bmp");
    WritePictureFile(TPictureFormat::Bmp, second, folder + "/b.bmp");
    TPictureDocument doc(InMemory());
    EXPECT_FALSE(doc.HasOriginal());
    doc.Picture() = Noise(2, 2, 4);
    EXPECT_FALSE(doc.HasOriginal()) << "a picture given otherwise has none";

    const auto original = [&doc] {
        if (doc.IsOriginal()) return doc.Picture();
        TBitmap unpacked;
        doc.UnpackOriginal(unpacked);
        return unpacked;
    };
    const auto invert = [&doc] { doc.RunCommand(*FindCommandById("invert")); };
    doc.Open(TPictureFormat::Bmp, folder + "/a.bmp");
    EXPECT_TRUE(doc.IsOriginal());
    invert();
    invert();
    EXPECT_FALSE(doc.IsOriginal());
    doc.Open(TPictureFormat::Bmp, folder + "/b.bmp");
    invert();
    EXPECT_TRUE(SamePicture(original(), second));
    doc.UndoLastEffect();
    EXPECT_TRUE(doc.IsOriginal());
    doc.UndoLastEffect(); // the first photo, inverted once
    ASSERT_TRUE(doc.HasOriginal());
    EXPECT_FALSE(doc.IsOriginal());
    EXPECT_TRUE(SamePicture(original(), first));

    doc.Paste(pasted);
    EXPECT_TRUE(doc.IsOriginal());
    invert();
    EXPECT_TRUE(SamePicture(original(), pasted));
    doc.UndoLastEffect();
    doc.UndoLastEffect();
    EXPECT_TRUE(SamePicture(original(), first));
    doc.RedoEffect();
    doc.RedoEffect();
    EXPECT_TRUE(SamePicture(original(), pasted));
}

// With the history working in the background, the original is the copy made at the
// first change until the background lane has packed it, and the same picture after.
// A turn, whose undo step keeps no picture, keeps the original too.
TEST(DocumentIdentity, TheOriginalIsPackedOffTheFirstChange) {
    const std::string folder = Folder("packed-later");
    const TBitmap opened = Noise(7, 5, 5);
    WritePictureFile(TPictureFormat::Bmp, opened, folder + "/a.bmp");
    TSnapshotStoreOptions background = InMemory();
    background.Background = true;
    TPictureDocument doc(background);
    doc.Open(TPictureFormat::Bmp, folder + "/a.bmp");
    doc.RunCommand(*FindCommandById("rotate-right"));
    ASSERT_TRUE(doc.HasOriginal());
    ASSERT_FALSE(doc.IsOriginal());
    EXPECT_TRUE(SamePicture(*doc.OriginalPicture(), opened));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!doc.OriginalPacked() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(doc.OriginalPacked());
    EXPECT_TRUE(SamePicture(*doc.OriginalPicture(), opened));
    TBitmap unpacked;
    doc.UnpackOriginal(unpacked);
    EXPECT_TRUE(SamePicture(unpacked, opened));
    doc.UndoLastEffect();
    EXPECT_TRUE(doc.IsOriginal());
    EXPECT_TRUE(SamePicture(doc.Picture(), opened));
}
