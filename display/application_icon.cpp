/*
 * Builds the viewer's icon from three resource PNG files, each registered at its own pixel size.
 */
#include "display/application_icon.h"

#include <QString>

namespace kestrovin {

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace kestrovin
