#pragma once

#include <QImage>
#include <QSize>

namespace kestrovin::mapgen {

// The sound indicator's picture: a grey horn loudspeaker on a small mounting bracket, its
// mouth facing right, on white. Drawn as vectors at `scale` x 29 x 26 pixels; opaque.
QImage paintLoudspeaker(int scale);

inline constexpr QSize kLoudspeakerSize(29, 26);

} // namespace kestrovin::mapgen
