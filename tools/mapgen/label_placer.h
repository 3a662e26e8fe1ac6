#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kestrovin::mapgen {

// Greedy placement of town labels: callers place labels in order of importance, each at the
// first candidate position beside its anchor that stays inside the bounds and meets no box
// reserved before. What is reserved is never moved, so more important towns win.
class LabelPlacer
{
public:
    explicit LabelPlacer(const QRectF &bounds) : m_bounds(bounds) {}

    // Marks an area that no label may cover (a town dot, the attribution box).
    void reserve(const QRectF &box) { m_taken.append(box); }

    // Box for a label of `size` placed `gap` away from `anchor` that is free and does not meet
    // `keepClear`, or nullopt when every candidate collides. Reserves nothing.
    std::optional<QRectF> findSpot(QPointF anchor, QSizeF size, double gap,
                                   const QRectF &keepClear = {}) const;

    // True when `box` is inside the bounds and meets no reserved box.
    bool isFree(const QRectF &box) const;

private:
    QRectF m_bounds;
    QList<QRectF> m_taken;
};

} // namespace kestrovin::mapgen
