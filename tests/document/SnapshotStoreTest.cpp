// The undo history's store: every state back exactly, in memory, packed or spilled;
// the budget; what a full disk or a damaged file does to it.
#include "document/SnapshotStore.h"

#include "document/PictureDocument.h"
#include "support/StoreOptions.h"
#include "support/TestPictures.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Smooth with a little noise: packs well, as photos do.
TBitmap SmoothPicture(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.Row(y) + 3 * x;
            p[0] = std::uint8_t(x / 4 + random() % 3);
            p[1] = std::uint8_t(y / 4 + random() % 3);
            p[2] = std::uint8_t((x + y) / 8 + seed);
        }
    return b;
}

// A fresh folder of its own under the test's temporary folder.
std::string TempFolder(const char* name) {
    const std::string folder =
        ::testing::TempDir() + "snapshot-store-" + name + "-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    return folder;
}

std::size_t FilesIn(const std::string& folder) {
    if (!std::filesystem::exists(folder)) return 0;
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder),
                                     std::filesystem::directory_iterator()));
}

bool PlainWrite(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    return pwrite(fd, data, size, off_t(offset)) == ssize_t(size);
}

TSnapshotStoreOptions SpillAll(const std::string& folder) {
    TSnapshotStoreOptions o;
    o.BudgetBytes = 0;
    o.SpillFolder = folder;
    o.Background = false;
    return o;
}

} // namespace

TEST(TSnapshotStore, EveryFormatAndSizeComesBackExactlyPackedAndSpilled) {
    const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
    struct Size {
        int w, h;
    };
    // One pixel; odd widths whose rows end in padding; several bands of rows.
    const Size sizes[] = {{1, 1}, {7, 3}, {333, 5}, {1100, 800}};
    const std::string folder = TempFolder("formats");
    TSnapshotStore packed(InMemory());
    TSnapshotStore spilled(SpillAll(folder));
    unsigned seed = 1;
    for (TPixelFormat pf : formats)
        for (const Size& s : sizes)
            for (bool ownPalette : {true, false}) {
                if (!ownPalette && !IsPaletteFormat(pf)) continue;
                SCOPED_TRACE(testing::Message() << "format " << int(pf) << ", " << s.w << "x" << s.h
                                                << (ownPalette ? "" : ", default palette"));
                const TBitmap picture = RandomPicture(s.w, s.h, pf, ++seed, ownPalette);
                const TSnapshotStore::Id inMemory = packed.Put(picture);
                const TSnapshotStore::Id onDisk = spilled.Put(picture);
                EXPECT_FALSE(packed.IsWhole(inMemory));
                EXPECT_FALSE(spilled.IsWhole(onDisk));
                EXPECT_TRUE(SameBytes(packed.Copy(inMemory), picture));
                TBitmap back = Uniform(2, 2, clRed);
                spilled.Take(onDisk, back);
                EXPECT_TRUE(SameBytes(back, picture));
            }
    EXPECT_EQ(spilled.Figures().SpilledStates, 0u);
    EXPECT_EQ(packed.Figures().SpilledStates, 0u);
    EXPECT_GT(packed.Figures().States, 20u);
}

// The newest step is kept as it is: taking it back hands over its memory.
TEST(TSnapshotStore, WholeStateIsSwappedInAndTheOthersArePacked) {
    TSnapshotStore store(InMemory());
    TBitmap whole = SmoothPicture(64, 64, 1);
    const std::uint8_t* memory = whole.Row(0);
    const TSnapshotStore::Id id = store.Put(std::move(whole), true);
    const TSnapshotStore::Id other = store.Put(SmoothPicture(64, 64, 2));
    EXPECT_TRUE(store.IsWhole(id));
    EXPECT_FALSE(store.IsWhole(other));
    TBitmap picture;
    store.Take(id, picture);
    EXPECT_EQ(picture.Row(0), memory);
}

TEST(TUndoHistory, KeepsTheNewestStepWholeAndPacksTheRestInTheBackground) {
    TUndoHistory history(std::make_shared<TSnapshotStore>(InMemory()));
    TSnapshotStoreOptions background = InMemory();
    background.Background = true;
    TUndoHistory behind(std::make_shared<TSnapshotStore>(background));
    std::vector<TBitmap> states;
    for (unsigned i = 0; i < 6; ++i) {
        states.push_back(SmoothPicture(200, 150, i));
        history.Push(states.back(), i);
        behind.Push(states.back(), i);
    }
    behind.Store().WaitIdle();
    for (const TUndoHistory* h : {&history, &behind}) {
        const TSnapshotFigures f = h->Store().Figures();
        EXPECT_EQ(f.WholeStates, 1u);
        EXPECT_LT(f.PackedBytes, f.PackedPictureBytes / 2) << "smooth pictures pack well";
    }
    TBitmap picture;
    for (std::size_t i = states.size(); i-- > 0;) {
        EXPECT_TRUE(SameBytes(behind.Newest(), states[i]));
        ASSERT_EQ(behind.PopInto(picture), std::optional<std::uint64_t>(i));
        EXPECT_TRUE(SameBytes(picture, states[i]));
    }
    EXPECT_FALSE(behind.PopInto(picture));
}

// Effects on one file, then another of a different size and format opened over it,
// then more effects: every undo gives back its state exactly, whether the steps
// stay in memory or go to the spill file, packed while the effects go on.
TEST(TUndoHistory, ManyStepsAcrossOpenedFilesComeBackExactly) {
    const TEffectCommand* commands[] = {FindCommandById("invert"), FindCommandById("mirror"),
                                        FindCommandById("sepia"), FindCommandById("smooth")};
    const TBitmap files[] = {RandomPicture(120, 90, pf8bit, 7), SmoothPicture(301, 77, 3),
                             RandomPicture(64, 200, pf32bit, 9)};
    for (std::size_t budget : {std::size_t(1) << 40, std::size_t(0), std::size_t(100000)}) {
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        TSnapshotStoreOptions options;
        options.BudgetBytes = budget;
        options.SpillFolder = TempFolder("many");
        TPictureDocument doc(options);
        std::vector<TBitmap> states;
        int step = 0;
        for (const TBitmap& file : files) {
            doc.Picture() = file;
            for (int i = 0; i < 8; ++i) {
                states.push_back(doc.Picture());
                ASSERT_TRUE(doc.RunCommand(*commands[step++ % 4], TEffectArgs{}));
            }
        }
        doc.History().Store().WaitIdle();
        if (budget == 0) {
            EXPECT_EQ(doc.History().Store().Figures().SpilledStates, states.size() - 1);
        }
        for (std::size_t i = states.size(); i-- > 0;) {
            doc.UndoLastEffect();
            ASSERT_TRUE(SameBytes(doc.Picture(), states[i])) << "step " << i;
        }
        EXPECT_EQ(doc.History().Count(), 0u);
    }
}

// States that do not pack (random bytes) under a budget of a few of them: the
// memory held stays within the budget and the newest whole step; the rest goes to
// the file, which shrinks back to nothing as the steps are taken back.
TEST(TSnapshotStore, BudgetSendsTheOldestStatesToTheFile) {
    const std::string folder = TempFolder("budget");
    TSnapshotStoreOptions options;
    options.BudgetBytes = 3 * 300 * 300 * 3;
    options.SpillFolder = folder;
    std::uint64_t largestFile = 0;
    {
        TUndoHistory history(std::make_shared<TSnapshotStore>(options));
        std::vector<TBitmap> states;
        for (unsigned i = 0; i < 12; ++i) {
            states.push_back(RandomPicture(300, 300, pf24bit, i));
            history.Push(states.back(), i);
            history.Store().WaitIdle();
            const TSnapshotFigures f = history.Store().Figures();
            EXPECT_LE(f.WholeBytes + f.PackedBytes, options.BudgetBytes + 300 * 300 * 3);
            largestFile = std::max(largestFile, f.SpilledBytes);
        }
        EXPECT_GE(history.Store().Figures().SpilledStates, 8u);
        TBitmap picture;
        while (!states.empty()) {
            history.PopInto(picture);
            ASSERT_TRUE(SameBytes(picture, states.back()));
            states.pop_back();
        }
        EXPECT_EQ(history.Store().Figures().SpilledBytes, 0u);
    }
    EXPECT_GT(largestFile, 0u);
    EXPECT_EQ(FilesIn(folder), 0u);
}

// A full disk and a folder that cannot be made: everything stays in memory and
// comes back, and the owner hears of it once.
TEST(TSnapshotStore, SpillFailuresKeepTheStatesInMemoryAndTellOnce) {
    const std::string plainFile = TempFolder("not-a-folder");
    { std::ofstream(plainFile) << "x"; }
    struct Case {
        const char* name;
        std::string folder;
        TSpillWriter writer;
    };
    const Case cases[] = {
        {"full disk", TempFolder("full"),
         [](int, const std::uint8_t*, std::size_t, std::uint64_t) {
             errno = ENOSPC;
             return false;
         }},
        {"folder under a file", plainFile + "/cache", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> told{0};
        TSnapshotStoreOptions options = SpillAll(c.folder);
        options.Writer = c.writer;
        options.OnSpillUnavailable = [&told] { ++told; };
        TSnapshotStore store(options);
        std::vector<std::pair<TSnapshotStore::Id, TBitmap>> kept;
        for (unsigned i = 0; i < 5; ++i) {
            kept.emplace_back(0, SmoothPicture(50, 40, i));
            kept.back().first = store.Put(kept.back().second);
        }
        EXPECT_EQ(told, 1);
        EXPECT_EQ(store.Figures().SpilledStates, 0u);
        for (auto& [id, picture] : kept) {
            TBitmap back;
            store.Take(id, back);
            EXPECT_TRUE(SameBytes(back, picture));
        }
    }
}

// A spilled step whose bytes were damaged on the way: the undo says so, the
// picture and its state stay, and the next undo brings the step before it.
TEST(TPictureDocument, DamagedSpilledStepIsReportedAndSkipped) {
    std::atomic<int> writes{0};
    TSnapshotStoreOptions options = SpillAll(TempFolder("damaged"));
    options.Background = true;
    options.Writer = [&writes](int fd, const std::uint8_t* data, std::size_t size,
                               std::uint64_t offset) {
        std::vector<std::uint8_t> copy(data, data + size);
        if (++writes == 2) copy[size / 2] ^= 0x10; // the second step spilled
        return PlainWrite(fd, copy.data(), size, offset);
    };
    TPictureDocument doc(options);
    doc.Picture() = SmoothPicture(80, 60, 1);
    std::vector<TBitmap> states;
    for (int i = 0; i < 4; ++i) {
        states.push_back(doc.Picture());
        doc.RunCommand(*FindCommandById("invert"));
        doc.History().Store().WaitIdle();
    }
    for (int i = 3; i >= 2; --i) {
        doc.UndoLastEffect();
        ASSERT_TRUE(SameBytes(doc.Picture(), states[std::size_t(i)]));
    }
    const TBitmap before = doc.Picture();
    const std::uint64_t state = doc.State();
    EXPECT_THROW(doc.UndoLastEffect(), EStepLost);
    EXPECT_TRUE(SameBytes(doc.Picture(), before));
    EXPECT_EQ(doc.State(), state);
    EXPECT_EQ(doc.History().Count(), 1u);
    doc.UndoLastEffect();
    EXPECT_TRUE(SameBytes(doc.Picture(), states[0]));
}

// Each store has a file of its own, which no name in the folder leads to, while it
// is in use or after.
TEST(TSnapshotStore, TwoStoresNeverShareTheirFile) {
    const std::string folder = TempFolder("two");
    std::vector<std::pair<dev_t, ino_t>> files;
    std::vector<nlink_t> links;
    const TSpillWriter recording = [&](int fd, const std::uint8_t* data, std::size_t size,
                                       std::uint64_t offset) {
        struct stat info {};
        fstat(fd, &info);
        files.emplace_back(info.st_dev, info.st_ino);
        links.push_back(info.st_nlink);
        return PlainWrite(fd, data, size, offset);
    };
    TSnapshotStoreOptions options = SpillAll(folder);
    options.Writer = recording;
    {
        TSnapshotStore first(options), second(options);
        first.Put(SmoothPicture(30, 30, 1));
        second.Put(SmoothPicture(30, 30, 2));
        EXPECT_EQ(FilesIn(folder), 0u);
    }
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
    EXPECT_EQ(links, (std::vector<nlink_t>{0, 0}));
    EXPECT_EQ(FilesIn(folder), 0u);
}

TEST(TSnapshotStore, FolderAndBudgetFromTheEnvironment) {
    struct Case {
        const char* cache;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/cache", "/home/u", "/data/cache/tavrix"},
        {nullptr, "/home/u", "/home/u/.cache/tavrix"},
        {"relative/cache", "/home/u", "/home/u/.cache/tavrix"}, // ignored, as the rules say
        {nullptr, nullptr, ""},
    };
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> cache = saved("XDG_CACHE_HOME"), home = saved("HOME");
    const auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        set("XDG_CACHE_HOME", c.cache);
        set("HOME", c.home);
        EXPECT_EQ(DefaultSpillFolder(), c.expected);
    }
    setenv("TAVRIX_UNDO_BUDGET_MIB", "512", 1);
    EXPECT_EQ(DefaultUndoBudget(), std::size_t(512) << 20);
    setenv("TAVRIX_UNDO_BUDGET_MIB", "lots", 1);
    EXPECT_GT(DefaultUndoBudget(), 0u);
    EXPECT_LE(DefaultUndoBudget(), std::size_t(2048) << 20);
    unsetenv("TAVRIX_UNDO_BUDGET_MIB");
    set("XDG_CACHE_HOME", cache ? cache->c_str() : nullptr);
    set("HOME", home ? home->c_str() : nullptr);
}
