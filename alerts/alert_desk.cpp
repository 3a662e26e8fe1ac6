/*
 * Turns the rules' alerts into notifications. The constructor hands AlertRules a sink that calls
 * deliver. deliver words each alert with the unit's facts and the local time, publishes it by
 * signal, then lets the budget decide whether the notifier shows it. tick runs the fleet's timed
 * rules and sends one summary for any alerts the budget held back. Alert times and the budget use
 * the clock's steady milliseconds; only the text shows the wall clock.
 */
#include "alerts/alert_desk.h"

namespace kestrovin::alerts {

QString timeFormatWithSeconds(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // The last run of minutes outside quoted literals, and whether seconds are there already.
    qsizetype minutesEnd = -1;
    bool quoted = false;
    // One pass that flips `quoted` at each apostrophe, so letters inside literals don't count. Any
    // unquoted 's' means seconds are already there, and the format is returned as it is. For "h:mm
    // AP" the last unquoted m is at index 3, so minutesEnd becomes 4.
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('s'))
            return format;
        else if (!quoted && c == QLatin1Char('m'))
            minutesEnd = i + 1;
    }
    // A format with no minutes gets a fixed 24-hour format rather than a guess at where seconds
    // belong.
    if (minutesEnd < 0)
        return QStringLiteral("HH:mm:ss");
    qsizetype minutesStart = minutesEnd;
    // Walks back over the run of m's. For "h:mm AP" it stops at 2 with ':' before it, giving
    // "h:mm" + ":" + "ss" + " AP".
    while (minutesStart > 0 && format.at(minutesStart - 1) == QLatin1Char('m'))
        --minutesStart;
    // The seconds follow the minutes with the separator the hours and minutes have ("." in
    // some locales), ":" where there is none.
    const QChar before = minutesStart > 0 ? format.at(minutesStart - 1) : QChar();
    const QString separator = before.isPunct() ? QString(before) : QStringLiteral(":");
    return format.left(minutesEnd) + separator + QStringLiteral("ss") + format.mid(minutesEnd);
}

// m_rules starts with default settings, which have every rule off. m_fleet is declared after
// m_rules, so it is built with rules that already exist.
AlertDesk::AlertDesk(const Clock &clock, Notifier &notifier, Describe describe, QObject *parent)
    : QObject(parent), m_clock(clock), m_notifier(&notifier), m_describe(std::move(describe)),
      m_rules(AlertSettings{}, [this](const Alert &alert) { deliver(alert); }),
      m_fleet(m_rules, clock)
{
}

QString AlertDesk::clockText() const
{
    return m_locale.toString(m_wallClock().time(), timeFormatWithSeconds(m_locale));
}

void AlertDesk::deliver(const Alert &alert)
{
    // Facts are asked for only when the alert names a unit and a describer was given; link and
    // recording alerts get empty facts.
    const UnitFacts facts =
        alert.unit != kNoUnit && m_describe ? m_describe(alert.unit) : UnitFacts{};
    const AlertText text = alertText(alert, facts, m_rules.settings(), clockText().toStdString());
    const QString summary = QString::fromStdString(text.summary);
    const QString body = QString::fromStdString(text.body);
    // The signals go out before the budget is asked, so the window and the shift log see every
    // alert, including those that get no notification of their own.
    emit alertRaised(alert, summary, body);
    if (alert.unit != kNoUnit)
        emit unitAlerted(alert.unit);
    if (!m_budget.admit(alert.atMs))
        return;
    m_notifier->notify({alert.unit, summary, body});
    // The chime follows only an alert the budget let through.
    if (m_rules.settings().sound)
        emit chimeWanted();
}

void AlertDesk::tick()
{
    const std::int64_t nowMs = m_clock.steadyMs();
    // nowMs is read before the fleet's tick, so alerts it raises pass through deliver before the
    // held count is taken for that same time.
    m_fleet.tick();
    // A summary goes out only when alerts were held. It names no unit and carries the current
    // clock as its "until" time.
    if (const int held = m_budget.takeSummary(nowMs); held > 0) {
        const AlertText text = summaryText(held, clockText().toStdString());
        m_notifier->notify(
            {kNoUnit, QString::fromStdString(text.summary), QString::fromStdString(text.body)});
    }
}

} // namespace kestrovin::alerts
