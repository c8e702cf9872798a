// The README's table of effects and the guide's page of effects follow the command
// table: a renamed, moved or added effect, or a changed slider range, shows here.
#include "batch/BatchJob.h"
#include "document/EffectCommand.h"
#include "support/SourceFiles.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

using namespace tavrix;

namespace {

std::vector<std::smatch> Matches(const std::string& text, const std::regex& pattern) {
    return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
}

// The part of a Markdown page from its heading to the next heading of that level.
std::string Section(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const std::size_t end = page.find("\n## ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// "sharpness=POS", "rgb=R,G,B", "invert": how tavrix-batch --list writes each step.
std::vector<std::string> BatchForms() {
    std::vector<std::string> forms;
    std::istringstream lines(BatchEffectList());
    for (std::string line; std::getline(lines, line);)
        forms.push_back(line.substr(0, line.find(' ')));
    return forms;
}

std::string RangeOf(const TEffectCommand& c) {
    return std::to_string(c.Dialog->Range.Min) + ".." + std::to_string(c.Dialog->Range.Max);
}

} // namespace

TEST(DocumentedEffects, ReadmeTableHasEveryCommandInMenuOrder) {
    const std::string effects = Section(ReadSource("README.md"), "## Effects");
    ASSERT_FALSE(effects.empty()) << "README.md has no Effects section";
    // | "Caption" | `batch form` | what it does |
    const std::vector<std::smatch> rows =
        Matches(effects, std::regex("\n\\| \"([^\"]+)\" \\| `([^`]+)` \\| ([^\n]*) \\|"));
    const auto commands = EffectCommands();
    const std::vector<std::string> forms = BatchForms();
    ASSERT_EQ(rows.size(), commands.size());
    ASSERT_EQ(forms.size(), commands.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TEffectCommand& c = commands[i];
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(rows[i][1].str(), c.Caption);
        EXPECT_EQ(rows[i][2].str(), forms[i]);
        if (c.Dialog) {
            EXPECT_NE(rows[i][3].str().find(RangeOf(c)), std::string::npos)
                << "the description does not give the range " << RangeOf(c);
        }
    }
}

TEST(DocumentedEffects, GuidePageHasEveryCaptionInMenuOrderAndMarksTheDialogs) {
    const std::string page = ReadSource("help/effects.html");
    const std::vector<std::smatch> rows =
        Matches(page, std::regex("<tr><td>([^<]+)</td><td>([^<]*)</td></tr>"));
    const auto commands = EffectCommands();
    ASSERT_EQ(rows.size(), commands.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TEffectCommand& c = commands[i];
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(rows[i][1].str(), c.Caption);
        // "Окно с ползунком." or, for three sliders, "Окно с ползунками."
        const bool marked = rows[i][2].str().find("Окно с ползунк") != std::string::npos;
        EXPECT_EQ(marked, c.Dialog != nullptr);
    }
}

// The pages of the menus whose rows carry their keys: a row per item, in menu order.
TEST(DocumentedEffects, GuidePagesHaveTheirMenusInOrderWithTheirKeys) {
    const struct {
        const char* page;
        std::span<const TEffectCommand> commands;
    } menus[] = {{"help/picture.html", PictureCommands()},
                 {"help/correction.html", CorrectionCommands()}};
    for (const auto& menu : menus) {
        SCOPED_TRACE(menu.page);
        const std::string page = ReadSource(menu.page);
        // <tr><td>Caption</td><td>Keys</td><td>What it does</td></tr>
        const std::vector<std::smatch> rows =
            Matches(page, std::regex("<tr><td>([^<]+)</td><td>([^<]*)</td><td>[^<]+</td></tr>"));
        ASSERT_EQ(rows.size(), menu.commands.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TEffectCommand& c = menu.commands[i];
            SCOPED_TRACE(c.Caption);
            EXPECT_EQ(rows[i][1].str(), c.Caption);
            std::string keys;
            for (std::string_view key : c.Keys)
                if (!key.empty()) keys += (keys.empty() ? "" : ", ") + std::string(key);
            EXPECT_EQ(rows[i][2].str(), keys);
        }
    }
}
