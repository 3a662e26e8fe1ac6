#include "display/picture_box.h"
#include "display/projection.h"
#include "display/shape_box.h"
#include "form_fixture.h"

#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <vector>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

#ifdef KESTROVIN_TEST_SCALE_FACTOR
// This build draws on a screen of device pixel ratio 2, set before the application starts.
const bool kScaledScreen = qputenv("QT_SCALE_FACTOR", KESTROVIN_TEST_SCALE_FACTOR);
#endif

// Offsets from a marker's centre, in pixels at scale 1: the state ring's pen spans
// 14.5-17.5 map units and the black rim shows from there to 19.5.
constexpr double kRingRadius = 16.0;
constexpr double kRimMiddle = 18.5;

class MapRender : public FormFixture
{
protected:
    QImage grabMap() const { return form->controls().Picture3->grab().toImage(); }
    double scale() const { return form->controls().Picture3->devicePixelRatioF(); }

    // Device pixel of a point given in map units plus a pixel offset at scale 1.
    QPoint devicePixel(map::MapPoint at, double dxPixels = 0) const
    {
        const double x = PictureBox::kFrameWidth + at.x * map::kPixelsPerUnitX + dxPixels;
        const double y = PictureBox::kFrameWidth + at.y * map::kPixelsPerUnitY;
        return {static_cast<int>(std::floor(x * scale())),
                static_cast<int>(std::floor(y * scale()))};
    }

    static map::MapPoint position(const QByteArray &entry)
    {
        return *map::unitPosition(map::calibrate(), entry.toStdString());
    }

    QColor ringColor(const QImage &image, map::MapPoint at) const
    {
        return image.pixelColor(devicePixel(at, kRingRadius * map::kPixelsPerUnitX));
    }
    QColor rimColor(const QImage &image, map::MapPoint at) const
    {
        return image.pixelColor(devicePixel(at, -kRimMiddle * map::kPixelsPerUnitX));
    }
};

const QByteArray kPlaces[] = {
    unitEntry("5222.2000", "00453.4000"), // Amsterdam
    unitEntry("5313.2000", "00634.2000"), // Groningen
    unitEntry("5230.6000", "00605.3000"), // Zwolle
    unitEntry("5158.8000", "00554.4000"), // Arnhem
    unitEntry("5213.2000", "00653.4000"), // Enschede
    unitEntry("5305.4000", "00550.8000"), // near Leeuwarden
};

TEST_F(MapRender, RingsInTheirStateColoursOverABlackRim)
{
    connect();
    QByteArrayList entries(std::begin(kPlaces), std::end(kPlaces));
    deliver({unitList(entries), stateFrame(0x00, 012345000)}); // units 0-5: 1,2,3,4,5,0
    const QImage image = grabMap();
    const QColor expected[] = {QColor(0, 192, 39),  QColor(0, 255, 127),   QColor(255, 0, 0),
                               QColor(40, 40, 255), QColor(255, 255, 255), QColor(0, 0, 0)};
    for (int unit = 0; unit < 6; ++unit) {
        const auto at = position(kPlaces[unit]);
        EXPECT_EQ(ringColor(image, at), expected[unit]) << "unit " << unit;
        EXPECT_EQ(rimColor(image, at), QColor(Qt::black)) << "unit " << unit;
    }
    // The map shows through the ring.
    const auto at = position(kPlaces[0]);
    EXPECT_NE(image.pixelColor(devicePixel(at)), QColor(0, 192, 39));
    EXPECT_NE(image.pixelColor(devicePixel(at)), QColor(Qt::black));
}

TEST_F(MapRender, MapImageFillsTheClientAreaAtFullResolution)
{
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
        ASSERT_EQ(scale(), 2.0);
    }
    const QImage image = grabMap();
    const QString file = scale() > 1 ? ":/map@2x.png" : ":/map.png";
    const QImage map = QImage(file).convertToFormat(image.format());
    ASSERT_FALSE(map.isNull());
    const int frame = static_cast<int>(PictureBox::kFrameWidth * scale());
    for (const QPoint p : {QPoint(0, 0), QPoint(300, 300), QPoint(614, 639), QPoint(10, 600)}) {
        const QPoint device = p * scale();
        EXPECT_EQ(image.pixel(device + QPoint(frame, frame)), map.pixel(device))
            << p.x() << "," << p.y();
    }
}

TEST_F(MapRender, RedrawingUnchangedDataLeavesThePictureAlone)
{
    connect();
    QByteArrayList entries(std::begin(kPlaces), std::end(kPlaces));
    deliver({unitList(entries), stateFrame(0x00, 012345000)});
    const QImage first = grabMap();
    deliver({stateFrame(0x00, 012345000), stateFrame(0x00, 012345000)});
    EXPECT_EQ(grabMap(), first);
    EXPECT_EQ(form->controls().Picture3->shapeCount(), 12);
}

TEST_F(MapRender, DisconnectClearsTheMarkersAndKeepsTheMap)
{
    connect();
    const QImage bare = grabMap();
    deliver({unitList({kPlaces[0], kPlaces[1]})});
    EXPECT_NE(grabMap(), bare);
    form->Command1_Click();
    EXPECT_EQ(grabMap(), bare);
}

TEST_F(MapRender, AHigherUnitDrawsOverALowerOne)
{
    connect();
    deliver({unitList({kPlaces[2], kPlaces[2]}), stateFrame(0x00, 032000000)}); // 3 then 2
    const auto at = position(kPlaces[2]);
    EXPECT_EQ(ringColor(grabMap(), at), QColor(0, 255, 127));
    deliver({stateFrame(0x00, 042000000)}); // unit 0 changes; unit 1 is still on top
    EXPECT_EQ(ringColor(grabMap(), at), QColor(0, 255, 127));
}

// Records the regions the map box repaints.
class PaintLog : public QObject
{
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// What a shown widget's window holds for it (its backing store), once pending repaints ran.
// The offscreen platform grabs at most the window's size in device pixels, so on a screen of
// ratio 2 this is the top-left part of the widget.
QImage shownImage(QWidget *widget)
{
    QCoreApplication::processEvents();
    QWidget *window = widget->window();
    const QImage whole = window->screen()->grabWindow(window->winId()).toImage();
    const double scale = widget->devicePixelRatioF();
    const QRect area(widget->mapTo(window, QPoint(0, 0)) * scale, widget->size() * scale);
    return whole.copy(area & whole.rect()).convertToFormat(QImage::Format_RGB32);
}

// A fresh rendering of the whole widget, cut to what shownImage gives.
QImage fullRepaint(QWidget *widget, QSize shownSize)
{
    return widget->grab()
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(QPoint(0, 0), shownSize));
}

// The newest drawing lies on top, also when an earlier shape is drawn again, alone or in a
// group; and what the window shows after each step equals a full repaint.
TEST(PictureBoxLayers, ADrawingAgainComesOnTop)
{
    QWidget window;
    window.resize(200, 140);
    PictureBox box(&window);
    box.setGeometry(0, 0, 200, 140);
    box.setDrawWidth(3);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Two rings of radius 30 around (60, 60) and (90, 60) cross near (75.5, 34.5): the pixel
    // there lies wholly inside both pens.
    const double scale = box.devicePixelRatioF();
    const auto device = [&](double v) { return static_cast<int>(std::floor(v * scale)); };
    const QPoint crossing(device(75.5 + PictureBox::kFrameWidth),
                          device(34.5 + PictureBox::kFrameWidth));
    enum Ring { A, B };
    struct Draw
    {
        Ring ring;
        std::uint32_t color;
    };
    struct Step
    {
        const char *what;
        std::vector<Draw> draws; // one group
        QColor onTop;
    };
    const std::uint32_t red = bgr(255, 0, 0), green = bgr(0, 255, 0), blue = bgr(0, 0, 255);
    const Step steps[] = {
        {"A then B", {{A, red}, {B, green}}, Qt::green},
        {"A again", {{A, red}}, Qt::red},
        {"B again", {{B, green}}, Qt::green},
        {"A in another colour", {{A, blue}}, Qt::blue},
        {"both again, B last", {{A, blue}, {B, green}}, Qt::green},
        {"both again, A last", {{B, green}, {A, red}}, Qt::red},
        {"the same again", {{B, green}, {A, red}}, Qt::red},
    };
    for (const Step &step : steps) {
        {
            const PictureBox::Batch group(box);
            for (const Draw &draw : step.draws)
                box.Circle(draw.ring == A ? QPointF(60, 60) : QPointF(90, 60), 30, draw.color);
        }
        const QImage shown = shownImage(&box);
        EXPECT_EQ(shown.pixelColor(crossing), step.onTop) << step.what;
        EXPECT_EQ(shown, fullRepaint(&box, shown.size())) << step.what;
        EXPECT_EQ(box.shapeCount(), 2) << step.what;
    }
}

// The shown window repaints only what changed; what it then shows (its backing store) must
// equal a fresh rendering of the whole map, markers that overlap included.
TEST_F(MapRender, RepaintsOnlyChangedMarkersAndMatchesAFullRepaint)
{
    connect();
    // Units 0 and 1 share a place; unit 2 overlaps them; the others stand apart, unit 8 far
    // beyond the map (billions of pixels away).
    const QByteArray nearZwolle = unitEntry("5231.6000", "00606.9000");
    QByteArrayList entries{kPlaces[2], kPlaces[2], nearZwolle,
                           kPlaces[0], kPlaces[1], kPlaces[3],
                           kPlaces[4], kPlaces[5], unitEntry("200000000", "2000000000")};
    deliver({unitList(entries), stateFrame(0x00, 012341234)});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    PictureBox *map = form->controls().Picture3;
    PaintLog log;
    map->installEventFilter(&log);
    const QImage initial = shownImage(map);
    ASSERT_EQ(initial, fullRepaint(map, initial.size()));

    struct Step
    {
        const char *what;
        quint32 word;           // states of units 0-7
        std::vector<int> units; // whose markers must be repainted; none: no repaint
    };
    const Step steps[] = {
        {"the same states again", 012341234, {}},
        {"the upper of two units in one place", 013341234, {1}},
        {"the lower of two units in one place, hidden", 033341234, {}},
        {"a unit under an overlapping one", 033441234, {2}},
        {"two units far apart", 033445230, {4, 7}},
        {"all back to black", 0, {1, 2, 3, 4, 5, 6}},
        {"black again", 0, {}},
    };
    for (const Step &step : steps) {
        log.regions.clear();
        deliver({stateFrame(0x00, step.word)});
        const QImage shown = shownImage(map);
        QRegion painted;
        for (const QRegion &region : log.regions)
            painted += region;
        EXPECT_EQ(shown, fullRepaint(map, shown.size())) << step.what;
        QRegion expected;
        for (int unit : step.units) {
            const QPoint centre = devicePixel(position(entries[unit])) / scale();
            const int reach = 24; // the rim's outer edge plus the smoothing margin
            expected += QRect(centre - QPoint(reach, reach), QSize(2 * reach, 2 * reach));
        }
        EXPECT_EQ(painted.isEmpty(), step.units.empty()) << step.what;
        const QRect beyond = (painted - expected).boundingRect();
        EXPECT_TRUE(beyond.isEmpty())
            << step.what << ": repainted beyond the changed markers at " << beyond.x() << ","
            << beyond.y() << " " << beyond.width() << "x" << beyond.height();
    }
}

TEST_F(MapRender, LegendCrossAndCaptions)
{
    const auto &c = form->controls();
    form->show();
    const QImage window = form->grab().toImage();
    const double s = form->devicePixelRatioF();
    struct Swatch
    {
        int index;
        QColor color;
        const char *caption;
    };
    const Swatch legend[] = {{0, QColor(0, 255, 127), "In use"},
                             {1, QColor(255, 0, 0), "Offline"},
                             {2, QColor(64, 64, 255), "GPS unfix"},
                             {3, QColor(0, 192, 39), "RX active"}};
    for (const Swatch &swatch : legend) {
        const QRect r = c.Shape1[swatch.index]->geometry();
        EXPECT_EQ(window.pixelColor(r.center() * s), swatch.color) << swatch.caption;
        EXPECT_EQ(window.pixelColor(r.topLeft() * s), QColor(Qt::black)) << swatch.caption;
        QLabel *caption = c.Label23[swatch.index];
        EXPECT_EQ(caption->text(), swatch.caption);
        EXPECT_EQ(caption->geometry().left(), r.right() + 8);
        EXPECT_EQ(caption->geometry().top(), r.top());
    }

    // The red cross runs corner to corner over the loudspeaker, also after a repaint.
    const QImage indicator = c.Picture2->grab().toImage();
    int redPixels = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            redPixels +=
                indicator.pixelColor(QPointF((2 + 14 + dx) * s, (2 + 12.5 + dy) * s).toPoint()) ==
                QColor(255, 0, 0);
    EXPECT_GE(redPixels, 2);
    EXPECT_EQ(indicator.pixelColor(QPoint(2 * s, 2 * s)), QColor(255, 0, 0));
    c.Picture2->update();
    EXPECT_EQ(c.Picture2->grab().toImage(), indicator);

    // Clicks on the indicator, the labels and the legend change nothing.
    const QImage before = form->grab().toImage();
    QWidget *inert[] = {c.Picture2,  c.Label5[0],  c.Label5[1], c.Label5[2],
                        c.Label5[4], c.Label23[0], c.Shape1[3]};
    for (QWidget *widget : inert)
        QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_EQ(form->grab().toImage(), before);
    EXPECT_EQ(form->Connected, kFalse);
    EXPECT_EQ(c.Picture2->shapeCount(), 2);
}

} // namespace
