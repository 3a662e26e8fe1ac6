/*
 * Drives the main form through FormFixture to check alerts end to end: a settings file written
 * before the form starts chooses which units alert, and state frames set units offline. The
 * results show in the on-screen notice, as a blinking ring on the map, in the shift log and, with
 * sound on, as a chime. ringColour reads a unit's ring by sampling the grabbed map picture. Tests
 * set the fixture's clockMs and call tick to age the blink and the unit state.
 */
#include "alerts/alerts_dialog.h"
#include "alerts/window_notice.h"
#include "audio/chime.h"
#include "display/picture_box.h"
#include "form_fixture.h"
#include "log/log_database.h"
#include "log/log_writer.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

// Distance from a unit's centre to its ring, where ringColour takes its sample.
constexpr double kRingRadius = 16.0; // map units
const QColor kOfflineRed(255, 0, 0);
const QColor kBlinkYellow(255, 255, 0);

// The window with a settings file that watches unit 3 (index 2) going offline.
class AlertsOnTheMap : public FormFixture
{
protected:
    // The settings file and unit names are in place before FormFixture::SetUp, so the form starts
    // with them.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settingsFile = folder.filePath(QStringLiteral("kestrovin.conf"));
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settingsText());
        file.close();
        names.set(3, "Ambulance 12");
        unitNames = &names;
        FormFixture::SetUp();
        connect();
        // Three units; the third (index 2), at 5230.6000 and 00605.3000, appears in alert text as
        // 52°30.60′ N 6°05.30′ E.
        deliver(
            {unitList({unitEntry("5222.2000", "00453.4000"), unitEntry("5313.2000", "00634.2000"),
                       unitEntry("5230.6000", "00605.3000")})});
    }

    QColor ringColour(int unit) const
    {
        // Takes the unit's map position, moves right by the ring radius, scales both axes to
        // pixels and adds the frame width, giving a point on the ring's right edge.
        const QImage image = form->controls().Picture3->grab().toImage();
        const auto at = *map::unitPosition(form->Map, form->UnitEntries[unit]);
        const double x = PictureBox::kFrameWidth + (at.x + kRingRadius) * map::kPixelsPerUnitX;
        const double y = PictureBox::kFrameWidth + at.y * map::kPixelsPerUnitY;
        return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    }

    // Overridden by AlertsWithSound; this default sets only the offline rule for unit 3.
    virtual QByteArray settingsText() const { return "[units]\n3\\offline=true\n"; }

    const QStringList &noticeLines() { return form->alertNotice().lines(); }

    UnitNames names;
};

constexpr quint32 kUnit3Offline = 3u << 15; // group 0, unit index 2

// The notice carries its newest alert for a screen reader, which it is told of with an Alert
// event (the offscreen platform has no accessibility bridge to watch that event through).
TEST_F(AlertsOnTheMap, TheNoticeTellsAScreenReaderItsNewestAlert)
{
    deliver({stateFrame(0x00, kUnit3Offline)});
    ASSERT_EQ(noticeLines().size(), 1);
    // The newest alert line doubles as the accessible description, and the notice also carries an
    // accessible name.
    EXPECT_EQ(form->alertNotice().accessibleDescription(), noticeLines()[0]);
    EXPECT_FALSE(form->alertNotice().accessibleName().isEmpty());
}

TEST_F(AlertsOnTheMap, AnOfflineUnitIsNotifiedOnceAndBlinksForTenSeconds)
{
    deliver({stateFrame(0x00, kUnit3Offline)});
    ASSERT_EQ(noticeLines().size(), 1);
    // The notice line joins summary and body with a colon, and the body holds the third unit's
    // position.
    EXPECT_TRUE(noticeLines()[0].startsWith("Unit 3 (Ambulance 12) is offline: At "))
        << noticeLines()[0].toStdString();
    EXPECT_TRUE(noticeLines()[0].contains(QStringLiteral("52°30.60′ N 6°05.30′ E")));
    EXPECT_TRUE(form->alertNotice().isVisibleTo(form.get()));

    // The ring starts yellow, is red at 600 ms, yellow again at 1 s, and has settled on red by 10
    // s.
    EXPECT_EQ(ringColour(2), kBlinkYellow);
    clockMs = 600;
    tick();
    EXPECT_EQ(ringColour(2), kOfflineRed);
    clockMs = 1000;
    tick();
    EXPECT_EQ(ringColour(2), kBlinkYellow);
    clockMs = 10'000;
    tick();
    EXPECT_EQ(ringColour(2), kOfflineRed);
    EXPECT_EQ(ringColour(0), QColor(Qt::black)); // the other units never blink
    EXPECT_EQ(form->chimePlayback(), nullptr);   // no sound unless it is asked for

    // The silence ageing turns the ring black; the server saying "Offline" again is the same
    // outage, not a new one.
    tick(25);
    EXPECT_EQ(form->UnitState[2], 0);
    clockMs = 45'000;
    deliver({stateFrame(0x00, kUnit3Offline)});
    EXPECT_EQ(noticeLines().size(), 1);
}

TEST_F(AlertsOnTheMap, EveryAlertIsKeptInTheShiftLog)
{
    SystemClock clock;
    shiftlog::LogWriter log(clock);
    QString error;
    // Opens the shift log in the fixture's folder; on failure the error text is printed.
    ASSERT_TRUE(log.open(folder.path(), 0, error)) << error.toStdString();
    // The writer hears the form's fleet events only while the alert is delivered, and is detached
    // before it goes out of scope.
    form->fleetEvents().add(&log);
    deliver({stateFrame(0x00, kUnit3Offline)});
    // Flushed so the query below sees the event.
    log.flush();
    form->fleetEvents().remove(&log);

    QStringList rows;
    {
        ASSERT_TRUE(shiftlog::openLog(QStringLiteral("alerts-peek"),
                                      shiftlog::logPathIn(folder.path()),
                                      shiftlog::Access::ReadOnly, error))
            << error.toStdString();
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("alerts-peek")));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT kind || ' ' || value || ' ' || text FROM "
                                          "log_events WHERE kind LIKE 'alert%'")));
        while (q.next())
            rows << q.value(0).toString();
    }
    shiftlog::closeLog(QStringLiteral("alerts-peek"));
    ASSERT_EQ(rows.size(), 1);
    // A row is kind, unit number and text, and the text joins summary and body with a full stop.
    EXPECT_TRUE(rows[0].startsWith("alert_offline 3 Unit 3 (Ambulance 12) is offline. At "))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("at 52°30.60′ N 6°05.30′ E.")))
        << rows[0].toStdString();
}

TEST_F(AlertsOnTheMap, TheAlertsDialogsChoiceAppliesAtOnce)
{
    // The dialog is a child of the form, found by its type.
    form->openAlertsDialog();
    auto *dialog = form->findChild<alerts::AlertsDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->units()->item(0, alerts::AlertsDialog::OfflineColumn)->setCheckState(Qt::Checked);
    dialog->accept();

    // No restart is needed: the accepted choice makes unit 1 alert at once, and with no name its
    // label is bare.
    deliver({stateFrame(0x00, 3u << 21)}); // unit 1 (index 0) "Offline"
    ASSERT_EQ(noticeLines().size(), 1);
    EXPECT_TRUE(noticeLines()[0].startsWith("Unit 1 is offline: "))
        << noticeLines()[0].toStdString();
}

TEST_F(AlertsOnTheMap, AClickOnAnAlertBlinksItsUnit)
{
    // The argument is the unit index; the ring blinks, but no notice line is added.
    form->showAlertedUnit(1);
    EXPECT_EQ(ringColour(1), kBlinkYellow);
    EXPECT_TRUE(noticeLines().isEmpty());
}

// With the sound on, an alert chimes through the sound output while live listening is muted.
class AlertsWithSound : public AlertsOnTheMap
{
protected:
    // Adds sound=true to the same per-unit rule.
    QByteArray settingsText() const override
    {
        return "[alerts]\nsound=true\n[units]\n3\\offline=true\n";
    }
};

TEST_F(AlertsWithSound, AnAlertChimesThroughTheSoundOutput)
{
    deliver({stateFrame(0x00, kUnit3Offline)});
    ASSERT_NE(form->chimePlayback(), nullptr);
    EXPECT_TRUE(form->chimePlayback()->isPlaying());
    // The chime holds the audio focus while it plays and lets go once it ends.
    EXPECT_TRUE(form->audioFocus().clipHolds());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->chimePlayback()->isPlaying(); }, 10'000));
    EXPECT_FALSE(form->audioFocus().clipHolds());

    std::vector<std::int16_t> heard;
    // Joins the played buffers into 16-bit samples, two bytes each, to compare them with the
    // chime.
    for (const auto &buffer : wavePlatform.played) {
        const std::size_t at = heard.size();
        heard.resize(at + buffer.size() / 2);
        std::memcpy(heard.data() + at, buffer.data(), buffer.size());
    }
    EXPECT_EQ(heard, alertChime());
    // At no point was more than one sound device open.
    EXPECT_EQ(wavePlatform.mostDevicesOpen, 1);
}

} // namespace
