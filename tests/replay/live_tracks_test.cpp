/*
 * Tests LiveTracks, which draws a unit's recent path under its ring, fading older pieces and
 * dropping those past the set minutes. It also tests TrackLayer's partial repaint and MapReplay's
 * toggle, stored setting and menu. The fixture loads a MainForm on fakes, hooks a LiveTracks to
 * its fleet events and moves a unit by delivering unit lists as the clock advances. Checks compare
 * grabbed pixels with the ring colour and with a grab taken before any track.
 */
#include "display/map_menu.h"
#include "display/map_style.h"
#include "display/picture_box.h"
#include "display/projection.h"
#include "form_fixture.h"
#include "replay/live_tracks.h"
#include "replay/map_replay.h"
#include "settings/settings_file.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

constexpr std::int64_t kT0 = 1'780'000'000'000;
constexpr std::int64_t kMinuteMs = 60'000;

// Places on one parallel, 0.2 degrees apart (about 13.5 km: one piece each), and one far away.
const QByteArray kWest = unitEntry("5230.0000", "00500.0000");
const QByteArray kMiddle = unitEntry("5230.0000", "00512.0000");
const QByteArray kEast = unitEntry("5230.0000", "00524.0000");
const QByteArray kFar = unitEntry("5230.0000", "00630.0000"); // about 100 km east of kWest

// Straight-line RGB distance, ignoring alpha: 0 is identical, and black to white is about 441.
double colorDistance(QColor a, QColor b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

class LiveTracksTest : public ::testing::Test, protected TestViewer
{
protected:
    // Timers are off, so the map changes only through what the test delivers on the fake socket.
    void SetUp() override
    {
        FormServices services;
        services.socket = &socket;
        services.messageBox = &messageBox;
        services.wavePlatform = &wavePlatform;
        services.workingFolder = folder.path();
        services.serverHost = QStringLiteral("ruzarozevarev");
        services.startTimers = false;
        services.clock = &clock;
        form = std::make_unique<MainForm>(services);
        form->Form_Load();
        form->Command1_Click();
        tracks = std::make_unique<LiveTracks>(map(), clock);
        form->fleetEvents().add(tracks.get());
        // Unit 1 is "Offline": a red ring and red tracks.
        socket.deliver({stateFrame(0x00, 030000000)});
    }
    void TearDown() override { form->fleetEvents().remove(tracks.get()); }

    PictureBox &map() { return *form->controls().Picture3; }
    QImage grab() { return map().grab().toImage(); }

    void moveTo(const QByteArray &entry, std::int64_t afterMs = 1000)
    {
        clock.advance(afterMs);
        socket.deliver({unitList({entry})});
    }

    // The pixel halfway between two places.
    QPoint between(const QByteArray &a, const QByteArray &b) const
    {
        // The midpoint lies on the drawn piece, away from either end's ring, so its colour is the
        // track's.
        const auto calibration = map::calibrate();
        const auto p = *map::unitPosition(calibration, a.toStdString());
        const auto q = *map::unitPosition(calibration, b.toStdString());
        return {static_cast<int>(PictureBox::kFrameWidth + (p.x + q.x) / 2 * map::kPixelsPerUnitX),
                static_cast<int>(PictureBox::kFrameWidth + (p.y + q.y) / 2 * map::kPixelsPerUnitY)};
    }

    ManualClock clock{kT0};
    std::unique_ptr<LiveTracks> tracks;
    // stateColor gives BGR, converted here; state 3 is the ring colour SetUp's frame sets.
    const QColor red = colorFromBgr(map::stateColor(3));
};

TEST_F(LiveTracksTest, ATrackFadesWithAgeUnderTheRing)
{
    tracks->setMinutes(10);
    const QImage bare = grab();
    moveTo(kWest);
    moveTo(kMiddle);
    // When East lands, the West–Middle piece is about 8 minutes old and the Middle–East piece is
    // new, both inside the 10-minute window.
    moveTo(kEast, 8 * kMinuteMs);
    tracks->refresh();
    const QImage image = grab();

    const QPoint older = between(kWest, kMiddle);
    const QPoint newer = between(kMiddle, kEast);
    const double olderToRed = colorDistance(image.pixelColor(older), red);
    const double newerToRed = colorDistance(image.pixelColor(newer), red);
    // 0.35 means the newest piece must close at least 65% of the gap between the bare map and red.
    EXPECT_LT(newerToRed, 0.35 * colorDistance(bare.pixelColor(newer), red))
        << "newest nearly solid";
    EXPECT_LT(newerToRed, olderToRed) << "older pieces are fainter";
    EXPECT_GT(colorDistance(image.pixelColor(older), bare.pixelColor(older)), 10) << "but there";

    // Past the window the piece is gone and the map is as it was there.
    clock.advance(3 * kMinuteMs);
    // The older piece is now about 11 minutes old, past the window; the newer one is 3 minutes
    // old.
    tracks->refresh();
    EXPECT_EQ(grab().pixelColor(older), bare.pixelColor(older));
}

TEST_F(LiveTracksTest, AJumpStartsANewSegment)
{
    tracks->setMinutes(10);
    const QImage bare = grab();
    moveTo(kWest);
    // West to Far, about 100 km, is a jump too.
    moveTo(kFar);
    moveTo(kEast);
    const QImage image = grab();
    // kFar to kEast is 1.1 degrees (about 75 km): no line across the map either way.
    for (const QPoint at : {between(kWest, kFar), between(kFar, kEast)})
        EXPECT_EQ(image.pixelColor(at), bare.pixelColor(at));
    // A short move after the jump is drawn again.
    moveTo(kMiddle);
    tracks->refresh();
    EXPECT_LT(colorDistance(grab().pixelColor(between(kEast, kMiddle)), red), 60);
}

TEST_F(LiveTracksTest, OffDrawsTheMapExactlyAsWithoutTracks)
{
    moveTo(kWest);
    moveTo(kMiddle);
    const QImage off = grab();
    tracks->setMinutes(10);
    // Changing minutes redraws at once, without refresh.
    EXPECT_NE(grab(), off);
    // With 0 minutes the picture must match the one without tracks pixel for pixel, as it must
    // after removing and destroying LiveTracks.
    tracks->setMinutes(0);
    EXPECT_EQ(grab(), off);
    form->fleetEvents().remove(tracks.get());
    tracks.reset();
    EXPECT_EQ(grab(), off);
    tracks = std::make_unique<LiveTracks>(map(), clock); // for TearDown
}

// A new piece repaints only the rectangle it covers, not the map.
TEST(TrackLayerTest, ANewPieceRepaintsOnlyItsRectangle)
{
    PictureBox box;
    box.setGeometry(0, 0, 300, 300);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    TrackLayer layer(box);
    struct Spy : QObject
    {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(e)->region();
            return false;
        }
    } spy;
    box.installEventFilter(&spy);
    QCoreApplication::processEvents();
    // Discards paints from the first showing, so only the piece's own repaint is measured.
    spy.painted = {};
    layer.addPiece({{100, 100}, {110, 104}, 1, 0});
    QCoreApplication::processEvents();
    const QRect bounds = spy.painted.boundingRect();
    EXPECT_FALSE(bounds.isEmpty());
    // The piece spans 10 by 4 pixels; 20 by 20 leaves room for line width but excludes the 300 by
    // 300 box.
    EXPECT_LE(bounds.width(), 20);
    EXPECT_LE(bounds.height(), 20);
    // Drawn over the box's white background in the ring colour of "RX active".
    const QColor middle =
        box.grab().toImage().pixelColor(box.contentsRect().topLeft() + QPoint(105, 102));
    // (105, 102) is the piece's midpoint, taken inside the contents rectangle.
    EXPECT_LT(colorDistance(middle, QColor(0, 192, 39)), 80);
}

// "Show tracks" switches them and remembers the choice; without a settings file they are off.
TEST(MapReplayTest, ShowTracksSwitchesAndRemembersTheMinutes)
{
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QStringLiteral("kestrovin.conf"));
    PictureBox map;
    ManualClock clock{kT0};
    MapReplay replay(map, clock, dir.path(), settingsPath);
    EXPECT_EQ(replay.rememberedTracksMinutes(), 0);
    EXPECT_FALSE(QFile::exists(settingsPath)) << "reading creates no file";

    // With 0 remembered, the toggle turns tracks on at kDefaultMinutes and stores that value, 10,
    // at once.
    replay.toggleTracks();
    EXPECT_EQ(replay.liveTracks().minutes(), LiveTracks::kDefaultMinutes);
    EXPECT_EQ(SettingsFile(settingsPath).number(QStringLiteral("map/tracks_minutes")), 10);
    replay.toggleTracks();
    EXPECT_FALSE(replay.tracksShown());
    EXPECT_EQ(SettingsFile(settingsPath).number(QStringLiteral("map/tracks_minutes")), 0);

    // A value written from outside is read on the next query, and the next toggle on uses it
    // instead of the default.
    SettingsFile(settingsPath).setValue(QStringLiteral("map/tracks_minutes"), 25);
    EXPECT_EQ(replay.rememberedTracksMinutes(), 25);
    replay.toggleTracks();
    EXPECT_EQ(replay.liveTracks().minutes(), 25);

    // The map's menu shows whether they are on, and switches them as the toggle does.
    QWidget window;
    MapMenu menu(&map, &window);
    replay.addMenuEntries(menu);
    // The last toggle left tracks on at 25 minutes, so "Show tracks" starts checked.
    ASSERT_EQ(menu.menu()->actions().size(), 2);
    QAction *tracks = menu.menu()->actions()[0];
    EXPECT_EQ(tracks->text(), QStringLiteral("Show tracks"));
    EXPECT_EQ(menu.menu()->actions()[1]->text(), QStringLiteral("Replay…"));
    EXPECT_TRUE(tracks->isChecked());
    tracks->trigger();
    EXPECT_FALSE(replay.tracksShown());
    EXPECT_FALSE(tracks->isChecked());
}

} // namespace
