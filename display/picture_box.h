#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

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
//
// The box repaints only where its picture changed: a shape drawn again in the colour it
// already has costs no repaint at all, and a changed one repaints its own rectangle.
class PictureBox : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 2;

    // Groups drawing calls: the box works out afterwards, once, where the picture changed,
    // so redrawing every shape in the order of the list costs one pass and repaints only the
    // shapes whose colour changed. Groups may nest.
    class Batch
    {
    public:
        explicit Batch(PictureBox &box) : m_box(box)
        {
            if (m_box.m_batchDepth++ == 0)
                m_box.m_before = m_box.m_shapes;
        }
        ~Batch()
        {
            if (--m_box.m_batchDepth == 0)
                m_box.flushChanges();
        }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        PictureBox &m_box;
    };

    // Drawn over the picture and under the shapes, such as the units' tracks.
    class Underlay
    {
    public:
        virtual ~Underlay() = default;
        // The painter is in client-area pixels; `exposed` is the part to paint, in them too.
        virtual void paint(QPainter &painter, const QRect &exposed) = 0;
    };

    explicit PictureBox(QWidget *parent = nullptr);

    // Not owned; null for none.
    void setUnderlay(Underlay *underlay);
    // A point in scale units in pixels of the client area.
    QPointF unitsToPixels(QPointF units) const { return toPixels(units); }
    // Repaints a rectangle given in pixels of the client area.
    void updatePixels(const QRectF &pixels);

    // The background picture, drawn at the client area's top-left corner. The second file,
    // at twice the resolution, is used on high-density screens; it is read the first time
    // the box is painted on one, so a normal screen never holds it in memory.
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

    int shapeCount() const { return static_cast<int>(m_shapes.size()); }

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
        // Exact comparison: the same drawing call gives the same numbers.
        bool sameGeometry(const Shape &other) const
        {
            return kind == other.kind && a.x() == other.a.x() && a.y() == other.a.y() &&
                   b.x() == other.b.x() && b.y() == other.b.y() && width == other.width;
        }
    };
    void addShape(const Shape &shape);
    void settleOrder();
    void markChanged(const Shape &shape, std::vector<QRect> &changed) const;
    void flushChanges();
    QRect bounds(const Shape &shape) const;
    QPointF toPixels(QPointF units) const;
    const QPixmap &pictureFor(double devicePixelRatio);

    Underlay *m_underlay = nullptr;
    QPixmap m_picture;
    QPixmap m_picture2x;
    QString m_picture2xFile;
    // The display list, bottom to top, is m_shapes rotated left by m_rotation: a shape drawn
    // again in list order moves to the top by moving the rotation, in place. The rotation is
    // settled (made 0) before anything else changes the list and at the end of a group.
    std::vector<Shape> m_shapes;
    std::size_t m_rotation = 0;
    int m_batchDepth = 0;
    std::vector<Shape> m_before;  // the list as the outermost group found it
    std::vector<QRect> m_changed; // widget rectangles to repaint, kept for their capacity
    double m_pixelsPerUnitX = 1.0;
    double m_pixelsPerUnitY = 1.0;
    int m_drawWidth = 1;
    bool m_autoRedraw = false;
};

} // namespace kestrovin
