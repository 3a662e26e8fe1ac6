/*
 * Checks arg, which replaces %1, %2 and so on from its argument list in a single pass. Markers
 * with no argument and lone percent signs are left as they are. Also checks translate, which asks
 * the installed translator and falls back to the source text.
 */
#include "base/ui_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrovin::ui {
namespace {

TEST(UiTextArg, ReplacesMarkersInOnePass)
{
    struct Case
    {
        const char *text;
        std::initializer_list<std::string_view> args;
        const char *expected;
    };
    const Case cases[] = {
        {"Unit %1 (%2)", {"7", "Ambulance 12"}, "Unit 7 (Ambulance 12)"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        // A file name holding a marker is taken as it is, not substituted again.
        {"Recording to %1 is failing: %2",
         {"/tmp/%2.wav", "No space"},
         "Recording to /tmp/%2.wav is failing: No space"},
        {"%1 of %3", {"x"}, "x of %3"},
        {"100% done, %", {}, "100% done, %"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(arg(c.text, c.args), c.expected) << c.text;
}

// Translates only one text. The empty result for any other text stands for no translation.
std::string germanUnit(const char *context, const char *source)
{
    if (std::strcmp(context, "ctx") == 0 && std::strcmp(source, "Unit %1") == 0)
        return "Einheit %1";
    return {};
}

TEST(UiTextTranslate, UsesTheInstalledTranslatorAndFallsBackToTheSource)
{
    EXPECT_EQ(translate("ctx", "Unit %1"), "Unit %1");
    setTranslator(&germanUnit);
    EXPECT_EQ(translate("ctx", "Unit %1"), "Einheit %1");
    EXPECT_EQ(translate("ctx", "Offline"), "Offline"); // no translation: the English text
    // Reset so that later tests see untranslated text again.
    setTranslator(nullptr);
    EXPECT_EQ(translate("ctx", "Unit %1"), "Unit %1");
}

} // namespace
} // namespace kestrovin::ui
