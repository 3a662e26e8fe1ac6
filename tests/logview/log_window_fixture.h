/*
 * Sets up a shared gtest fixture around a real shift log. SetUp writes a 6 s, 8 kHz part of
 * stepped tones into a temporary folder, names unit 7 in a temporary settings file, and records
 * three ended transmissions over that part with a LogWriter. services() then points a window at
 * the same folder, clock, focus and settings-backed name callbacks. listedStarts and slice turn
 * rows and recording into plain values that tests compare. SetUp must run first, since partPath
 * and recorded are filled there.
 */
#pragma once

#include "audio/wav_file.h"
#include "log/log_writer.h"
#include "logview/shift_log_window.h"
#include "logview/transmission_model.h"
#include "settings/settings_file.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace kestrovin::test {

inline constexpr std::int64_t kT0 = 1'780'000'000'000;         // UTC ms
inline constexpr std::int64_t kNow = kT0 + 7'200'000 + 10'000; // 10 s after C began
// A length in ms becomes length * kRate / 1000 samples, so 2000 ms is 16000.
inline constexpr int kRate = 8000;

// Identifies the part by the device and inode numbers stat reports; the log and every slice carry
// this same pair.
inline fleet::PartId partIdOf(const std::string &path)
{
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A recording part with tones (200-660 Hz) that change every 0.25 s, so that any slice is unlike
// any other, and a shift log of three transmissions in it:
//   A  kT0          2 s  unit 7           samples      0-16000
//   B  kT0 + 1 min  1 s  units 3 and 7    samples  16000-24000
//   C  kT0 + 2 h    3 s  unit 3           samples  24000-48000
// Unit 7 is named "Ambulance 12" in the settings file.
class LogWindowFixture : public ::testing::Test
{
protected:
    static constexpr std::int64_t kA = 0, kB = 60'000, kC = 7'200'000; // ms after kT0

    void SetUp() override
    {
        // An ASSERT here only leaves SetUp, so derived fixtures check HasFatalFailure before going
        // on.
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(config.isValid());
        partPath = dir.file("Wav8kHz.wav");
        recorded.resize(48'000);
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            // Integer division steps the tone 20 Hz every 2000 samples (0.25 s): sample 0 is 200
            // Hz and sample 47999 is 200 + 20 * 23 = 660 Hz.
            const double hz = 200.0 + 20.0 * static_cast<double>(i / 2000);
            recorded[i] = static_cast<std::int16_t>(
                std::lround(6000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate)));
        }
        {
            // The inner block closes the stream, so the whole part is on disk before tests read
            // it.
            std::ofstream out(partPath, std::ios::binary);
            const auto header = WavFile::header();
            out.write(reinterpret_cast<const char *>(header.data()), header.size());
            out.write(reinterpret_cast<const char *>(recorded.data()),
                      static_cast<std::streamsize>(recorded.size() * 2));
        }
        ASSERT_TRUE(settings().setUnitName(7, QStringLiteral("Ambulance 12")));

        // This local clock hides the member one: the writer stamps the log at kT0, while the
        // window later sees kNow.
        ManualClock clock(kT0);
        shiftlog::LogWriter writer(clock);
        QString error;
        ASSERT_TRUE(writer.open(folder(), 0, error)) << error.toStdString();
        writer.recordingEvent(
            {kT0, fleet::RecordingKind::PartOpened, partIdOf(partPath), partPath, {}, {}});
        // Indices 6 and 2 are units 7 and 3; first samples 0, 16000 and 24000 make the slices
        // follow one another through the part.
        writer.transmissionEnded(transmission(1, kA, 2000, {6}, 0));
        writer.transmissionEnded(transmission(2, kB, 1000, {2, 6}, 16'000));
        writer.transmissionEnded(transmission(3, kC, 3000, {2}, 24'000));
        writer.close();
    }

    // Unit indices: 6 is unit 7.
    fleet::Transmission transmission(std::uint64_t id, std::int64_t start, std::int64_t length,
                                     std::vector<int> unitIndices, std::int64_t firstSample,
                                     bool ended = true) const
    {
        fleet::Transmission t;
        t.id = id;
        t.startUtcMs = kT0 + start;
        t.endUtcMs = kT0 + start + length;
        for (const int unit : unitIndices)
            t.units.push_back({unit, GeoPosition{52.0 + unit / 10.0, 5.0 + unit / 10.0}});
        // One slice of length * kRate / 1000 samples: 3000 ms gives 24000.
        t.slices.push_back({partIdOf(partPath), firstSample, length * kRate / 1000});
        t.ended = ended;
        return t;
    }

    QString folder() const { return QString::fromStdString(dir.path().string()); }
    SettingsFile settings() const
    {
        return SettingsFile(config.filePath(QStringLiteral("kestrovin.conf")));
    }

    logview::ShiftLogServices services(WavePlatform &platform)
    {
        logview::ShiftLogServices s;
        s.folder = folder();
        s.wavePlatform = &platform;
        // Pointers to members, so the fixture must outlive any window built from these services.
        s.audioFocus = &focus;
        s.clock = &clock;
        s.loadNames = [this] { return settings().unitNames(); };
        // Saves through its own SettingsFile, copies its error out and returns false on failure;
        // on success it refreshes mapNames with the stored names.
        s.saveName = [this](int number, const QString &name, QString &error) {
            SettingsFile file = settings();
            if (!file.setUnitName(number, name)) {
                error = file.error();
                return false;
            }
            mapNames = file.unitNames();
            return true;
        };
        s.chooseSaveFile = [](const QString &, const QString &) { return QString(); };
        return s;
    }

    // The start of each listed row, in ms after kT0, top to bottom.
    static std::vector<std::int64_t> listedStarts(logview::TransmissionModel &model)
    {
        std::vector<std::int64_t> starts;
        for (int row = 0; row < model.rowCount(); ++row)
            starts.push_back(model.transmission(row).startUtcMs - kT0);
        return starts;
    }

    std::vector<std::int16_t> slice(std::size_t first, std::size_t count) const
    {
        // Copies recorded[first, first + count); first + count must stay within 48000, so
        // slice(24000, 24000) is all of C.
        return {recorded.begin() + static_cast<long>(first),
                recorded.begin() + static_cast<long>(first + count)};
    }

    TempDir dir;
    QTemporaryDir config;
    std::string partPath;
    std::vector<std::int16_t> recorded;
    AudioFocus focus;
    ManualClock clock{kNow};
    UnitNames mapNames; // what the map's tooltip would be given
};

} // namespace kestrovin::test
