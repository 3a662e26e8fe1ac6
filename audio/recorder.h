#pragma once

#include "audio/recording_files.h"
#include "audio/wav_file.h"
#include "base/fleet_events.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kestrovin {

// The viewer's recording across files. "Wav8kHz.wav" in the folder is always the part being
// recorded; finished parts, and a recording left by an earlier run, are kept beside it as
// "Wav8kHz-YYYYMMDD-HHMMSS.wav" after their last audio. Nothing is ever overwritten, and
// nothing but a regular file is recorded into or renamed: a symbolic link, a named pipe, a
// folder or a device that holds one of these names is left alone, and so is what a link
// points to.
//
// The file being recorded is locked (flock, exclusive) for as long as it is open. A viewer
// that finds "Wav8kHz.wav" locked leaves it alone and records into a file named after its
// own start instead. When the next frame would pass the position cap, the part is finished
// and recording goes on in a fresh "Wav8kHz.wav", so no frame is lost or split.
//
// The recording never takes the last of its file system: while less than recording::keptFree()
// would stay free, frames are not written but keep their place in time, as silence.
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
    // The space of the file system that holds the open file (given by its descriptor); none
    // when that cannot be told.
    using FreeSpaceQuery = std::function<std::optional<recording::FreeSpace>(int fd)>;

    explicit Recorder(
        Reports reports, Clock clock = [] { return std::time(nullptr); },
        FreeSpaceQuery freeSpace = &Recorder::fileSystemSpace);
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    void setPositionCap(std::int32_t cap) { m_file.setPositionCap(cap); }
    void setEvents(Events events) { m_events = std::move(events); }

    // Start-up: keeps a previous recording of the folder and opens the file this run records
    // into, without writing to it yet. False if there is none, with a sentence for the user
    // that names the file and what failed.
    bool open(const std::string &folder, std::string &error);

    // The header bytes, through PutWavByte.
    void putByte(std::int32_t &wavPos, std::uint8_t b) { m_file.putByte(wavPos, b); }

    // One decoded frame: moves to a fresh part first if the frame would pass the cap, writes
    // it and brings the header's sizes up to date. Trouble (a failing write, too little free
    // space) is reported once until a frame is stored again. A fresh part that could not be
    // made, and the free space, are tried again each second of audio.
    // Says where the frame went.
    fleet::FramePlacement putFrame(std::int32_t &wavPos, std::span<const std::uint8_t> frame);

    // Shut-down: the sizes, then the file is closed (and stays under its name). The file keeps
    // the time of its last audio, which names it when it is kept.
    void finish(std::int32_t wavPos);

    bool isOpen() const { return m_file.isOpen(); }
    const std::string &path() const { return m_path; }

    // One line for the user on where the audio goes now: the file, or why it goes nowhere.
    std::string destinationText() const;

    // fstatvfs: the space an ordinary user may take.
    static std::optional<recording::FreeSpace> fileSystemSpace(int fd);

private:
    enum class Phase { StartUp, Running };

    bool openCurrent(Phase phase, std::string &error);
    // Records into a new file named after the run's start, because of `clause` (what is wrong
    // with "Wav8kHz.wav"), which the user is told if `tell` is set.
    bool openStartNamed(const std::string &clause, bool tell, Phase phase, std::string &error);
    // Renames the locked file at m_folder/current to a kept name and completes its header.
    // On failure, `error` says which rename failed and why.
    bool keep(int fd, std::string &keptPath, std::string &error);
    void rollOver(std::int32_t &wavPos);
    // Writes the sizes and closes the part, leaving its time at that of its last audio.
    void closePart(std::int32_t wavPos);
    // Whether `bytes` more audio leave the file system the space it keeps free.
    bool spaceAllows(std::size_t bytes);
    void reportOnce(const std::string &text);
    std::string inFolder(const std::string &name) const;
    void adoptPart(int fd, const std::string &path);
    void publish(fleet::RecordingKind kind, const std::string &path = {},
                 const std::string &previousPath = {}, const std::string &text = {});

    Reports m_reports;
    Events m_events;
    fleet::PartId m_part; // of the open file
    Clock m_clock;
    FreeSpaceQuery m_freeSpace;
    WavFile m_file;
    std::string m_folder;
    std::string m_path;
    bool m_current = false; // the open file is "Wav8kHz.wav"
    bool m_started = false; // start-up opened a file, so later parts may be opened too
    bool m_lockReported = false;
    bool m_refusalReported = false;     // something else than a regular file is in the way
    bool m_failureReported = false;     // reset once a frame is stored again
    std::size_t m_lostSinceAttempt = 0; // audio bytes lost since the last try at a fresh part

    // The free space as of the last look, and the audio since then.
    bool m_spaceKnown = false;
    bool m_pausedForSpace = false;
    recording::FreeSpace m_space;
    std::uint64_t m_writableAtLook = 0;
    std::uint64_t m_writtenSinceLook = 0;
    std::size_t m_passedSinceLook = 0; // written or not
};

} // namespace kestrovin
