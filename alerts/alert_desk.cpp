#include "alerts/alert_desk.h"

namespace kestrovin::alerts {

AlertDesk::AlertDesk(const Clock &clock, Notifier &notifier, Describe describe, QObject *parent)
    : QObject(parent), m_clock(clock), m_notifier(&notifier), m_describe(std::move(describe)),
      m_rules(AlertSettings{}, [this](const Alert &alert) { deliver(alert); }),
      m_fleet(m_rules, clock)
{
}

QString AlertDesk::clockText() const
{
    return m_wallClock().toString(QStringLiteral("HH:mm:ss"));
}

void AlertDesk::deliver(const Alert &alert)
{
    const UnitFacts facts =
        alert.unit != kNoUnit && m_describe ? m_describe(alert.unit) : UnitFacts{};
    const AlertText text = alertText(alert, facts, m_rules.settings(), clockText().toStdString());
    const QString summary = QString::fromStdString(text.summary);
    const QString body = QString::fromStdString(text.body);
    emit alertRaised(alert, summary, body);
    if (alert.unit != kNoUnit)
        emit unitAlerted(alert.unit);
    if (!m_budget.admit(alert.atMs))
        return;
    m_notifier->notify({alert.unit, summary, body});
    if (m_rules.settings().sound)
        emit chimeWanted();
}

void AlertDesk::tick()
{
    const std::int64_t nowMs = m_clock.steadyMs();
    m_fleet.tick();
    if (const int held = m_budget.takeSummary(nowMs); held > 0) {
        const AlertText text = summaryText(held, clockText().toStdString());
        m_notifier->notify(
            {kNoUnit, QString::fromStdString(text.summary), QString::fromStdString(text.body)});
    }
}

} // namespace kestrovin::alerts
