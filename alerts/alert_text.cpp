#include "alerts/alert_text.h"

namespace kestrovin::alerts {

namespace {

std::string whatHappened(const Alert &alert, const AlertSettings &settings)
{
    switch (alert.kind) {
    case AlertKind::Offline:
        return "is offline";
    case AlertKind::GpsLost:
        return "has had no GPS fix for over " + std::to_string(settings.gpsLostAfterS) + " s";
    case AlertKind::Talking:
        return "is talking";
    case AlertKind::Silent:
        return "has been silent for over " + std::to_string(settings.silentAfterMin) + " min";
    case AlertKind::LinkLost:
        return "Link to the server lost";
    case AlertKind::LinkBack:
        return "Link to the server back";
    case AlertKind::RecordingFailing:
        return "Recording stopped";
    case AlertKind::RecordingResumed:
        return "Recording resumed";
    }
    return {};
}

} // namespace

AlertText alertText(const Alert &alert, const UnitFacts &facts, const AlertSettings &settings,
                    const std::string &clock)
{
    if (alert.unit == kNoUnit) {
        std::string body = "At " + clock + ".";
        if (alert.kind == AlertKind::LinkLost)
            body = "At " + clock + ": nothing has come from the server for 10 s.";
        else if (alert.kind == AlertKind::RecordingFailing)
            body = "At " + clock + ": received audio is not being recorded.";
        return {whatHappened(alert, settings), body};
    }
    std::string body = "At " + clock + ", ";
    body += facts.where.empty() ? "position unknown." : "at " + facts.where + ".";
    const std::string unit = facts.names.label(alert.unit + UnitNames::kFirstNumber);
    return {unit + " " + whatHappened(alert, settings), body};
}

AlertText summaryText(int count, const std::string &clock)
{
    const std::string alerts = count == 1 ? " more alert" : " more alerts";
    return {std::to_string(count) + alerts + "; see the shift log", "Until " + clock + "."};
}

} // namespace kestrovin::alerts
