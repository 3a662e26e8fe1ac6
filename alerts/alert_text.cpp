/*
 * Builds a notification's summary and body from translated sentence formats. A unit alert puts the
 * operator's label for the unit into the summary, with the configured threshold for GPS and
 * silence. Its body gives the clock and the position, or says the position is unknown. Link and
 * recording alerts name no unit and use fixed sentences with the clock. summaryText words the one
 * notification that stands for alerts held back.
 */
#include "alerts/alert_text.h"

#include "base/ui_text.h"

namespace kestrovin::alerts {

namespace {

// The summary as one sentence, %1 being the unit's name and %2 the alert's threshold, so that
// a language can put the unit where its grammar wants it.
std::string summaryFormat(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Offline:
        return ui::translate("kestrovin::AlertText", "%1 is offline");
    case AlertKind::GpsLost:
        return ui::translate("kestrovin::AlertText", "%1 has had no GPS fix for over %2 s");
    case AlertKind::Talking:
        return ui::translate("kestrovin::AlertText", "%1 is talking");
    case AlertKind::Silent:
        return ui::translate("kestrovin::AlertText", "%1 has been silent for over %2 min");
    case AlertKind::LinkLost:
        return ui::translate("kestrovin::AlertText", "Link to the server lost");
    case AlertKind::LinkBack:
        return ui::translate("kestrovin::AlertText", "Link to the server back");
    case AlertKind::RecordingFailing:
        return ui::translate("kestrovin::AlertText", "Recording stopped");
    case AlertKind::RecordingResumed:
        return ui::translate("kestrovin::AlertText", "Recording resumed");
    }
    // Only for a value outside the enumerators, which leaves the summary empty.
    return {};
}

std::string threshold(AlertKind kind, const AlertSettings &settings)
{
    if (kind == AlertKind::GpsLost)
        return std::to_string(settings.gpsLostAfterS);
    if (kind == AlertKind::Silent)
        return std::to_string(settings.silentAfterMin);
    // The other kinds give an empty %2, and their formats have no %2 to fill.
    return {};
}

// The body of an alert about the link or the recording, %1 being the clock.
std::string viewerBodyFormat(AlertKind kind)
{
    // Only a lost link and a failing recording get their own explanation; "back" and "resumed"
    // share the bare time sentence.
    if (kind == AlertKind::LinkLost)
        return ui::translate("kestrovin::AlertText",
                             "At %1: nothing has come from the server for 10 s.");
    if (kind == AlertKind::RecordingFailing)
        return ui::translate("kestrovin::AlertText",
                             "At %1: received audio is not being recorded.");
    return ui::translate("kestrovin::AlertText", "At %1.");
}

} // namespace

AlertText alertText(const Alert &alert, const UnitFacts &facts, const AlertSettings &settings,
                    const std::string &clock)
{
    // Alerts without a unit use neither facts nor settings.
    if (alert.unit == kNoUnit)
        return {summaryFormat(alert.kind), ui::arg(viewerBodyFormat(alert.kind), {clock})};
    // Alert units are indices from 0, while labels are asked for by unit number.
    const std::string unit = facts.names.label(alert.unit + UnitNames::kFirstNumber);
    // An empty `where` means no position, giving a body such as "At 14:32:05, position unknown."
    const std::string body =
        facts.where.empty()
            ? ui::arg(ui::translate("kestrovin::AlertText", "At %1, position unknown."), {clock})
            : ui::arg(ui::translate("kestrovin::AlertText", "At %1, at %2."), {clock, facts.where});
    return {ui::arg(summaryFormat(alert.kind), {unit, threshold(alert.kind, settings)}), body};
}

AlertText summaryText(int count, const std::string &clock)
{
    // One sentence per plural form; the viewer's languages have the same two as English.
    const std::string format =
        count == 1 ? ui::translate("kestrovin::AlertText", "%1 more alert; see the shift log")
                   : ui::translate("kestrovin::AlertText", "%1 more alerts; see the shift log");
    // The count is written in digits, so 3 gives "3 more alerts; see the shift log".
    return {ui::arg(format, {std::to_string(count)}),
            ui::arg(ui::translate("kestrovin::AlertText", "Until %1."), {clock})};
}

} // namespace kestrovin::alerts
