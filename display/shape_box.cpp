/*
 * Fills the whole widget black, then fills the rectangle one pixel inside it with the stored
 * colour, leaving a one-pixel black outline.
 */
#include "display/shape_box.h"

#include "display/picture_box.h"

#include <QPainter>

namespace kestrovin {

ShapeBox::ShapeBox(std::uint32_t fillColor, QWidget *parent)
    : QWidget(parent), m_fillColor(fillColor)
{
}

void ShapeBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), colorFromBgr(m_fillColor));
}

} // namespace kestrovin
