#pragma once

#include "audio/wav_file.h"
#include "base/fleet_events.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>

namespace kestrovin {

// The viewer's recording across files. "Wav8kHz.wav" in the folder is always the part being
// recorded; finished parts, and a recording left by an earlier run, are kept beside it as
// "Wav8kHz-YYYYMMDD-HHMMSS.wav" after their last change. Nothing is ever overwritten.
//
// The file being recorded is locked (flock, exclusive) for as long as it is open. A viewer
// that finds "Wav8kHz.wav" locked leaves it alone and records into a file named after its
// own start instead. When the next frame would pass the position cap, the part is finished
// and recording goes on in a fresh "Wav8kHz.wav", so no frame is lost or split.
//
// What the user must hear of goes to the two reports: `alert` for start-up trouble (the
// window shows it in a message box), `notice` for trouble while recording, which must not
// block the window. Qt-free; the window's thread owns it.
class Recorder
{
public:
    struct Reports
    {
        std::function<void(const std::string &)> alert;
        std::function<void(const std::string &)> notice;
    };
    using Clock = std::function<std::time_t()>;
    // Parts opened, kept, rolled over and closed, and recording failing and resumed.
    using Events = std::function<void(const fleet::RecordingEvent &)>;

    explicit Recorder(
        Reports reports, Clock clock = [] { return std::time(nullptr); });
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    void setPositionCap(std::int32_t cap) { m_file.setPositionCap(cap); }
    void setEvents(Events events) { m_events = std::move(events); }

    // Start-up: keeps a previous recording of the folder and opens the file this run records
    // into, without writing to it yet. False, with the system's reason, if there is none.
    bool open(const std::string &folder, std::string &error);

    // The header bytes, through PutWavByte.
    void putByte(std::int32_t &wavPos, std::uint8_t b) { m_file.putByte(wavPos, b); }

    // One decoded frame: moves to a fresh part first if the frame would pass the cap, writes
    // it and brings the header's sizes up to date. Trouble is reported once until a frame is
    // stored again. A fresh part that could not be made is tried again each second of audio.
    // Says where the frame went.
    fleet::FramePlacement putFrame(std::int32_t &wavPos, std::span<const std::uint8_t> frame);

    // Shut-down: the sizes, then the file is closed (and stays under its name).
    void finish(std::int32_t wavPos);

    bool isOpen() const { return m_file.isOpen(); }
    const std::string &path() const { return m_path; }

private:
    enum class Phase { StartUp, Running };

    bool openCurrent(Phase phase, std::string &error);
    bool openStartNamed(const std::string &why, Phase phase, std::string &error);
    // Renames the locked file at m_folder/current to a kept name and completes its header.
    bool keep(int fd, std::string &keptPath, std::string &error);
    void rollOver(std::int32_t &wavPos);
    void report(Phase phase, const std::string &text);
    std::string inFolder(const std::string &name) const;
    void adoptPart(int fd, const std::string &path);
    void publish(fleet::RecordingKind kind, const std::string &path = {},
                 const std::string &previousPath = {}, const std::string &text = {});

    Reports m_reports;
    Events m_events;
    fleet::PartId m_part; // of the open file
    Clock m_clock;
    WavFile m_file;
    std::string m_folder;
    std::string m_path;
    bool m_current = false; // the open file is "Wav8kHz.wav"
    bool m_started = false; // start-up opened a file, so later parts may be opened too
    bool m_lockReported = false;
    bool m_failureReported = false;     // reset once a frame is stored again
    std::size_t m_lostSinceAttempt = 0; // audio bytes lost since the last try at a fresh part
};

} // namespace kestrovin
