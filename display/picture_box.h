#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QVector>

#include <cstdint>

namespace kestrovin {

// Colours are stored the way the system keeps them: 0x00BBGGRR (red + 256 green + 65536 blue).
QColor colorFromBgr(std::uint32_t bgr);
constexpr std::uint32_t bgr(int red, int green, int blue)
{
    return static_cast<std::uint32_t>(red + 256 * green + 65536 * blue);
}

// A framed box with a background picture and a persistent drawing layer on top of it.
// The drawing layer keeps the shapes drawn on it (circles, lines) as a display list, so it
// survives repaints and is rendered at the screen's full resolution at any device pixel ratio.
// Drawing the same shape again (same place, size and pen) replaces the earlier one, so the
// list stays bounded and a repeated drawing leaves the picture exactly as it was.
// Coordinates are in the box's scale units, origin at the client area's top-left corner.
class PictureBox : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 2;

    explicit PictureBox(QWidget *parent = nullptr);

    // The background picture, drawn at the client area's top-left corner. The second file,
    // at twice the resolution, is used on high-density screens.
    void setPicture(const QString &file, const QString &file2x = {});
    const QPixmap &picture() const { return m_picture; }

    // Pixels per scale unit on each axis; circle radii are in horizontal units.
    void setScale(double pixelsPerUnitX, double pixelsPerUnitY);
    void setDrawWidth(int pixels) { m_drawWidth = pixels; }
    int drawWidth() const { return m_drawWidth; }

    // Whether drawn shapes survive repaints. The layer here always keeps them; the flag is
    // kept so that the window states its intent.
    void setAutoRedraw(bool on) { m_autoRedraw = on; }
    bool autoRedraw() const { return m_autoRedraw; }

    // Removes everything drawn; the picture stays.
    void Cls();
    void Circle(QPointF centre, double radius, std::uint32_t color);
    void Line(QPointF from, QPointF to, std::uint32_t color);

    int shapeCount() const { return m_shapes.size(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Shape
    {
        enum Kind { CircleShape, LineShape } kind;
        QPointF a; // circle centre or line start, in pixels of the client area
        QPointF b; // line end; for a circle, (radius, 0) in pixels
        int width;
        std::uint32_t color;
        bool sameGeometry(const Shape &other) const
        {
            return kind == other.kind && a == other.a && b == other.b && width == other.width;
        }
    };
    void addShape(const Shape &shape);
    QPointF toPixels(QPointF units) const;

    QPixmap m_picture;
    QPixmap m_picture2x;
    QVector<Shape> m_shapes;
    double m_pixelsPerUnitX = 1.0;
    double m_pixelsPerUnitY = 1.0;
    int m_drawWidth = 1;
    bool m_autoRedraw = false;
};

} // namespace kestrovin
