#pragma once

#include "display/map_scene.h"
#include "display/picture_box.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace kestrovin {

// The units' tracks as a layer of their own under the rings of a map box: the pieces are
// drawn once into a cached image, and a new piece repaints only the rectangle it covers.
// It registers itself as the box's underlay and must live no longer than the box.
class TrackLayer final : public PictureBox::Underlay
{
public:
    static constexpr double kPenWidth = 3.0; // pixels

    explicit TrackLayer(PictureBox &box);
    ~TrackLayer() override;
    TrackLayer(const TrackLayer &) = delete;
    TrackLayer &operator=(const TrackLayer &) = delete;

    // Draws these pieces instead of the ones before; repaints where either lies.
    void setPieces(std::vector<map::TrackPiece> pieces);
    // Adds one piece on top; repaints only its rectangle.
    void addPiece(const map::TrackPiece &piece);
    void clear() { setPieces({}); }
    const std::vector<map::TrackPiece> &pieces() const { return m_pieces; }

    void paint(QPainter &painter, const QRect &exposed) override;

private:
    bool ensureImage();
    void draw(const map::TrackPiece &piece);
    QRectF bounds(const map::TrackPiece &piece) const;

    PictureBox &m_box;
    std::vector<map::TrackPiece> m_pieces;
    QImage m_image; // client-area pixels at the box's device pixel ratio; transparent around
    bool m_dirty = true;
};

} // namespace kestrovin
