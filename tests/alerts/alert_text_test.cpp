/*
 * Checks the wording alertText builds from an alert's kind, its zero-based unit index and a time
 * string, taking names and position from UnitFacts and the thresholds from AlertSettings. It also
 * checks summaryText's count and plural, and that a translator may reorder placeholders while the
 * unit's name is inserted untouched.
 */
#include "alerts/alert_text.h"
#include "base/ui_text.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kestrovin;
using namespace kestrovin::alerts;

namespace {

struct TextCase
{
    AlertKind kind;
    int unit;
    const char *where;
    const char *summary;
    const char *body;
};

TEST(AlertText, WordsEveryKindOfAlert)
{
    AlertSettings settings;
    settings.gpsLostAfterS = 90;
    settings.silentAfterMin = 15;
    UnitFacts facts;
    // Names are keyed by the displayed number, one above the index, so index 6 shows as Unit 7
    // (Ambulance 12).
    facts.names.set(7, "Ambulance 12");
    const TextCase cases[] = {
        {AlertKind::Offline, 6, "53°00.00′ N 5°30.00′ E", "Unit 7 (Ambulance 12) is offline",
         "At 14:32:05, at 53°00.00′ N 5°30.00′ E."},
        {AlertKind::GpsLost, 2, "", "Unit 3 has had no GPS fix for over 90 s",
         "At 14:32:05, position unknown."},
        {AlertKind::Talking, 2, "", "Unit 3 is talking", "At 14:32:05, position unknown."},
        {AlertKind::Silent, 2, "", "Unit 3 has been silent for over 15 min",
         "At 14:32:05, position unknown."},
        {AlertKind::LinkLost, kNoUnit, "", "Link to the server lost",
         "At 14:32:05: nothing has come from the server for 10 s."},
        {AlertKind::LinkBack, kNoUnit, "", "Link to the server back", "At 14:32:05."},
        {AlertKind::RecordingFailing, kNoUnit, "", "Recording stopped",
         "At 14:32:05: received audio is not being recorded."},
        {AlertKind::RecordingResumed, kNoUnit, "", "Recording resumed", "At 14:32:05."},
    };
    for (const TextCase &c : cases) {
        // An empty position text gives "position unknown." in the body, as the GpsLost, Talking
        // and Silent rows show.
        facts.where = c.where;
        const AlertText text = alertText({c.kind, c.unit, 0}, facts, settings, "14:32:05");
        EXPECT_EQ(text.summary, c.summary);
        EXPECT_EQ(text.body, c.body);
    }
}

TEST(AlertText, CountsTheAlertsHeldBack)
{
    EXPECT_EQ(summaryText(1, "09:00:00").summary, "1 more alert; see the shift log");
    EXPECT_EQ(summaryText(12, "09:00:00").summary, "12 more alerts; see the shift log");
    EXPECT_EQ(summaryText(12, "09:00:00").body, "Until 09:00:00.");
}

// A language that names the unit last, as some word order demands.
std::string unitLast(const char *, const char *source)
{
    // Only the GPS summary pattern is translated, moving %1 after %2; every other source text gets
    // an empty string.
    if (std::strcmp(source, "%1 has had no GPS fix for over %2 s") == 0)
        return "GPS weg sinds %2 s: %1";
    return {};
}

TEST(AlertText, LetsTheTranslationPlaceTheUnitAndLeavesItsNameAlone)
{
    ui::setTranslator(&unitLast);
    AlertSettings settings;
    settings.gpsLostAfterS = 60;
    UnitFacts facts;
    facts.names.set(4, "Post %2");
    const AlertText text = alertText({AlertKind::GpsLost, 3, 0}, facts, settings, "10:00:00");
    // Cleared straight after the call so the translator does not stay installed for later tests.
    ui::setTranslator(nullptr);
    // %2 becomes 60 from gpsLostAfterS and %1 the label for index 3, while the "%2" inside the
    // name is left as written.
    EXPECT_EQ(text.summary, "GPS weg sinds 60 s: Unit 4 (Post %2)");
}

} // namespace
