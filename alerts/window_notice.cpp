/*
 * Shows each notification as a new line of a yellow strip, keeps only the newest kLinesShown
 * lines, and logs each one. Each notify restarts a single-shot timer that hides the strip after
 * kShownMs. A left click hides the strip at once and forgets its lines, so the next notification
 * starts a fresh strip.
 */
#include "alerts/window_notice.h"

#include <QAccessible>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTimer>

namespace kestrovin::alerts {
namespace {

Q_LOGGING_CATEGORY(lcAlerts, "kestrovin.alerts", QtInfoMsg)

constexpr int kMarginPixels = 4;

} // namespace

WindowNotice::WindowNotice(QWidget *parent, int width) : QLabel(parent), m_hide(new QTimer(this))
{
    setObjectName(QStringLiteral("alertNotice"));
    setAccessibleName(tr("Alerts"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setFixedWidth(width);
    setMargin(kMarginPixels);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 244, 160));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setToolTip(tr("Click to hide"));
    hide();
    m_hide->setSingleShot(true);
    m_hide->setInterval(kShownMs);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
}

void WindowNotice::notify(const Notification &notification)
{
    qCInfo(lcAlerts).noquote() << notification.summary << "-" << notification.body;
    m_lines.append(tr("%1: %2", "summary: body").arg(notification.summary, notification.body));
    // With kLinesShown at 3, a fourth notification drops the oldest line, so the strip never shows
    // more than three.
    while (m_lines.size() > kLinesShown)
        m_lines.removeFirst();
    setText(m_lines.join(QLatin1Char('\n')));
    setAccessibleDescription(m_lines.last());
    // Recomputes the height for the wrapped text at the fixed width, so the strip grows or shrinks
    // with its lines.
    adjustSize();
    show();
    raise();
    // Starting the running timer again restarts it, so the strip stays for kShownMs after the
    // latest alert, not the first.
    m_hide->start();
    // A screen reader speaks the newest alert at once, wherever the user's focus is.
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

void WindowNotice::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_hide->stop();
        m_lines.clear();
        hide();
    }
    // The event is passed on for every button, so QLabel keeps its own handling of clicks.
    QLabel::mouseReleaseEvent(event);
}

} // namespace kestrovin::alerts
