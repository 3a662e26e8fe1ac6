// The shift log window rendered offscreen on a real log: its list, filters, playback through a
// scripted sound device, exports read back through libsndfile, and unit naming.
#include "audio/transmission_csv.h"
#include "display/unit_details.h"
#include "fake_wave_platform.h"
#include "log_window_fixture.h"
#include "synthetic_log.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <sndfile.h>

#include <set>

using namespace kestrovin;
using namespace kestrovin::test;
using logview::ShiftLogWindow;
using logview::TransmissionModel;

namespace {

// What readSoundFile pulls back out of an exported file.
struct SoundFile
{
    std::vector<std::int16_t> samples;
    int rate = 0;
    std::string artist, title, date;
};

// Reads a file through libsndfile as 16-bit samples plus three tags; if it cannot be opened,
// samples stay empty and rate stays 0, so the tests' checks fail rather than crash.
SoundFile readSoundFile(const QString &path)
{
    SoundFile file;
    SF_INFO info{};
    SNDFILE *sf = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (sf == nullptr)
        return file;
    file.rate = info.samplerate;
    // Sized for the frame count first, then cut to what sf_read_short actually returned.
    file.samples.resize(static_cast<std::size_t>(info.frames));
    file.samples.resize(static_cast<std::size_t>(
        sf_read_short(sf, file.samples.data(), static_cast<sf_count_t>(file.samples.size()))));
    // sf_get_string gives null for a missing tag; that becomes an empty string.
    const auto tag = [sf](int which) {
        const char *text = sf_get_string(sf, which);
        return std::string(text ? text : "");
    };
    file.artist = tag(SF_STR_ARTIST);
    file.title = tag(SF_STR_TITLE);
    file.date = tag(SF_STR_DATE);
    sf_close(sf);
    return file;
}

class ShiftLogWindowTest : public LogWindowFixture
{
protected:
    void SetUp() override
    {
        LogWindowFixture::SetUp();
        // The base SetUp's ASSERTs only return from that function, so a fatal failure there must
        // stop this one too.
        if (HasFatalFailure())
            return;
        // In pumped mode the test itself completes buffers, with finishOne, between the player's
        // ticks.
        platform.playback = FakeWavePlatform::Playback::Pumped;
        window = std::make_unique<ShiftLogWindow>(services(platform));
        ASSERT_TRUE(window->openLog()) << window->statusText().toStdString();
    }

    // Gives -1 when no loaded row starts there, which turns into an invalid model index.
    int rowStartingAt(std::int64_t start)
    {
        const auto starts = listedStarts(window->model());
        const auto at = std::find(starts.begin(), starts.end(), start);
        return at == starts.end() ? -1 : static_cast<int>(at - starts.begin());
    }

    // Clears first, then selects whole rows; the order of starts given here has no bearing on
    // export order.
    void select(std::initializer_list<std::int64_t> starts)
    {
        auto *selection = window->table()->selectionModel();
        selection->clear();
        for (const std::int64_t start : starts)
            selection->select(window->model().index(rowStartingAt(start), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Key clicks and focus changes need the window shown and really active, hence the wait.
    void activate()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        window->table()->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Joins every buffer the fake device was given, in queue order, reading their bytes as 16-bit
    // samples.
    std::vector<std::int16_t> playedSamples() const
    {
        std::vector<std::int16_t> samples;
        for (const auto &buffer : platform.played) {
            const std::size_t at = samples.size();
            samples.resize(at + buffer.size() / 2);
            std::memcpy(samples.data() + at, buffer.data(), buffer.size());
        }
        return samples;
    }

    FakeWavePlatform platform;
    std::unique_ptr<ShiftLogWindow> window;
};

TEST_F(ShiftLogWindowTest, ListsTransmissionsNewestFirstWithUnitsNamesAndWhereTheFirstUnitWas)
{
    TransmissionModel &model = window->model();
    // Newest first: C at two hours, then B at one minute, then A.
    ASSERT_EQ(listedStarts(model), (std::vector<std::int64_t>{kC, kB, kA}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrovin — Shift log"));

    const int b = rowStartingAt(kB);
    const auto text = [&](int row, int column) {
        return model.data(model.index(row, column)).toString();
    };
    EXPECT_EQ(text(b, TransmissionModel::Time), TransmissionModel::timeText(kT0 + kB));
    // The duration is formatted in the current locale with one decimal, so "1.0 s" or "1,0 s".
    EXPECT_EQ(text(b, TransmissionModel::Duration),
              QStringLiteral("%1 s").arg(QLocale().toString(1.0, 'f', 1)));
    EXPECT_EQ(text(b, TransmissionModel::Units), QStringLiteral("3, 7 (Ambulance 12)"));
    // Unit 3 (index 2) comes first; its position in the words of the map's tooltip.
    EXPECT_EQ(text(b, TransmissionModel::Position).toStdString(),
              details::positionText(5220.0, 520.0));
    // kT0 + kB is 1780000060 s since the epoch, and 1780000060 mod 60 is 40, so any zone offset of
    // whole minutes shows ":40".
    EXPECT_TRUE(text(b, TransmissionModel::Time).contains(QStringLiteral(":40")))
        << "the time shows seconds: " << text(b, TransmissionModel::Time).toStdString();
}

TEST_F(ShiftLogWindowTest, FiltersByUnitsTimeRangeDurationAndName)
{
    struct Case
    {
        const char *name;
        std::function<void(ShiftLogWindow &)> set;
        std::vector<std::int64_t> starts;
    };
    // Index 3 of the range box makes the from and to edits bound the list.
    const auto between = [](std::int64_t from, std::int64_t to) {
        return [from, to](ShiftLogWindow &w) {
            w.timeRangeBox()->setCurrentIndex(3);
            w.fromEdit()->setDateTime(QDateTime::fromMSecsSinceEpoch(kT0 + from));
            w.toEdit()->setDateTime(QDateTime::fromMSecsSinceEpoch(kT0 + to));
        };
    };
    // "3-4" takes C and B, since no unit 4 transmitted; 7 and 3 in either order cover all three.
    // The last hour from kNow (C + 10 s) holds only C, and 30 to 90 s holds only B at 60 s. At
    // least 2 s keeps A (exactly 2 s) and C. The name matches case-insensitively as a substring.
    // The last case is empty although B has unit 3 and "Ambulance 12": the name must belong to a
    // unit the unit filter also lets through.
    const Case cases[] = {
        {"everything", [](ShiftLogWindow &) {}, {kC, kB, kA}},
        {"unit 7", [](ShiftLogWindow &w) { w.unitsEdit()->setText("7"); }, {kB, kA}},
        {"units 3 and 4 as a range",
         [](ShiftLogWindow &w) { w.unitsEdit()->setText("3-4"); },
         {kC, kB}},
        {"units 3 and 7", [](ShiftLogWindow &w) { w.unitsEdit()->setText("7, 3"); }, {kC, kB, kA}},
        {"the last hour", [](ShiftLogWindow &w) { w.timeRangeBox()->setCurrentIndex(2); }, {kC}},
        {"between two times", between(30'000, 90'000), {kB}},
        {"at least 2 s", [](ShiftLogWindow &w) { w.minimumDurationBox()->setValue(2); }, {kC, kA}},
        {"a name, in any case",
         [](ShiftLogWindow &w) { w.nameTextEdit()->setText("aMBUL"); },
         {kB, kA}},
        {"unit 3 and a name only unit 7 has",
         [](ShiftLogWindow &w) {
             w.unitsEdit()->setText("3");
             w.nameTextEdit()->setText("ambulance");
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every filter is reset before each case, so no case inherits another's settings; nothing
        // changes until applyFilter runs.
        window->unitsEdit()->clear();
        window->timeRangeBox()->setCurrentIndex(0);
        window->minimumDurationBox()->setValue(0);
        window->nameTextEdit()->clear();
        c.set(*window);
        window->applyFilter();
        EXPECT_EQ(listedStarts(window->model()), c.starts);
    }
}

// No expectation: the test passes if destroying the window while its edit holds focus and pending
// text does not crash.
TEST_F(ShiftLogWindowTest, ClosingWhileAFilterIsBeingEditedFiltersNothingMore)
{
    activate();
    window->unitsEdit()->setFocus();
    window->unitsEdit()->setText(QStringLiteral("7"));
    // The edit loses the focus as the window goes, after the window's own part has gone.
    window.reset();
}

TEST_F(ShiftLogWindowTest, AUnitListThatIsNotOneLeavesTheListAsItWasAndSaysWhy)
{
    // The first, valid list shows A and B; the second must leave them listed.
    window->unitsEdit()->setText("7");
    window->applyFilter();
    window->unitsEdit()->setText("7, 25");
    window->applyFilter();
    EXPECT_EQ(listedStarts(window->model()), (std::vector<std::int64_t>{kB, kA}));
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("\"25\" names no unit")))
        << window->statusText().toStdString();
}

TEST_F(ShiftLogWindowTest, ATransmissionAppearsOnceItHasEndedAndNotBefore)
{
    // A writer of its own, appending to the fixture's log at kNow.
    ManualClock writerClock(kNow);
    shiftlog::LogWriter writer(writerClock);
    QString error;
    ASSERT_TRUE(writer.open(folder(), 0, error)) << error.toStdString();
    const fleet::Transmission open = transmission(1, kC + 5000, 400, {6}, 40'000, false);
    // Begun but not ended, and flushed so the window can read it; the refresh must still not list
    // it.
    writer.transmissionBegan(open);
    writer.flush();
    window->refreshNewer();
    EXPECT_EQ(listedStarts(window->model()), (std::vector<std::int64_t>{kC, kB, kA}));

    fleet::Transmission ended = open;
    // Ending it 600 ms later makes it 1 s long.
    ended.endUtcMs += 600;
    ended.ended = true;
    writer.transmissionEnded(ended);
    // The window is told of the end as well as the log getting it.
    window->transmissionEnded(ended);
    writer.flush();
    window->refreshNewer();
    EXPECT_EQ(listedStarts(window->model()), (std::vector<std::int64_t>{kC + 5000, kC, kB, kA}));
    // Read again, it is there once.
    window->refreshNewer();
    EXPECT_EQ(window->model().rowCount(), 4);
    writer.close();
}

TEST_F(ShiftLogWindowTest, EnterAndADoubleClickPlayTheRowWhichShowsItAndSpaceStopsIt)
{
    activate();
    TransmissionModel &model = window->model();
    QTableView *table = window->table();
    const auto playing = [&](int row) {
        // kPlayingRole marks the one row being played, to show it in the list.
        return model.data(model.index(row, 0), TransmissionModel::kPlayingRole).toBool();
    };

    const int a = rowStartingAt(kA);
    table->setCurrentIndex(model.index(a, 0));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(window->isPlaying()) << "status: " << window->statusText().toStdString();
    EXPECT_TRUE(playing(a));
    EXPECT_FALSE(playing(rowStartingAt(kB)));
    // One tick hands audio to the device, which keeps it as held.
    window->player().tick();
    EXPECT_GT(platform.held(), 0u);

    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_FALSE(window->isPlaying());
    EXPECT_FALSE(playing(a));
    // Stopping also releases the audio focus.
    EXPECT_FALSE(focus.clipHolds());

    // A double click plays B, here to its end: the device hears exactly its slice.
    platform.played.clear();
    const int b = rowStartingAt(kB);
    const QRect cell = table->visualRect(model.index(b, TransmissionModel::Units));
    // A double click is a click, then a second press that the view takes as the double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(window->isPlaying());
    EXPECT_TRUE(playing(b));
    // Bounded at 1000 rounds so a stuck player fails the test instead of hanging it; each round
    // feeds the device and completes one buffer.
    for (int tick = 0; tick < 1000 && window->isPlaying(); ++tick) {
        window->player().tick();
        platform.finishOne();
    }
    EXPECT_FALSE(window->isPlaying());
    EXPECT_FALSE(playing(b));
    // B's slice, samples 16000 to 24000, with nothing missing or repeated.
    EXPECT_EQ(playedSamples(), slice(16'000, 8'000));
    // Only one device was ever open at a time, and the fake platform recorded no misuse.
    EXPECT_EQ(platform.mostDevicesOpen, 1);
    EXPECT_TRUE(platform.breaches.empty());
}

TEST_F(ShiftLogWindowTest, ExportsTheSelectionToFlacSampleForSampleWithUnitsAndStartInTheTags)
{
    select({kB, kA});
    const QString out = QString::fromStdString(dir.file("selected.flac"));
    // exportFinished carries an error text, empty on success; the export finishes asynchronously,
    // hence the wait of up to 30 s.
    QSignalSpy finished(window.get(), &ShiftLogWindow::exportFinished);
    window->exportAudio(ShiftLogWindow::ExportScope::Selected, out);
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(finished.at(0).at(0).toString(), QString());

    const SoundFile file = readSoundFile(out);
    EXPECT_EQ(file.rate, kRate);
    // Oldest first, whatever the order of the list.
    std::vector<std::int16_t> expected = slice(0, 16'000);
    const auto b = slice(16'000, 8'000);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(file.samples, expected);
    // The artist tag lists the units of every exported transmission, each once, with names where
    // known.
    EXPECT_EQ(file.artist, "Unit 3, Unit 7 (Ambulance 12)");
    // The date is the oldest exported transmission's start.
    EXPECT_EQ(file.date, audio_export::isoUtc(kT0 + kA));
    EXPECT_NE(file.title.find(file.date), std::string::npos) << file.title;
}

TEST_F(ShiftLogWindowTest, ExportsEveryTransmissionInTheFilterToOggOpus)
{
    // Unit 3 keeps C and B in the list.
    window->unitsEdit()->setText("3");
    window->applyFilter();
    select({kB}); // the selection does not matter for this scope
    const QString out = QString::fromStdString(dir.file("unit3.opus"));
    QSignalSpy finished(window.get(), &ShiftLogWindow::exportFinished);
    window->exportAudio(ShiftLogWindow::ExportScope::AllInFilter, out);
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(finished.at(0).at(0).toString(), QString());

    QFile raw(out);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // An Ogg stream begins with the four bytes "OggS".
    EXPECT_TRUE(raw.read(4) == "OggS");
    const SoundFile file = readSoundFile(out);
    EXPECT_EQ(file.rate, kRate);
    // B then C: 4 s of audio, lossy but as loud as it was.
    ASSERT_NEAR(static_cast<double>(file.samples.size()), 32'000.0, 400.0);
    // Root mean square level; Opus changes samples, so only loudness is compared, within 15 %.
    const auto level = [](const std::vector<std::int16_t> &s) {
        double sum = 0;
        for (const auto v : s)
            sum += double(v) * v;
        return std::sqrt(sum / static_cast<double>(s.size()));
    };
    std::vector<std::int16_t> expected = slice(16'000, 8'000);
    const auto c = slice(24'000, 24'000);
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_NEAR(level(file.samples) / level(expected), 1.0, 0.15);
    EXPECT_EQ(file.artist, "Unit 3, Unit 7 (Ambulance 12)");
    // B is the older of the two, so its start is the date.
    EXPECT_EQ(file.date, audio_export::isoUtc(kT0 + kB));
}

TEST_F(ShiftLogWindowTest, AnExportWithNothingToWriteSaysSoAndWritesNoFile)
{
    window->table()->selectionModel()->clear();
    const QString out = QString::fromStdString(dir.file("none.flac"));
    window->exportAudio(ShiftLogWindow::ExportScope::Selected, out);
    // Nothing selected means no file at all and a status message instead.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(window->statusText().isEmpty());
}

TEST_F(ShiftLogWindowTest, ExportsTheRowsAsCsvWithNamesAndWhereTheirAudioIs)
{
    // Unit 7 leaves A and B, which the CSV lists oldest first.
    window->unitsEdit()->setText("7");
    window->applyFilter();
    const QString out = QString::fromStdString(dir.file("rows.csv"));
    window->exportCsv(ShiftLogWindow::ExportScope::AllInFilter, out);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Rows end with CRLF, so splitting leaves an empty piece after the last one.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // header, A, B and the empty piece after the last line end
    EXPECT_EQ(lines[0].toStdString() + "\r\n", audio_export::transmissionCsvHeader());
    EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(audio_export::isoUtc(kT0 + kA))));
    // B's units are joined with ";" and its names come after them.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("3;7"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral(";Ambulance 12"))) << lines[2].toStdString();
    // Each row points at its audio: the part's path, the first sample and the sample count.
    EXPECT_TRUE(lines[2].contains(QString::fromStdString(partPath) + QStringLiteral(",16000,8000")))
        << lines[2].toStdString();
}

TEST_F(ShiftLogWindowTest, NamingAUnitFromARowStoresItAndShowsItInTheLogAndTheMap)
{
    logview::ShiftLogServices s = services(platform);
    // Offers "Fire 3" for a unit with no name and keeps an existing name unchanged.
    s.askName = [](int, const QString &current) -> std::optional<QString> {
        return current.isEmpty() ? QStringLiteral("Fire 3") : current;
    };
    // A new window is needed because askName must be in the services it is built with.
    window = std::make_unique<ShiftLogWindow>(std::move(s));
    ASSERT_TRUE(window->openLog());

    // A row of two units names each; a row of one names "this unit".
    std::unique_ptr<QMenu> twoUnits(window->buildRowMenu(rowStartingAt(kB), nullptr));
    QStringList texts;
    for (QAction *action : twoUnits->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"&Play", "Name unit 3…", "Name unit 7…"}));

    // With a map to show it on, a row offers that too, for its own transmission.
    std::optional<std::int64_t> shown;
    // Setting a map callback adds "Show on map" right after Play, making four actions for B.
    window->setShowOnMap([&shown](std::int64_t id) { shown = id; });
    std::unique_ptr<QMenu> withMap(window->buildRowMenu(rowStartingAt(kB), nullptr));
    ASSERT_EQ(withMap->actions().size(), 4);
    EXPECT_EQ(withMap->actions()[1]->text(), QStringLiteral("Show on &map"));
    // Triggering it hands over the row's transmission id.
    withMap->actions()[1]->trigger();
    EXPECT_EQ(shown, window->model().transmission(rowStartingAt(kB)).id);
    // An empty callback takes the map action away again, so C's menu below has just two.
    window->setShowOnMap({});

    std::unique_ptr<QMenu> menu(window->buildRowMenu(rowStartingAt(kC), nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("&Name this unit…"));
    // Naming goes through askName, then saveName, which stores the name and refreshes mapNames.
    menu->actions()[1]->trigger();

    EXPECT_EQ(QSettings(settings().path(), QSettings::IniFormat).value("units/3/name").toString(),
              QStringLiteral("Fire 3"));
    EXPECT_EQ(mapNames.name(3), "Fire 3");
    EXPECT_EQ(mapNames.name(7), "Ambulance 12");
    TransmissionModel &model = window->model();
    EXPECT_EQ(model.data(model.index(rowStartingAt(kB), TransmissionModel::Units)).toString(),
              QStringLiteral("3 (Fire 3), 7 (Ambulance 12)"));
    // The new name is filterable at once: "fire" now matches C and B through unit 3.
    window->nameTextEdit()->setText(QStringLiteral("fire"));
    window->applyFilter();
    EXPECT_EQ(listedStarts(model), (std::vector<std::int64_t>{kC, kB}));
}

TEST_F(ShiftLogWindowTest, EveryControlHasAnAccessibleNameAndTheKeyboardReachesIt)
{
    // Labels, menus and controls that take no focus are left out.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(w) || qobject_cast<QMenu *>(w) ||
            w->focusPolicy() == Qt::NoFocus)
            continue;
        // Only direct children of the window are checked as controls.
        if (w->parentWidget() != window.get()) {
            continue; // the parts inside a control (a spin box's line edit, a view's viewport)
        }
        EXPECT_FALSE(w->accessibleName().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
    }
}

// A month of transmissions is listed a page at a time: opening reads a page or two, and
// scrolling to the end reads every row once, in order.
TEST(ShiftLogWindowLazy, OpeningAMonthReadsOnlyWhatTheViewShowsAndScrollingReadsTheRest)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string part = dir.file("Wav8kHz.wav");
    // A WAV header's 44 bytes followed by 20 s of 8 kHz 16-bit silence.
    writeAll(part, std::vector<std::uint8_t>(44 + 2 * 8000 * 20, 0));
    const QString folder = QString::fromStdString(dir.path().string());
    constexpr int kCount = 20'000;
    ASSERT_TRUE(fillSyntheticLog(folder, part, kCount, 30, kT0));

    FakeWavePlatform platform;
    logview::ShiftLogServices services;
    services.folder = folder;
    services.wavePlatform = &platform;
    // Only the folder and the device are given; the other services stay at their defaults.
    ShiftLogWindow window(services);
    window.show();
    ASSERT_TRUE(window.openLog());
    // Lets the shown view ask the model for the rows it needs.
    QCoreApplication::processEvents();
    TransmissionModel &model = window.model();
    EXPECT_GT(model.rowCount(), 0);
    EXPECT_LE(model.rowCount(), 2 * TransmissionModel::kPageRows);
    EXPECT_TRUE(model.canFetchMore({}));

    // Fetch until the model says nothing is left, then all 20000 must be there.
    while (model.canFetchMore({}))
        model.fetchMore({});
    ASSERT_EQ(model.rowCount(), kCount);
    std::set<std::int64_t> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.insert(model.transmission(row).id);
        if (row > 0) {
            // Starts never increase from row to row, so pages join in order.
            ASSERT_GE(model.transmission(row - 1).startUtcMs, model.transmission(row).startUtcMs);
        }
    }
    // As many distinct ids as rows, so no transmission was read twice.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCount));
}

} // namespace
