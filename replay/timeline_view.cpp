/*
 * Draws the replay's time line as one lane per unit index that the given TransmissionTimeline
 * reports. Each lane carries a mark across the span of each transmission involving its unit, and a
 * red playhead line runs over all lanes. xOf and timeAt map between log time and widget x over the
 * same lanes rectangle, so drawing and hit-testing agree. Presses, drags and keys only emit
 * seekRequested; the playhead moves when the owner calls setPlayhead. The timeline is held by
 * pointer, not owned, and its lane list is copied only in setTimeline.
 */
#include "replay/timeline_view.h"

#include "display/map_style.h"
#include "display/picture_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace kestrovin {
namespace {

constexpr int kMargin = 6;      // pixels around the lanes
constexpr int kLabelWidth = 28; // unit numbers left of the lanes
// Keeps short transmissions visible: 200 ms of a one-hour log on 600 px would otherwise be about
// 0.03 px wide.
constexpr double kMinMarkWidth = 2;

} // namespace

TimelineView::TimelineView(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(60);
    setAccessibleName(tr("Time line"));
    setAccessibleDescription(tr("Left and Right move the playhead by %1 seconds, Home and End "
                                "to the start and the end of the log")
                                 .arg(kKeyStepMs / 1000));
    setFocusPolicy(Qt::StrongFocus);
}

void TimelineView::setTimeline(const replay::TransmissionTimeline *timeline,
                               std::int64_t firstUtcMs, std::int64_t lastUtcMs)
{
    m_timeline = timeline;
    // Lanes are fixed here; a unit that first transmits after this call gets no lane, and its
    // marks are skipped until setTimeline is called again.
    m_lanes = timeline ? timeline->units() : std::vector<int>{};
    m_first = firstUtcMs;
    // Keeps the span at least 1 ms so xOf never divides by zero: first = last = 5000 gives a last
    // of 5001.
    m_last = std::max(firstUtcMs + 1, lastUtcMs);
    update();
}

void TimelineView::setPlayhead(std::int64_t utcMs)
{
    if (utcMs == m_playhead)
        return;
    // Taken before the change, so that both the old and the new line are repainted; each 4 px
    // strip covers the 2 px pen.
    const double before = xOf(m_playhead);
    m_playhead = utcMs;
    const double after = xOf(m_playhead);
    // Only the strips the playhead leaves and enters.
    update(QRectF(before - 2, 0, 4, height()).toAlignedRect());
    update(QRectF(after - 2, 0, 4, height()).toAlignedRect());
}

QRectF TimelineView::lanesRect() const
{
    return QRectF(kMargin + kLabelWidth, kMargin, width() - 2 * kMargin - kLabelWidth,
                  height() - 2 * kMargin);
}

double TimelineView::xOf(std::int64_t utcMs) const
{
    const QRectF lanes = lanesRect();
    // Not clamped, so a time outside [first, last] lands left or right of the lanes. With first 0,
    // last 10000 and a 619 px widget (lanes from 34, 579 wide), 2500 gives 34 + 579 × 0.25 =
    // 178.75.
    return lanes.left() + lanes.width() * static_cast<double>(utcMs - m_first) /
                              static_cast<double>(m_last - m_first);
}

std::int64_t TimelineView::timeAt(double x) const
{
    const QRectF lanes = lanesRect();
    // Clamped, so a press on the labels seeks to the first moment and one past the right edge
    // seeks to the last.
    const double share = std::clamp((x - lanes.left()) / lanes.width(), 0.0, 1.0);
    return m_first + static_cast<std::int64_t>(share * static_cast<double>(m_last - m_first));
}

void TimelineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRectF lanes = lanesRect();
    const int count = std::max<int>(1, static_cast<int>(m_lanes.size()));
    const double laneHeight = lanes.height() / count;
    QFont small = font();
    // Label text follows lane height within 6 to 11 px: a 9.5 px lane gets 8 px text.
    small.setPixelSize(std::clamp(static_cast<int>(laneHeight) - 1, 6, 11));
    painter.setFont(small);
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        const double top = lanes.top() + laneHeight * static_cast<double>(i);
        if (i % 2 == 1)
            painter.fillRect(QRectF(lanes.left(), top, lanes.width(), laneHeight),
                             palette().alternateBase());
        // Labels are drawn only when the lane is at least 6 px high; the number shown is the
        // stored index plus one.
        if (laneHeight >= 6)
            painter.drawText(QRectF(kMargin, top, kLabelWidth - 2, laneHeight),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(m_lanes[i] + 1));
    }
    if (m_timeline) {
        const QColor mark = colorFromBgr(map::stateColor(1)); // "RX active"
        for (const auto &t : m_timeline->all()) {
            const double x = xOf(t.startUtcMs);
            const double w = std::max(kMinMarkWidth, xOf(t.endUtcMs) - x);
            for (int unit : t.units) {
                const auto lane = std::find(m_lanes.begin(), m_lanes.end(), unit);
                if (lane == m_lanes.end())
                    continue;
                const double top =
                    lanes.top() + laneHeight * static_cast<double>(lane - m_lanes.begin());
                painter.fillRect(QRectF(x, top + 1, w, std::max(1.0, laneHeight - 2)), mark);
            }
        }
    }
    // Drawn after the marks so the playhead stays on top, across the full height including the
    // margins.
    painter.setPen(QPen(Qt::red, 2));
    const double x = xOf(m_playhead);
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TimelineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit seekRequested(timeAt(event->position().x()));
}

void TimelineView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // Clamped to the log's span; Home and End jump straight to its ends.
        emit seekRequested(std::max(m_first, m_playhead - kKeyStepMs));
        break;
    case Qt::Key_Right:
        emit seekRequested(std::min(m_last, m_playhead + kKeyStepMs));
        break;
    case Qt::Key_Home:
        emit seekRequested(m_first);
        break;
    case Qt::Key_End:
        emit seekRequested(m_last);
        break;
    default:
        // Other keys go to the base class and are not accepted here.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TimelineView::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() holds the buttons down during the move, so dragging with the left button seeks
    // continuously.
    if (event->buttons() & Qt::LeftButton)
        emit seekRequested(timeAt(event->position().x()));
}

} // namespace kestrovin
