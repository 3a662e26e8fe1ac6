#include "display/picture_box.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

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

namespace {

// Reads a picture by the decoder its name's suffix selects, without trying the other image
// format plugins on its contents (which loads every one of them).
QPixmap readPicture(const QString &file)
{
    QImageReader reader(file, QFileInfo(file).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

void PictureBox::setPicture(const QString &file, const QString &file2x)
{
    m_picture = readPicture(file);
    m_picture2x = QPixmap();
    m_picture2xFile = file2x;
    update();
}

const QPixmap &PictureBox::pictureFor(double devicePixelRatio)
{
    if (devicePixelRatio <= 1.0 || m_picture2xFile.isEmpty())
        return m_picture;
    if (m_picture2x.isNull()) {
        m_picture2x = readPicture(m_picture2xFile);
        if (m_picture2x.isNull()) {
            m_picture2xFile.clear(); // unreadable: the normal picture, scaled, from now on
            return m_picture;
        }
        m_picture2x.setDevicePixelRatio(2.0);
    }
    return m_picture2x;
}

void PictureBox::setUnderlay(Underlay *underlay)
{
    m_underlay = underlay;
    update();
}

void PictureBox::updatePixels(const QRectF &pixels)
{
    update((pixels.translated(contentsRect().topLeft()) & QRectF(rect())).toAlignedRect());
}

void PictureBox::setScale(double pixelsPerUnitX, double pixelsPerUnitY)
{
    m_pixelsPerUnitX = pixelsPerUnitX;
    m_pixelsPerUnitY = pixelsPerUnitY;
}

void PictureBox::Cls()
{
    if (m_shapes.empty())
        return;
    m_shapes.clear();
    m_rotation = 0;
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
    const Batch batch(*this);
    // The newest drawing is on top, as on a canvas; an identical earlier shape is covered
    // completely by it, so it can go. No two shapes in the list share their geometry.
    if (!m_shapes.empty()) {
        Shape &bottom = m_shapes[m_rotation];
        if (bottom.sameGeometry(shape)) {
            // Taking the bottom shape off and putting it on top is one step of the rotation.
            bottom.color = shape.color;
            m_rotation = (m_rotation + 1) % m_shapes.size();
            return;
        }
    }
    settleOrder();
    const auto old = std::find_if(m_shapes.begin(), m_shapes.end(),
                                  [&](const Shape &s) { return s.sameGeometry(shape); });
    if (old != m_shapes.end())
        m_shapes.erase(old);
    m_shapes.push_back(shape);
}

void PictureBox::settleOrder()
{
    if (m_rotation == 0)
        return;
    std::rotate(m_shapes.begin(), m_shapes.begin() + static_cast<std::ptrdiff_t>(m_rotation),
                m_shapes.end());
    m_rotation = 0;
}

void PictureBox::markChanged(const Shape &shape, std::vector<QRect> &changed) const
{
    changed.push_back(bounds(shape));
}

void PictureBox::flushChanges()
{
    // The picture is the list painted in order over the background. Where the two lists
    // differ only in the colours of some shapes, only those shapes change. Otherwise, with
    // their common beginning and common end taken off, what lies between in either list
    // covers every pixel that can change.
    settleOrder();
    const std::vector<Shape> &before = m_before;
    const std::vector<Shape> &after = m_shapes;
    const auto same = [](const Shape &x, const Shape &y) {
        return x.sameGeometry(y) && x.color == y.color;
    };
    m_changed.clear();
    const bool sameLayout =
        before.size() == after.size() &&
        std::equal(before.begin(), before.end(), after.begin(),
                   [](const Shape &x, const Shape &y) { return x.sameGeometry(y); });
    if (sameLayout) {
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (before[i].color != after[i].color)
                markChanged(after[i], m_changed);
        }
    } else {
        std::size_t head = 0;
        while (head < before.size() && head < after.size() && same(before[head], after[head]))
            ++head;
        std::size_t tail = 0;
        while (tail < before.size() - head && tail < after.size() - head &&
               same(before[before.size() - 1 - tail], after[after.size() - 1 - tail]))
            ++tail;
        for (std::size_t i = head; i < before.size() - tail; ++i)
            markChanged(before[i], m_changed);
        for (std::size_t i = head; i < after.size() - tail; ++i)
            markChanged(after[i], m_changed);
    }
    for (const QRect &rect : m_changed)
        update(rect);
}

QRect PictureBox::bounds(const Shape &shape) const
{
    // The pen's half width on each side, and a pixel more for the smoothed edge.
    const double margin = shape.width / 2.0 + 2.0;
    QRectF r;
    if (shape.kind == Shape::CircleShape) {
        const double reach = std::abs(shape.b.x()) + margin;
        r = QRectF(shape.a.x() - reach, shape.a.y() - reach, 2 * reach, 2 * reach);
    } else {
        r = QRectF(shape.a, shape.b).normalized().adjusted(-margin, -margin, margin, margin);
    }
    // Cut in floating point first: a shape far off the box lies beyond the range of int.
    return (r.translated(contentsRect().topLeft()) & QRectF(rect())).toAlignedRect();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect client = contentsRect();
    const QRegion &exposed = event->region();
    painter.fillRect(client & event->rect(), Qt::white);
    painter.setClipRect(client);
    painter.translate(client.topLeft());

    const QPixmap &picture = pictureFor(devicePixelRatioF());
    if (!picture.isNull())
        painter.drawPixmap(QPointF(0, 0), picture);
    if (m_underlay)
        m_underlay->paint(painter, exposed.boundingRect().translated(-client.topLeft()));

    for (std::size_t k = 0; k < m_shapes.size(); ++k) {
        const Shape &shape = m_shapes[(m_rotation + k) % m_shapes.size()];
        if (!exposed.intersects(bounds(shape)))
            continue; // clipped away entirely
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
