/*
 * Catches tooltip events on one widget and shows the widget's own tooltip text, joined by a
 * newline to whatever the callback returns at that moment.
 */
#include "display/tooltip_addendum.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace kestrovin {

ToolTipAddendum::ToolTipAddendum(QWidget *widget, Lines lines)
    : QObject(widget), m_widget(widget), m_lines(std::move(lines))
{
    m_widget->installEventFilter(this);
}

bool ToolTipAddendum::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget || event->type() != QEvent::ToolTip)
        return false;
    QString text = m_widget->toolTip();
    const QString more = m_lines();
    if (!text.isEmpty() && !more.isEmpty())
        text += QLatin1Char('\n');
    text += more;
    const auto *help = static_cast<QHelpEvent *>(event);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, m_widget);
    // Returning true consumes the event, so the widget's default tooltip handling never runs and
    // cannot replace the combined text.
    return true;
}

} // namespace kestrovin
