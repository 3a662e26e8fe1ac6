#pragma once

#include "replay/transmission_timeline.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace kestrovin {

// The replay's time line across the whole log: one lane per unit that transmitted, each
// transmission a mark on the lanes of its units, and the playhead. Pressing or dragging moves
// the playhead (seekRequested), and so do the arrow keys, Home and End when it has the focus;
// the view itself shows only what it is given.
class TimelineView : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::int64_t kKeyStepMs = 5000; // Left and Right move the playhead so far

    explicit TimelineView(QWidget *parent = nullptr);

    void setTimeline(const replay::TransmissionTimeline *timeline, std::int64_t firstUtcMs,
                     std::int64_t lastUtcMs);
    void setPlayhead(std::int64_t utcMs);
    std::int64_t playhead() const { return m_playhead; }

    // The moment under a horizontal position of the widget, and back.
    std::int64_t timeAt(double x) const;
    double xOf(std::int64_t utcMs) const;

    QSize sizeHint() const override { return {619, 120}; }

signals:
    void seekRequested(std::int64_t utcMs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF lanesRect() const;

    const replay::TransmissionTimeline *m_timeline = nullptr;
    std::vector<int> m_lanes; // unit indices, top to bottom
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
    std::int64_t m_playhead = 0;
};

} // namespace kestrovin
