#pragma once

#include <QIcon>

namespace kestrovin {

// The viewer's icon at every size it is drawn in (48, 128 and 256 pixels), for its windows.
QIcon applicationIcon();

} // namespace kestrovin
