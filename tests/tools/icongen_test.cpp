#include "display/application_icon.h"
#include "tools/icongen/icon_design.h"
#include "tools/icongen/icon_files.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace kestrovin::icongen;

namespace {

QString iconsDir()
{
    return qEnvironmentVariable("KESTROVIN_SOURCE_DIR", QStringLiteral(KESTROVIN_TEST_SOURCE_DIR)) +
           QStringLiteral("/packaging/icons/");
}

// Largest difference of any channel of any pixel; -1 when the sizes differ.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                          qAlpha(p) - qAlpha(q)})
                largest = std::max(largest, std::abs(d));
        }
    }
    return largest;
}

// Whether two colours are the same up to antialiasing at the smallest size.
bool near(const QColor &a, const QColor &b)
{
    constexpr int kTolerance = 48;
    return std::abs(a.red() - b.red()) <= kTolerance &&
           std::abs(a.green() - b.green()) <= kTolerance &&
           std::abs(a.blue() - b.blue()) <= kTolerance &&
           std::abs(a.alpha() - b.alpha()) <= kTolerance;
}

} // namespace

TEST(IconGen, CommittedFilesAreWhatTheGeneratorDraws)
{
    QFile svg(iconsDir() + scalableIconPath());
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << svg.fileName().toStdString();
    EXPECT_EQ(svg.readAll(), iconSvg()) << "run kestrovin-icongen packaging/icons";

    for (int size : kBitmapSizes) {
        const QImage committed(iconsDir() + bitmapIconPath(size));
        // Antialiasing may differ by a step between processors; a changed design does not.
        EXPECT_LE(largestDifference(committed, paintIcon(size)), 2)
            << size << ": run kestrovin-icongen packaging/icons";
    }
}

TEST(IconGen, ARingMarkerOnAPinInTheLegendsColours)
{
    for (int size : kBitmapSizes) {
        const QImage icon = paintIcon(size);
        const double s = size / 256.0;
        const auto at = [&](double x, double y) {
            return icon.pixelColor(QPointF(x * s, y * s).toPoint());
        };
        EXPECT_EQ(at(2, 2).alpha(), 0) << size;                         // transparent corner
        EXPECT_TRUE(near(at(60, 100), QColor(255, 0, 0))) << size;      // the pin: "Offline"
        EXPECT_TRUE(near(at(128, 64), QColor(0, 192, 39))) << size;     // the ring: "RX active"
        EXPECT_TRUE(near(at(128, 146), QColor(0, 0, 0))) << size;       // the marker's rim
        EXPECT_TRUE(near(at(128, 100), QColor(255, 255, 255))) << size; // the map shows through
    }
}

TEST(IconGen, TheWindowsIconHasEveryCommittedSize)
{
    const QIcon icon = kestrovin::applicationIcon();
    for (int size : kBitmapSizes) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
        // Byte for byte: pixels read back through a pixmap are premultiplied, and how that
        // rounds depends on the processor's vector unit.
        QFile built(QStringLiteral(":/icons/%1.png").arg(size));
        QFile committed(iconsDir() + bitmapIconPath(size));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << size;
        ASSERT_TRUE(committed.open(QIODevice::ReadOnly)) << committed.fileName().toStdString();
        EXPECT_EQ(built.readAll(), committed.readAll()) << size;
    }
}
