#include "audio/recorder.h"

#include "audio/recording_files.h"
#include "base/pcm_format.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrovin {
namespace {

constexpr mode_t kCreateMode = 0644;
constexpr int kMaxNameAttempts = 999;
constexpr int kMaxOpenAttempts = 8; // other viewers may rename the file under us meanwhile
constexpr off_t kRiffSizeOffset = 4;
constexpr off_t kDataSizeOffset = 40;
constexpr std::size_t kRetryAfterBytes = 16000; // one second of audio

int openFile(const std::string &path, int flags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, kCreateMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether another process holds the file; false when we now hold it (or locks are not
// supported there, in which case we go on without).
bool lockedByAnother(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc != 0 && errno == EWOULDBLOCK;
}

// Renames without ever replacing an existing file; fails with EEXIST if `to` is taken.
int renameNoReplace(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: a hard link also refuses to replace.
    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;
    ::unlink(from.c_str());
    return 0;
}

std::tm localTime(std::time_t t)
{
    std::tm local{};
    ::localtime_r(&t, &local);
    return local;
}

void putLe32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

Recorder::Recorder(Reports reports, Clock clock)
    : m_reports(std::move(reports)), m_clock(std::move(clock))
{
}

std::string Recorder::inFolder(const std::string &name) const
{
    if (m_folder.empty())
        return name;
    return m_folder.back() == '/' ? m_folder + name : m_folder + "/" + name;
}

bool Recorder::open(const std::string &folder, std::string &error)
{
    m_folder = folder;
    m_started = openCurrent(Phase::StartUp, error);
    return m_started;
}

bool Recorder::openCurrent(Phase phase, std::string &error)
{
    const std::string current = inFolder(recording::kCurrentName);
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        const int fd = openFile(current, O_RDWR | O_CREAT);
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (lockedByAnother(fd)) {
            ::close(fd);
            std::string why;
            if (!m_lockReported)
                why = "\"" + current + "\" is in use by another viewer.";
            m_lockReported = true;
            return openStartNamed(why, Phase::Running, error);
        }
        // Another viewer may have kept (renamed) the file between our open and our lock.
        struct stat mine
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &mine) != 0 || ::stat(current.c_str(), &named) != 0 ||
            mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        std::array<std::uint8_t, WavFile::kHeaderBytes> head{};
        const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
        if (recording::holdsNoSamples(
                std::span<const std::uint8_t>(head.data(), got < 0 ? 0 : std::size_t(got)),
                mine.st_size)) {
            adoptPart(fd, current);
            m_current = true;
            return true;
        }
        std::string keptPath;
        std::string why;
        const bool kept = keep(fd, keptPath, why);
        ::close(fd);
        if (!kept)
            return openStartNamed("The previous recording \"" + current +
                                      "\" cannot be kept under a new name: " + why +
                                      ". It is left as it is.",
                                  phase, error);
    }
    error = "it keeps being renamed by another viewer";
    return false;
}

bool Recorder::openStartNamed(const std::string &why, Phase phase, std::string &error)
{
    const std::tm start = localTime(m_clock());
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string path = inFolder(recording::keptName(start, attempt));
        const int fd = openFile(path, O_RDWR | O_CREAT | O_EXCL);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        lockedByAnother(fd); // a file we just made is ours to lock
        adoptPart(fd, path);
        m_current = false;
        if (!why.empty()) {
            const std::string text = why + " This viewer records into \"" + path + "\".";
            const auto &say = phase == Phase::StartUp ? m_reports.alert : m_reports.notice;
            if (say)
                say(text);
        }
        return true;
    }
    error = "no free name for a new recording";
    return false;
}

bool Recorder::keep(int fd, std::string &keptPath, std::string &error)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::string current = inFolder(recording::kCurrentName);
    const std::tm modified = localTime(st.st_mtim.tv_sec);
    for (int attempt = 1;; ++attempt) {
        if (attempt > kMaxNameAttempts) {
            error = "every name for it is taken";
            return false;
        }
        keptPath = inFolder(recording::keptName(modified, attempt));
        if (renameNoReplace(current, keptPath) == 0)
            break;
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    if (m_events)
        m_events({0,
                  fleet::RecordingKind::PartKept,
                  {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                  keptPath,
                  current,
                  {}});

    // A run that was killed left sizes that miss its last frames.
    std::array<std::uint8_t, WavFile::kHeaderBytes> head{};
    if (::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return true;
    if (const auto sizes = recording::completedSizes(head, st.st_size)) {
        std::array<std::uint8_t, 4> field{};
        putLe32(field.data(), sizes->riff);
        bool written = ::pwrite(fd, field.data(), field.size(), kRiffSizeOffset) == 4;
        putLe32(field.data(), sizes->data);
        written = ::pwrite(fd, field.data(), field.size(), kDataSizeOffset) == 4 && written;
        // The file keeps the time of its last audio, which its name gives too.
        const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, st.st_mtim};
        if (written)
            ::futimens(fd, times.data());
    }
    return true;
}

void Recorder::rollOver(std::int32_t &wavPos)
{
    // Finish this part; the next open keeps it under its own name.
    if (m_file.isOpen()) {
        publish(fleet::RecordingKind::PartRolledOver, m_path);
        m_file.writeSizes(wavPos);
        m_file.close();
    }
    m_lostSinceAttempt = 0;
    std::string error;
    if (!openCurrent(Phase::Running, error) && !m_failureReported) {
        m_failureReported = true;
        const std::string text =
            "Recording to " + inFolder(recording::kCurrentName) + " is failing: " + error;
        publish(fleet::RecordingKind::Failing, {}, {}, text);
        if (m_reports.notice)
            m_reports.notice(text);
    }
    wavPos = 1;
    m_file.putBytes(wavPos, WavFile::header());
}

fleet::FramePlacement Recorder::putFrame(std::int32_t &wavPos, std::span<const std::uint8_t> frame)
{
    if (m_started && !m_file.isOpen()) {
        // The last fresh part could not be made (an unwritable or missing folder): try again
        // once a second of audio has gone by, so that recording resumes by itself.
        m_lostSinceAttempt += frame.size();
        if (m_lostSinceAttempt >= kRetryAfterBytes)
            rollOver(wavPos);
    } else if (m_started && wavPos > WavFile::kFirstSamplePos &&
               !recording::frameFits(wavPos, frame.size(), m_file.positionCap())) {
        rollOver(wavPos);
    }
    // A header that could not be written (a full disk) comes first: audio written without it
    // would leave a file that does not begin as a WAV file.
    if (m_file.isOpen() && !m_file.holdsHeader()) {
        std::int32_t headerPos = 1;
        m_file.putBytes(headerPos, WavFile::header());
    }
    fleet::FramePlacement placement;
    placement.part = m_part;
    placement.firstSample = (wavPos - WavFile::kFirstSamplePos) / pcm::kBytesPerSample;
    placement.samples = static_cast<std::int64_t>(frame.size() / pcm::kBytesPerSample);
    bool stored = false;
    if (m_file.isOpen() && !m_file.holdsHeader())
        m_file.skip(wavPos, frame.size()); // the frame is lost; later audio keeps its place
    else
        stored = m_file.putBytes(wavPos, frame);
    if (!stored && !m_failureReported) {
        m_failureReported = true;
        const std::string text =
            "Recording to " + m_path + " is failing: " + std::strerror(m_file.lastError());
        publish(fleet::RecordingKind::Failing, {}, {}, text);
        if (m_reports.notice)
            m_reports.notice(text);
    }
    // The trouble is over once a frame is in a file again; the next one is reported anew.
    if (stored && m_file.isOpen() && m_failureReported) {
        m_failureReported = false;
        publish(fleet::RecordingKind::Resumed, m_path);
    }
    m_file.writeSizes(wavPos);
    placement.stored = stored && m_file.isOpen();
    return placement;
}

void Recorder::finish(std::int32_t wavPos)
{
    m_started = false; // no part is opened after this
    if (m_file.isOpen()) {
        m_file.writeSizes(wavPos);
        publish(fleet::RecordingKind::PartClosed, m_path);
    }
    m_file.close();
}

void Recorder::adoptPart(int fd, const std::string &path)
{
    m_file.adopt(fd);
    m_path = path;
    struct stat st
    {
    };
    m_part = ::fstat(fd, &st) == 0 ? fleet::PartId{static_cast<std::uint64_t>(st.st_dev),
                                                   static_cast<std::uint64_t>(st.st_ino)}
                                   : fleet::PartId{};
    publish(fleet::RecordingKind::PartOpened, path);
}

void Recorder::publish(fleet::RecordingKind kind, const std::string &path,
                       const std::string &previousPath, const std::string &text)
{
    if (m_events)
        m_events({0, kind, m_part, path, previousPath, text});
}

} // namespace kestrovin
