/*
 * Keeps the track pieces in a list, together with a cached transparent image of them at the box's
 * size and pixel ratio. The box calls paint as its underlay and gets back the exposed part of that
 * image. setPieces marks the cache dirty, so the next paint redraws all of it, while addPiece
 * draws straight onto the cache when the cache is current. Both ask the box to repaint only the
 * rectangles the pieces cover.
 */
#include "display/track_layer.h"

#include "display/map_style.h"

#include <QPainter>

#include <algorithm>

namespace kestrovin {

TrackLayer::TrackLayer(PictureBox &box) : m_box(box)
{
    m_box.setUnderlay(this);
}

TrackLayer::~TrackLayer()
{
    m_box.setUnderlay(nullptr);
}

QRectF TrackLayer::bounds(const map::TrackPiece &piece) const
{
    const QPointF a = m_box.unitsToPixels({piece.from.x, piece.from.y});
    const QPointF b = m_box.unitsToPixels({piece.to.x, piece.to.y});
    // Half the pen plus 2 pixels, which with the 3-pixel pen is 3.5 pixels on each side and leaves
    // room for the round caps and antialiasing.
    const double margin = kPenWidth / 2 + 2;
    return QRectF(a, b).normalized().adjusted(-margin, -margin, margin, margin);
}

void TrackLayer::setPieces(std::vector<map::TrackPiece> pieces)
{
    // The union of the old and the new pieces' bounds; with no pieces before or after, the union
    // stays empty and no repaint is asked for.
    QRectF changed;
    for (const auto &piece : m_pieces)
        changed |= bounds(piece);
    for (const auto &piece : pieces)
        changed |= bounds(piece);
    m_pieces = std::move(pieces);
    m_dirty = true;
    if (!changed.isEmpty())
        m_box.updatePixels(changed);
}

void TrackLayer::addPiece(const map::TrackPiece &piece)
{
    m_pieces.push_back(piece);
    // A dirty cache is redrawn in full later on, so only a current one gets the piece drawn on top
    // here.
    if (!m_dirty && ensureImage())
        draw(piece);
    m_box.updatePixels(bounds(piece));
}

bool TrackLayer::ensureImage()
{
    const double ratio = m_box.devicePixelRatioF();
    const QSize size = m_box.contentsRect().size() * ratio;
    // The cache is rebuilt when the box's size or pixel ratio has changed or the pieces were
    // replaced.
    if (m_image.size() == size && m_image.devicePixelRatio() == ratio && !m_dirty)
        return true;
    // A zero-size box leaves the image and the dirty flag untouched and reports that there is
    // nothing to draw from.
    if (size.isEmpty())
        return false;
    if (m_image.size() != size)
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::transparent);
    m_dirty = false;
    for (const auto &piece : m_pieces)
        draw(piece);
    return true;
}

void TrackLayer::draw(const map::TrackPiece &piece)
{
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = colorFromBgr(map::stateColor(piece.state));
    color.setAlphaF(static_cast<float>(map::trackOpacity(piece.fade)));
    QPen pen(color, kPenWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(m_box.unitsToPixels({piece.from.x, piece.from.y}),
                     m_box.unitsToPixels({piece.to.x, piece.to.y}));
}

void TrackLayer::paint(QPainter &painter, const QRect &exposed)
{
    if (m_pieces.empty() || !ensureImage())
        return;
    // exposed is in client-area pixels; clipping it to the contents size keeps the source inside
    // the image, and the ratio maps logical to image pixels, so x 10 at ratio 2 is read from 20.
    const QRect source = exposed & QRect(QPoint(0, 0), m_box.contentsRect().size());
    const double ratio = m_image.devicePixelRatio();
    painter.drawImage(QRectF(source), m_image,
                      QRectF(source.x() * ratio, source.y() * ratio, source.width() * ratio,
                             source.height() * ratio));
}

} // namespace kestrovin
