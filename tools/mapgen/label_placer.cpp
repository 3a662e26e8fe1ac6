/*
 * Implements the collision checks behind LabelPlacer. isFree tests a box against the bounds and
 * against every reserved box. findSpot tries eight fixed positions around an anchor and returns
 * the first one that passes isFree and avoids keepClear.
 */
#include "tools/mapgen/label_placer.h"

#include <array>

namespace kestrovin::mapgen {

bool LabelPlacer::isFree(const QRectF &box) const
{
    // contains needs the whole box inside the bounds, so a label that crosses the edge is refused.
    if (!m_bounds.contains(box))
        return false;
    for (const QRectF &taken : m_taken) {
        if (taken.intersects(box))
            return false;
    }
    return true;
}

std::optional<QRectF> LabelPlacer::findSpot(QPointF anchor, QSizeF size, double gap,
                                            const QRectF &keepClear) const
{
    const double w = size.width();
    const double h = size.height();
    const double x = anchor.x();
    const double y = anchor.y();
    // Right of the dot reads best, then left, then above and below, then the diagonals.
    const std::array<QPointF, 8> topLefts = {
        QPointF(x + gap, y - h / 2),       QPointF(x - gap - w, y - h / 2),
        QPointF(x - w / 2, y - gap - h),   QPointF(x - w / 2, y + gap),
        QPointF(x + gap, y - gap - h),     QPointF(x + gap, y + gap),
        QPointF(x - gap - w, y - gap - h), QPointF(x - gap - w, y + gap),
    };
    // For anchor (100, 50), a 40 x 10 label and gap 3, the first box tried has its top-left at
    // (103, 45). With the default empty keepClear, intersects is false, so only isFree decides.
    for (const QPointF &topLeft : topLefts) {
        const QRectF box(topLeft, size);
        if (isFree(box) && !box.intersects(keepClear))
            return box;
    }
    return std::nullopt;
}

} // namespace kestrovin::mapgen
