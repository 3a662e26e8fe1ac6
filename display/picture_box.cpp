#include "display/picture_box.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrovin {

QColor colorFromBgr(std::uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

PictureBox::PictureBox(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kFrameWidth);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setPicture(const QString &file, const QString &file2x)
{
    m_picture = QPixmap(file);
    m_picture2x = file2x.isEmpty() ? QPixmap() : QPixmap(file2x);
    if (!m_picture2x.isNull())
        m_picture2x.setDevicePixelRatio(2.0);
    update();
}

void PictureBox::setScale(double pixelsPerUnitX, double pixelsPerUnitY)
{
    m_pixelsPerUnitX = pixelsPerUnitX;
    m_pixelsPerUnitY = pixelsPerUnitY;
}

void PictureBox::Cls()
{
    if (m_shapes.isEmpty())
        return;
    m_shapes.clear();
    update();
}

QPointF PictureBox::toPixels(QPointF units) const
{
    return {units.x() * m_pixelsPerUnitX, units.y() * m_pixelsPerUnitY};
}

void PictureBox::Circle(QPointF centre, double radius, std::uint32_t color)
{
    addShape({Shape::CircleShape, toPixels(centre), QPointF(radius * m_pixelsPerUnitX, 0),
              m_drawWidth, color});
}

void PictureBox::Line(QPointF from, QPointF to, std::uint32_t color)
{
    addShape({Shape::LineShape, toPixels(from), toPixels(to), m_drawWidth, color});
}

void PictureBox::addShape(const Shape &shape)
{
    // The newest drawing is on top, as on a canvas; an identical earlier shape is covered
    // completely by it, so it can go.
    m_shapes.removeIf([&](const Shape &old) { return old.sameGeometry(shape); });
    m_shapes.append(shape);
    update();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.fillRect(client, Qt::white);
    painter.setClipRect(client);
    painter.translate(client.topLeft());

    const bool useHighDensity = !m_picture2x.isNull() && devicePixelRatioF() > 1.0;
    const QPixmap &picture = useHighDensity ? m_picture2x : m_picture;
    if (!picture.isNull())
        painter.drawPixmap(QPointF(0, 0), picture);

    for (const Shape &shape : std::as_const(m_shapes)) {
        QPen pen(colorFromBgr(shape.color), shape.width);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Circles are smoothed; thin lines stay crisp and keep their exact colour.
        const bool circle = shape.kind == Shape::CircleShape;
        painter.setRenderHint(QPainter::Antialiasing, circle);
        if (circle)
            painter.drawEllipse(shape.a, shape.b.x(), shape.b.x());
        else
            painter.drawLine(shape.a, shape.b);
    }
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

} // namespace kestrovin
