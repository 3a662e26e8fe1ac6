/*
 * Command-line tool that writes the icon's SVG and one PNG for each size in kBitmapSizes under the
 * folder given as its only argument, creating the subfolders it needs. It exits with 2 on wrong
 * usage. It exits with 1, after a message on stderr, at the first file that cannot be written.
 */
#include "tools/icongen/icon_design.h"
#include "tools/icongen/icon_files.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

// Writes the application icon into a hicolor tree:
//   kestrovin-icongen <icons dir>
// gives <icons dir>/scalable/apps/<id>.svg and <icons dir>/<n>x<n>/apps/<id>.png.
namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "kestrovin-icongen: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the caller chose one, so the tool can run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: kestrovin-icongen <icons dir>\n", stderr);
        return 2;
    }
    const QDir root(args[1]);
    using namespace kestrovin::icongen;

    const QString svgPath = root.filePath(scalableIconPath());
    // mkpath also succeeds when the folder already exists, so the tool can be rerun over an
    // existing tree.
    if (!QDir().mkpath(QFileInfo(svgPath).path()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(svgPath));
    QFile svg(svgPath);
    // Only a failed open or a negative result from write is reported as an error.
    if (!svg.open(QIODevice::WriteOnly) || svg.write(iconSvg()) < 0)
        return fail(QStringLiteral("cannot write %1").arg(svgPath));

    for (int size : kBitmapSizes) {
        const QString pngPath = root.filePath(bitmapIconPath(size));
        // A PNG is painted fresh for each size rather than scaled from one bitmap.
        if (!QDir().mkpath(QFileInfo(pngPath).path()) || !paintIcon(size).save(pngPath, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(pngPath));
    }
    return 0;
}
