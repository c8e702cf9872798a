#include "document/EffectCommand.h"

#include <gtest/gtest.h>

using namespace tavrix;

// What each dialog's slider tooltip says, read through the command rows as the
// dialogs read it.
TEST(SliderValues, EachDialogNamesItsValueInItsOwnWords) {
    struct Case {
        const char* Id;
        int Position;
        const char* Text;
    };
    const Case cases[] = {
        {"sharpness", 0, "0"},       {"sharpness", 100, "100"},
        {"blend", 0, "0 пикс."},     {"blend", 25, "25 пикс."},
        {"noise", 100, "±50"}, // the noise spreads half its amplitude either way
        {"noise", 151, "±75"},       {"noise", 200, "±100"},
        {"brightness", 0, "−30 %"}, // a true minus sign
        {"brightness", 30, "0 %"},   {"brightness", 199, "+169 %"},
        {"rgb", 0, "−100 %"},        {"rgb", 100, "0 %"},
        {"rgb", 137, "+37 %"},       {"blur", 0, "1 проход"}, // position 0 still makes one pass
        {"blur", 1, "2 прохода"},    {"blur", 3, "4 прохода"},
        {"blur", 4, "5 проходов"},   {"blur", 10, "11 проходов"},
        {"blur", 11, "12 проходов"}, {"blur", 12, "13 проходов"},
        {"blur", 20, "21 проход"},   {"blur", 21, "22 прохода"},
        {"blur", 40, "41 проход"},
    };
    for (const Case& c : cases) {
        const TEffectCommand* command = FindCommandById(c.Id);
        ASSERT_NE(command, nullptr) << c.Id;
        ASSERT_NE(command->Dialog, nullptr) << c.Id;
        ASSERT_NE(command->Dialog->Words, nullptr) << c.Id;
        EXPECT_EQ(command->Dialog->TextAt(c.Position), c.Text) << c.Id << " at " << c.Position;
    }
}
