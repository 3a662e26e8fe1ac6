#pragma once

#include <QString>

#include <array>

namespace kestrovin::icongen {

// Where the icon's files sit in a hicolor icon tree, named after the application id.
inline constexpr std::array<int, 3> kBitmapSizes{48, 128, 256};

inline QString scalableIconPath()
{
    return QStringLiteral("scalable/apps/" KESTROVIN_APP_ID ".svg");
}

inline QString bitmapIconPath(int size)
{
    return QStringLiteral("%1x%1/apps/" KESTROVIN_APP_ID ".png").arg(size);
}

} // namespace kestrovin::icongen
