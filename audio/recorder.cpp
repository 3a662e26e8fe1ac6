#include "audio/recorder.h"

#include "audio/recording_files.h"
#include "base/pcm_format.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrovin {
namespace {

constexpr mode_t kCreateMode = 0644;
constexpr int kMaxNameAttempts = 999;
constexpr int kMaxOpenAttempts = 8; // other viewers may rename the file under us meanwhile
constexpr off_t kRiffSizeOffset = 4;
constexpr off_t kDataSizeOffset = 40;
constexpr std::size_t kRetryAfterBytes = 16000; // one second of audio

const char *kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Opens a regular file for reading and writing, never through a symbolic link and without
// waiting on a pipe or taking a terminal. Returns -1 with errno set; when something other than
// a regular file is at `path`, `kind` then says what it is, and it was not written to.
int openRegular(const std::string &path, int flags, struct stat &st, std::string &kind)
{
    // A device is not even opened, if it is there already; the flags below cover one that
    // takes the name's place meanwhile.
    struct stat before
    {
    };
    if (::lstat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        kind = kindOf(before.st_mode);
        errno = EEXIST;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    kCreateMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat named
        {
        };
        if (::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
            kind = kindOf(named.st_mode);
        errno = error;
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        kind = kindOf(st.st_mode);
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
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

Recorder::Recorder(Reports reports, Clock clock, FreeSpaceQuery freeSpace)
    : m_reports(std::move(reports)), m_clock(std::move(clock)), m_freeSpace(std::move(freeSpace))
{
}

std::optional<recording::FreeSpace> Recorder::fileSystemSpace(int fd)
{
    struct statvfs st
    {
    };
    int rc;
    do {
        rc = ::fstatvfs(fd, &st);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::nullopt;
    return recording::FreeSpace{static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize,
                                static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize};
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
    const std::string quoted = "\"" + current + "\"";
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        struct stat mine
        {
        };
        std::string kind;
        const int fd = openRegular(current, O_CREAT, mine, kind);
        if (fd < 0 && !kind.empty()) {
            // Whatever it is, and whatever it points to, is not ours to record into.
            const bool tell = !m_refusalReported;
            m_refusalReported = true;
            return openStartNamed(quoted + " is " + kind + ", not a regular file", tell,
                                  Phase::Running, error);
        }
        if (fd < 0) {
            error =
                "The recording file " + quoted + " cannot be opened: " + std::strerror(errno) + ".";
            return false;
        }
        if (lockedByAnother(fd)) {
            ::close(fd);
            const bool tell = !m_lockReported;
            m_lockReported = true;
            return openStartNamed(quoted + " is in use by another viewer", tell, Phase::Running,
                                  error);
        }
        // Another viewer may have kept (renamed) the file between our open and our lock.
        struct stat named
        {
        };
        if (::lstat(current.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
            mine.st_dev != named.st_dev) {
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
            return openStartNamed("The previous recording " + quoted + " cannot be " + why, true,
                                  phase, error);
    }
    error = quoted + " keeps being renamed by another viewer.";
    return false;
}

bool Recorder::openStartNamed(const std::string &clause, bool tell, Phase phase, std::string &error)
{
    const std::tm start = localTime(m_clock());
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string path = inFolder(recording::keptName(start, attempt));
        struct stat st
        {
        };
        std::string kind;
        // O_EXCL: a name that is taken by anything, a link included, is passed over.
        const int fd = openRegular(path, O_CREAT | O_EXCL, st, kind);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error =
                clause + ", and no other file can be made beside it: " + std::strerror(errno) + ".";
            return false;
        }
        lockedByAnother(fd); // a file we just made is ours to lock
        adoptPart(fd, path);
        m_current = false;
        if (tell) {
            const std::string text =
                clause + ". It is left as it is. This viewer records into \"" + path + "\".";
            const auto &say = phase == Phase::StartUp ? m_reports.alert : m_reports.notice;
            if (say)
                say(text);
        }
        return true;
    }
    error = clause + ", and every name for a file of this run is taken.";
    return false;
}

bool Recorder::keep(int fd, std::string &keptPath, std::string &error)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        error = std::string("renamed: ") + std::strerror(errno);
        return false;
    }
    const std::string current = inFolder(recording::kCurrentName);
    const std::tm modified = localTime(st.st_mtim.tv_sec);
    for (int attempt = 1;; ++attempt) {
        if (attempt > kMaxNameAttempts) {
            error = "renamed: every name for it is taken";
            return false;
        }
        keptPath = inFolder(recording::keptName(modified, attempt));
        if (renameNoReplace(current, keptPath) == 0)
            break;
        if (errno != EEXIST) {
            error = "renamed to \"" + keptPath + "\": " + std::strerror(errno);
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

void Recorder::closePart(std::int32_t wavPos)
{
    if (!m_file.isOpen())
        return;
    // Bringing the sizes up to date changes the file's time, which names it when it is kept.
    struct stat st
    {
    };
    const bool timed = ::fstat(m_file.fd(), &st) == 0;
    m_file.writeSizes(wavPos);
    if (timed) {
        const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, st.st_mtim};
        ::futimens(m_file.fd(), times.data());
    }
    m_file.close();
}

void Recorder::rollOver(std::int32_t &wavPos)
{
    // Finish this part; the next open keeps it under its own name.
    if (m_file.isOpen())
        publish(fleet::RecordingKind::PartRolledOver, m_path);
    closePart(wavPos);
    m_lostSinceAttempt = 0;
    std::string error;
    if (!openCurrent(Phase::Running, error))
        reportOnce(error + " Recording resumes by itself as soon as it can.");
    wavPos = 1;
    m_file.putBytes(wavPos, WavFile::header());
}

void Recorder::reportOnce(const std::string &text)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    publish(fleet::RecordingKind::Failing, {}, {}, text);
    if (m_reports.notice)
        m_reports.notice(text);
}

bool Recorder::spaceAllows(std::size_t bytes)
{
    // One look at the file system a second of audio, and another whenever our own writes
    // would use up what the last one found: the look may cost a round trip (NFS).
    const bool due = !m_spaceKnown || m_passedSinceLook >= kRetryAfterBytes ||
                     (!m_pausedForSpace && m_writtenSinceLook + bytes > m_writableAtLook);
    if (due) {
        const auto space = m_freeSpace ? m_freeSpace(m_file.fd()) : std::nullopt;
        m_spaceKnown = true;
        m_passedSinceLook = 0;
        m_writtenSinceLook = 0;
        // A file system that cannot tell is written to; a write that fails is told as such.
        m_writableAtLook =
            space ? recording::writableBytes(*space) : std::numeric_limits<std::uint64_t>::max();
        if (space)
            m_space = *space;
    }
    m_passedSinceLook += bytes;
    m_pausedForSpace = m_writtenSinceLook + bytes > m_writableAtLook;
    if (!m_pausedForSpace)
        m_writtenSinceLook += bytes;
    return !m_pausedForSpace;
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
    if (m_file.isOpen() && !spaceAllows(frame.size())) {
        // The frame keeps its place in time, as silence, and the file stays as it is.
        m_file.skip(wavPos, frame.size());
        reportOnce("Recording to " + m_path + " is paused: only " +
                   recording::describeBytes(m_space.available) +
                   " are free on its file system, and the viewer leaves " +
                   recording::describeBytes(recording::keptFree(m_space.total)) +
                   " free for everything else. Recording resumes by itself when there is more "
                   "space; the audio until then is silence in the recording.");
        return {}; // not stored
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
    if (!stored)
        reportOnce("Recording to " + m_path + " is failing: " + std::strerror(m_file.lastError()));
    // The trouble is over once a frame is in a file again; the next one is reported anew.
    if (stored && m_file.isOpen() && m_failureReported) {
        m_failureReported = false;
        publish(fleet::RecordingKind::Resumed, m_path);
    }
    m_file.writeSizes(wavPos);
    placement.stored = stored && m_file.isOpen();
    return placement;
}

std::string Recorder::destinationText() const
{
    if (m_file.isOpen()) {
        const std::string line = "Recording to \"" + m_path + "\"";
        if (m_pausedForSpace)
            return line + ", paused: too little free space";
        return m_failureReported ? line + ", failing" : line;
    }
    const std::string folder = "\"" + (m_folder.empty() ? std::string(".") : m_folder) + "\"";
    return m_started ? "Recording into " + folder + " is failing" : "Not recording into " + folder;
}

void Recorder::finish(std::int32_t wavPos)
{
    m_started = false; // no part is opened after this
    if (m_file.isOpen())
        publish(fleet::RecordingKind::PartClosed, m_path);
    closePart(wavPos);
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
