/*
 * Command-line front end that renders, at a whole-number scale, either the road map from a folder
 * of GeoJSON layers or the loudspeaker picture, and saves the result as a PNG. Usage errors exit
 * with 2. Read or write failures exit with 1 and a message on stderr.
 */
#include "tools/mapgen/loudspeaker_painter.h"
#include "tools/mapgen/map_renderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>

// Renders the pictures of the viewer's window:
//   kestrovin-mapgen <mapdata dir> <out.png> <scale>   the road map
//   kestrovin-mapgen --speaker <out.png> <scale>       the loudspeaker
namespace {

constexpr int kMaxScale = 8;

int usage()
{
    std::fputs("usage: kestrovin-mapgen <mapdata dir> <out.png> <scale>\n"
               "       kestrovin-mapgen --speaker <out.png> <scale>\n"
               "scale is a whole number from 1 to 8 (1 gives the 615 x 640 map)\n",
               stderr);
    return 2;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "kestrovin-mapgen: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the caller chose one, so rendering works without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return usage();
    bool ok = false;
    // toInt rejects text such as "2.5" or an empty argument by leaving ok false; both then fall
    // through to usage.
    const int scale = args[3].toInt(&ok);
    if (!ok || scale < 1 || scale > kMaxScale)
        return usage();
    const QString &out = args[2];

    QImage image;
    // Only the exact word --speaker picks the loudspeaker; any other first argument is taken as
    // the map data folder.
    if (args[1] == QLatin1String("--speaker")) {
        image = kestrovin::mapgen::paintLoudspeaker(scale);
    } else {
        QString error;
        // Reading stops at the first layer that fails, and the error names that file.
        auto layers = kestrovin::mapgen::MapLayers::read(args[1], &error);
        if (!layers)
            return fail(error);
        image = kestrovin::mapgen::MapRenderer(std::move(*layers)).render(scale);
    }
    // Opaque 24-bit PNG: the window draws it as the box's background.
    if (!image.convertToFormat(QImage::Format_RGB888).save(out, "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}
