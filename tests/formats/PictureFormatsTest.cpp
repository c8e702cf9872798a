// The table of formats against what is derived from it and what is kept beside it:
// the choosers' texts, the names of files, the desktop entry, the software centre's
// page and the guide. A format added, renamed or given a new extension shows here.
#include "formats/PictureFormats.h"

#include "formats/PictureFiles.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tavrix;

namespace {

// Reads a file of the source tree byte for byte; the binary mode keeps line ends as they are
// stored. A file that cannot be opened comes back as an empty string, not as an error, so it shows
// in the callers' checks of what they found in it.
std::string ReadSource(const std::string& path) {
    std::ifstream file(std::string(TAVRIX_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns the first group of each match, in the order of the text. The pattern must therefore hold
// its wanted part in group 1. The regex is a named local because the iterators keep a pointer to
// it while they walk.
std::vector<std::string> Captures(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1].str());
    return found;
}

// Keeps the table's order, row after row, and repeats nothing away: the desktop files are compared
// with this list in order.
std::vector<std::string> AllMimeTypes() {
    std::vector<std::string> types;
    for (const TPictureFormatRow& row : PictureFormats())
        types.insert(types.end(), row.MimeTypes.begin(), row.MimeTypes.end());
    return types;
}

// Puts the prefix before each item and ", " between them: ".tif" and ".tiff" with "*" give "*.tif,
// *.tiff". An empty list gives an empty string.
std::string Joined(const TTextList& items, const std::string& prefix) {
    std::string text;
    for (const char* item : items) {
        if (!text.empty()) text += ", ";
        text.append(prefix).append(item);
    }
    return text;
}

// The cast matters: std::toupper is undefined for a negative char other than EOF.
std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The choosers' texts are the user's, byte for byte; the table only spells them.
TEST(PictureFormats, ChooserFiltersKeepTheirTexts) {
    // HEIC, HEIF and AVIF appear in the "All Supported" patterns but have no entry of their own.
    EXPECT_EQ(OpenFilter(),
              "All Supported|*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.gif;*.png;*.webp;*.tif;*.tiff;"
              "*.heic;*.heif;*.avif|"
              "Bmp Files (*.bmp)|*.bmp|"
              "Jpg Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
              "Gif Files (*.gif)|*.gif|Png Files (*.png)|*.png|"
              "Webp Files (*.webp)|*.webp|Tif Files (*.tif;*.tiff)|*.tif;*.tiff");
    // A save entry offers one extension per format, the row's first, where the open chooser lists
    // them all: "*.jpg" here against four for Jpg above.
    EXPECT_EQ(SaveFilter(), "Bmp Files (*.bmp)|*.bmp|Jpg Files (*.jpg)|*.jpg|Gif Files "
                            "(*.gif)|*.gif|Png Files (*.png)|*.png|Webp Files (*.webp)|*.webp|"
                            "Tif Files (*.tif)|*.tif");
    // The formats stand in the order of the save entries, so the position of an entry names its
    // format.
    EXPECT_EQ(SaveFilterFormats(),
              (std::vector<TPictureFormat>{TPictureFormat::Bmp, TPictureFormat::Jpeg,
                                           TPictureFormat::Gif, TPictureFormat::Png,
                                           TPictureFormat::Webp, TPictureFormat::Tiff}));
}

TEST(PictureFormats, EveryRowNamesItsFilesOnceAndRecognisesWhatItWrites) {
    // The sets live across all rows, so a name used twice is caught between two formats as well as
    // inside one.
    std::set<std::string> extensions, mimeTypes, batchNames;
    for (const TPictureFormatRow& row : PictureFormats()) {
        SCOPED_TRACE(std::string(row.Name));
        // Compares addresses, not contents: the lookup must lead back to this very row, which also
        // fails when two rows claim one format.
        EXPECT_EQ(&FormatRow(row.Format), &row);
        // This one must stop the test, because front() of an empty list below is undefined.
        ASSERT_GT(row.Extensions.size(), 0u);
        EXPECT_GT(row.MimeTypes.size(), 0u);
        EXPECT_STREQ(ExtensionOf(row.Format), row.Extensions.front());
        for (const char* extension : row.Extensions) {
            EXPECT_TRUE(extensions.insert(extension).second) << extension << " twice";
            // The table's spelling is raised to capitals first, so ".JPG" has to be found as
            // ".jpg" is.
            EXPECT_EQ(FormatFromExtension(Upper(extension)), row.Format) << extension;
        }
        for (const char* type : row.MimeTypes)
            EXPECT_TRUE(mimeTypes.insert(type).second) << type << " twice";
        EXPECT_TRUE(batchNames.insert(std::string(row.BatchName)).second) << row.BatchName;
        EXPECT_EQ(CanSave(row.Format), row.CanWrite());
        // A format that can be written is saved as itself; one that is only read is saved as
        // ReadOnlyFallback.
        EXPECT_EQ(SaveFormatFor(row.Format), row.CanWrite() ? row.Format : ReadOnlyFallback);
        // The rest needs a writer; EncodePicture throws for a format without one.
        if (!row.CanWrite()) continue;
        // What a writer writes its own row's signature claims, and no other row's.
        EXPECT_FALSE(row.FilterLabel.empty()) << "the save chooser needs a label";
        const std::vector<std::uint8_t> file = EncodePicture(row.Format, TBitmap(5, 3, pf24bit));
        EXPECT_EQ(FormatFromSignature(file), row.Format);
        // FormatFromSignature gives a single answer and so cannot show a second claimant. Each
        // other row's signature is asked directly.
        for (const TPictureFormatRow& other : PictureFormats()) {
            if (&other != &row) {
                EXPECT_FALSE(other.Signature(file)) << other.Name;
            }
        }
    }
    // Otherwise SaveFormatFor would send read-only pictures to a format that cannot be saved
    // either.
    EXPECT_TRUE(FormatRow(ReadOnlyFallback).CanWrite());
}

TEST(PictureFormats, MessagesListTheFormatsOfTheTable) {
    const TFailureArgs args = UnsupportedFormatArgs("/tmp/a.xcf");
    // The English text lists extensions in table order, with "or" before the last one.
    EXPECT_EQ(FailureText(TFailure::UnsupportedFormat, args, TLanguage::English),
              "/tmp/a.xcf: unknown picture type (use .bmp, .jpg, .jpeg, .jpe, .jfif, .gif, .png, "
              ".webp, .tif, .tiff, .heic, .heif or .avif)");
    // Without a path the text begins with the message itself, and the Russian one names formats
    // instead of extensions.
    EXPECT_EQ(
        FailureText(TFailure::UnsupportedFormat, UnsupportedFormatArgs({}), TLanguage::Russian),
        "Неподдерживаемый формат файла. Откройте картинку BMP, JPEG, GIF, PNG, WebP, TIFF, "
        "HEIC или AVIF.");
    // Batch names are a column of their own, not the first extension without its dot: TIFF is
    // "tiff" here and ".tif" in the save chooser.
    EXPECT_EQ(BatchFormatNames(),
              (std::vector<std::string>{"bmp", "jpg", "gif", "png", "webp", "tiff"}));
    // A format never written says which it is, not another.
    try {
        EncodePicture(TPictureFormat::Heif, TBitmap(2, 2, pf24bit));
        FAIL() << "HEIF has no writer";
    } catch (const EFailure& e) {
        // The message takes both the format's name and its first extension, which differ here:
        // HEIF and .heic.
        EXPECT_STREQ(e.what(), "Cannot encode HEIF: .heic files are read, never written");
    }
}

TEST(PictureFormats, DesktopEntryAndSoftwareCentreOfferEveryMimeType) {
    const std::vector<std::string> types = AllMimeTypes();
    // The leading newline ties the key to the start of a line, and the group ends with that line.
    const std::vector<std::string> entry =
        Captures(ReadSource("desktop/ru.quorvane.tavrix.desktop"), "\nMimeType=([^\n]*)");
    // Exactly one such line may exist, and entry[0] is read next.
    ASSERT_EQ(entry.size(), 1u);
    std::string listed;
    // Each type is followed by a semicolon, the last one too, as lists in desktop entries are
    // written.
    for (const std::string& type : types)
        listed += type + ";";
    EXPECT_EQ(entry[0], listed);
    EXPECT_EQ(Captures(ReadSource("desktop/ru.quorvane.tavrix.metainfo.xml.in"),
                       "<mediatype>([^<]*)</mediatype>"),
              types);
}

// The guide's table: | format | extensions | saved | metadata |, a row per format.
TEST(PictureFormats, GuideTableHasEveryFormat) {
    const std::string page = ReadSource("help/open.html");
    const std::size_t start = page.find("<table class=\"formats\">");
    ASSERT_NE(start, std::string::npos) << "help/open.html has no table of formats";
    // Cuts the page down to this table, so that rows of other tables on it are not counted.
    const std::string table = page.substr(start, page.find("</table>", start) - start);
    // Matches rows whose first four cells are plain text; a tag inside a cell would make the row
    // drop out and the count below fail.
    const std::regex cells("<tr><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td>");
    // The matches hold iterators into table, which must stay alive and unchanged as long as they
    // are used.
    std::vector<std::smatch> rows{std::sregex_iterator(table.begin(), table.end(), cells),
                                  std::sregex_iterator()};
    // Guide rows and table rows are paired by index from here on, so the counts must agree first.
    ASSERT_EQ(rows.size(), PictureFormats().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TPictureFormatRow& row = PictureFormats()[i];
        SCOPED_TRACE(std::string(row.Name));
        std::string names;
        for (const std::string& name : KnownNames(row)) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        EXPECT_EQ(rows[i][1].str(), names);
        EXPECT_EQ(rows[i][2].str(), Joined(row.Extensions, "*"));
        EXPECT_EQ(rows[i][3].str(), row.CanWrite() ? "да" : "нет");
        std::vector<std::string> kinds;
        // The kinds are named in this fixed order: a format that carries Exif and Icc alone must
        // read "EXIF, профиль" in the guide.
        const TMetadataKinds& c = row.Carries;
        for (const auto& [has, name] :
             {std::pair{c.Exif, "EXIF"}, std::pair{c.Xmp, "XMP"}, std::pair{c.Iptc, "IPTC"},
              std::pair{c.Icc, "профиль"}, std::pair{c.Text, "текст"}})
            if (has) kinds.push_back(name);
        std::string carried;
        for (const std::string& kind : kinds) {
            if (!carried.empty()) carried += ", ";
            carried += kind;
        }
        EXPECT_EQ(rows[i][4].str(), kinds.empty() ? "—" : carried);
    }
    // The save page's table of types follows the save chooser.
    const std::vector<std::string> types =
        Captures(ReadSource("help/save.html"), "<tr><td>([^<]*\\(\\*[^<]*\\))</td>");
    std::vector<std::string> entries;
    // Rebuilds the visible half of a save entry, such as "Jpg Files (*.jpg)", and expects the page
    // to list them in the chooser's order.
    for (const TPictureFormat format : SaveFilterFormats())
        entries.push_back(std::string(FormatRow(format).FilterLabel) + " (*" + ExtensionOf(format) +
                          ")");
    EXPECT_EQ(types, entries);
}
