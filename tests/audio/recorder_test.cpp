#include "audio/recorder.h"
#include "audio/recording_files.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kestrovin::Recorder;
using kestrovin::WavFile;
using kestrovin::recording::completedSizes;
using kestrovin::recording::frameFits;
using kestrovin::recording::holdsNoSamples;
using kestrovin::recording::keptName;
using kestrovin::test::patternFrame;
using kestrovin::test::readAll;
using kestrovin::test::TempDir;
using kestrovin::test::writeAll;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::time_t kStart = 1'800'000'000; // the viewer's start in the tests

std::uint32_t le32(const Bytes &b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

Bytes header(std::uint32_t riff = 0, std::uint32_t data = 0)
{
    const auto h = WavFile::header();
    Bytes b(h.begin(), h.end());
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
        b[40 + i] = static_cast<std::uint8_t>(data >> (8 * i));
    }
    return b;
}

Bytes withFrames(Bytes b, int frames, int first = 0)
{
    for (int n = first; n < first + frames; ++n) {
        const auto f = patternFrame(n);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

// For the tests that run the recorder in a child process: the child sends what the user was
// told as lines on a pipe, the parent reads them once the child has closed its end.
bool writeLines(int fd, const std::vector<std::string> &lines)
{
    for (const auto &line : lines)
        if (::write(fd, (line + "\n").data(), line.size() + 1) < 0)
            return false;
    return true;
}

std::string readToEnd(int fd)
{
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

std::tm local(std::time_t t)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

void setModified(const std::string &path, std::time_t t)
{
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::time_t modified(const std::string &path)
{
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    return st.st_mtim.tv_sec;
}

// Checks what a player relies on at any moment: our header, sizes that agree with each
// other, whole samples, and no claim on bytes the file does not hold.
void expectValidWav(const std::string &path, const std::string &when)
{
    const Bytes b = readAll(path);
    ASSERT_GE(b.size(), 44u) << when;
    const Bytes h = header();
    EXPECT_TRUE(std::equal(h.begin(), h.begin() + 4, b.begin())) << when;
    EXPECT_TRUE(std::equal(h.begin() + 8, h.begin() + 40, b.begin() + 8)) << when;
    EXPECT_EQ(le32(b, 4), le32(b, 40) + 36) << when;
    EXPECT_EQ(le32(b, 40) % 2, 0u) << when;
    EXPECT_LE(le32(b, 40), b.size() - 44) << when;
}

// A recorder with its reports kept for the test.
struct TestRecorder
{
    std::vector<std::string> alerts;
    std::vector<std::string> notices;
    Recorder recorder{{[this](const std::string &t) { alerts.push_back(t); },
                       [this](const std::string &t) { notices.push_back(t); }},
                      [] { return kStart; }};
    std::int32_t wavPos = 1;
    std::string error; // what open() said when it failed

    bool open(const std::string &folder)
    {
        wavPos = 1;
        if (!recorder.open(folder, error))
            return false;
        for (std::uint8_t b : WavFile::header())
            recorder.putByte(wavPos, b);
        return true;
    }
    void frames(int count, int first = 0)
    {
        for (int n = first; n < first + count; ++n)
            recorder.putFrame(wavPos, patternFrame(n));
    }
};

class RecorderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    std::string folder() const { return m_dir.path().string(); }
    std::string file(const std::string &name) const { return m_dir.file(name); }
    std::string current() const { return file("Wav8kHz.wav"); }
    // The folder's files other than the current one.
    std::vector<std::string> others() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_dir.path()))
            if (entry.path().filename() != "Wav8kHz.wav")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
};

} // namespace

TEST(RecordingNames, KeptNamesCarryTheLocalTimeAndAnAttemptNumber)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(keptName(t), "Wav8kHz-20260105-070809.wav");
    EXPECT_EQ(keptName(t, 2), "Wav8kHz-20260105-070809-2.wav");
    EXPECT_EQ(keptName(t, 13), "Wav8kHz-20260105-070809-13.wav");
    t = {};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(keptName(t), "Wav8kHz-20261231-235959.wav");
}

TEST(RecordingFiles, OnlyEmptyOrHeaderOnlyFilesAreRecordedOver)
{
    const Bytes h = header();
    Bytes foreign = h;
    foreign[20] = 3; // another format
    const struct
    {
        const char *what;
        Bytes content;
        bool noSamples;
    } cases[] = {
        {"empty", {}, true},
        {"header, zero sizes", h, true},
        {"header, finished sizes", header(36, 0), true},
        {"a header cut short", Bytes(h.begin(), h.begin() + 17), true},
        {"header and one sample", withFrames(h, 1), false},
        {"header and one byte",
         [&] {
             Bytes b = h;
             b.push_back(0);
             return b;
         }(),
         false},
        {"another format's header", foreign, false},
        {"some text", Bytes{'n', 'o', 't', 'e', 's'}, false},
    };
    for (const auto &c : cases) {
        const auto head = std::span(c.content).first(std::min<std::size_t>(c.content.size(), 44));
        EXPECT_EQ(holdsNoSamples(head, static_cast<std::int64_t>(c.content.size())), c.noSamples)
            << c.what;
    }
}

TEST(RecordingFiles, StaleSizesAreCompletedToTheWholeSamplesHeld)
{
    const struct
    {
        const char *what;
        Bytes head;
        std::int64_t size;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> sizes;
    } cases[] = {
        {"killed run: sizes 0", header(), 44 + 2400, {{2436, 2400}}},
        {"sizes behind the file", header(836, 800), 44 + 2400, {{2436, 2400}}},
        {"sizes beyond the file", header(99999, 99963), 44 + 800, {{836, 800}}},
        {"an odd byte at the end", header(), 44 + 801, {{836, 800}}},
        {"complete already", header(2436, 2400), 44 + 2400, std::nullopt},
        {"header only, complete", header(36, 0), 44, std::nullopt},
        {"header only, zero sizes", header(), 44, {{36, 0}}},
        {"not our header", Bytes(44, 'x'), 1000, std::nullopt},
        {"too short for a header", Bytes(20, 0), 20, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = completedSizes(c.head, c.size);
        ASSERT_EQ(got.has_value(), c.sizes.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->riff, c.sizes->first) << c.what;
            EXPECT_EQ(got->data, c.sizes->second) << c.what;
        }
    }
}

TEST(RecordingFiles, AFrameFitsWhileItsLastByteStaysBelowTheCap)
{
    constexpr std::int32_t cap = WavFile::kPositionCap;
    EXPECT_TRUE(frameFits(45, 800, cap));
    EXPECT_TRUE(frameFits(cap - 800, 800, cap)); // last byte at cap - 1
    EXPECT_FALSE(frameFits(cap - 799, 800, cap));
    EXPECT_FALSE(frameFits(cap, 800, cap));
    EXPECT_TRUE(frameFits(45 + 800 * 167771, 800, cap)); // a full file holds 167772 frames
    EXPECT_FALSE(frameFits(45 + 800 * 167772, 800, cap));
    EXPECT_TRUE(frameFits(45, 800, 45 + 800));
    EXPECT_FALSE(frameFits(45 + 800, 800, 45 + 800 + 799));
}

TEST_F(RecorderTest, AtStartUpAnEarlierRecordingIsKeptAndAnEmptyOneRecordedOver)
{
    constexpr std::time_t kThen = 1'790'000'000;
    const Bytes stale = withFrames(header(), 3); // a killed run: sizes never written
    const Bytes complete = withFrames(header(2436, 2400), 3);
    const Bytes notes{'n', 'o', 't', 'e', 's'};
    const Bytes bare = header();
    const struct
    {
        const char *what;
        std::optional<Bytes> before; // none: no file
        std::optional<Bytes> kept;   // none: nothing is kept
    } cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"empty file", Bytes{}, std::nullopt},
        {"header only", header(36, 0), std::nullopt},
        {"a header cut short", Bytes(bare.begin(), bare.begin() + 30), std::nullopt},
        {"killed run", stale, withFrames(header(2436, 2400), 3)},
        {"finished run", complete, complete},
        {"something else", notes, notes},
    };
    const std::string keptAs = keptName(local(kThen));
    for (const auto &c : cases) {
        for (const auto &name : others())
            fs::remove(file(name));
        fs::remove(current());
        if (c.before) {
            writeAll(current(), *c.before);
            setModified(current(), kThen);
        }
        TestRecorder r;
        ASSERT_TRUE(r.open(folder())) << c.what;
        r.frames(1, 7);
        r.recorder.finish(r.wavPos);

        EXPECT_EQ(r.recorder.path(), current()) << c.what;
        EXPECT_EQ(readAll(current()), withFrames(header(836, 800), 1, 7)) << c.what;
        EXPECT_TRUE(r.alerts.empty() && r.notices.empty()) << c.what;
        if (!c.kept) {
            EXPECT_TRUE(others().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(others(), std::vector<std::string>{keptAs}) << c.what;
        EXPECT_EQ(readAll(file(keptAs)), *c.kept) << c.what;
        EXPECT_EQ(modified(file(keptAs)), kThen) << c.what;
    }
}

TEST_F(RecorderTest, AKeptNameThatIsTakenGetsTheNextNumber)
{
    constexpr std::time_t kThen = 1'790'000'000;
    const std::string base = keptName(local(kThen));
    const std::string second = keptName(local(kThen), 2);
    writeAll(file(base), {'a'});
    writeAll(file(second), {'b'});
    const Bytes earlier = withFrames(header(836, 800), 1);
    writeAll(current(), earlier);
    setModified(current(), kThen);

    TestRecorder r;
    ASSERT_TRUE(r.open(folder()));
    r.recorder.finish(r.wavPos);
    EXPECT_EQ(readAll(file(base)), Bytes{'a'});
    EXPECT_EQ(readAll(file(second)), Bytes{'b'});
    EXPECT_EQ(readAll(file(keptName(local(kThen), 3))), earlier);
}

// A second viewer in the folder: the file the first one holds stays exactly as it is.
TEST_F(RecorderTest, ALockedRecordingIsLeftAloneAndTheRunRecordsIntoItsOwnFile)
{
    TestRecorder first;
    ASSERT_TRUE(first.open(folder()));
    first.frames(2);
    const Bytes firstsFile = readAll(current());

    TestRecorder second;
    ASSERT_TRUE(second.open(folder()));
    second.frames(3, 10);
    second.recorder.finish(second.wavPos);

    const std::string own = file(keptName(local(kStart)));
    EXPECT_EQ(second.recorder.path(), own);
    EXPECT_EQ(readAll(current()), firstsFile);
    EXPECT_EQ(readAll(own), withFrames(header(2436, 2400), 3, 10));
    ASSERT_EQ(second.notices.size(), 1u);
    EXPECT_NE(second.notices[0].find("in use by another viewer"), std::string::npos);
    EXPECT_NE(second.notices[0].find(own), std::string::npos);
    EXPECT_TRUE(second.alerts.empty());

    // The first one goes on undisturbed, and its file was locked all along.
    first.frames(1, 2);
    const int probe = ::open(current().c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    first.recorder.finish(first.wavPos);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock outlives the recording";
    ::close(probe);
    EXPECT_EQ(readAll(current()), withFrames(header(2436, 2400), 3));
}

// Recording goes on in a fresh file whenever the next frame would pass the cap: every part
// is a complete WAV of whole frames and together they hold every frame once, in order.
TEST_F(RecorderTest, AtTheCapEachPartIsFinishedKeptAndFollowedByAFreshOne)
{
    TestRecorder r;
    r.recorder.setPositionCap(45 + 3 * 800 + 500); // three frames a part
    ASSERT_TRUE(r.open(folder()));
    for (int n = 0; n < 11; ++n) {
        r.frames(1, n);
        expectValidWav(current(), "after frame " + std::to_string(n));
        EXPECT_EQ(r.recorder.path(), current());
    }
    r.recorder.finish(r.wavPos);

    // The finished parts, oldest first: kept names carry the time of their last change.
    std::vector<std::pair<std::int64_t, std::string>> parts;
    for (const auto &name : others()) {
        struct stat st
        {
        };
        ::stat(file(name).c_str(), &st);
        parts.emplace_back(st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, name);
        EXPECT_EQ(name.rfind(keptName(local(st.st_mtim.tv_sec)).substr(0, 23), 0), 0u) << name;
    }
    std::sort(parts.begin(), parts.end());
    ASSERT_EQ(parts.size(), 3u);
    int next = 0;
    for (const auto &[when, name] : parts) {
        EXPECT_EQ(readAll(file(name)), withFrames(header(2436, 2400), 3, next)) << name;
        next += 3;
    }
    EXPECT_EQ(readAll(current()), withFrames(header(1636, 1600), 2, 9));
    EXPECT_TRUE(r.notices.empty() && r.alerts.empty());
}

// The frame numbers (modulo 256) a finished part holds, in order; -1 for bytes that are not a whole
// frame of the pattern, or sizes that do not describe the file.
std::vector<int> framesIn(const std::string &path)
{
    const Bytes b = readAll(path);
    if (b.size() < 44 || (b.size() - 44) % 800 != 0 || le32(b, 40) != b.size() - 44 ||
        le32(b, 4) != le32(b, 40) + 36)
        return {-1};
    std::vector<int> frames;
    for (std::size_t at = 44; at < b.size(); at += 800) {
        int n = 0;
        while (n < 256 && !std::equal(b.begin() + static_cast<std::ptrdiff_t>(at),
                                      b.begin() + static_cast<std::ptrdiff_t>(at + 800),
                                      patternFrame(n).begin()))
            ++n;
        frames.push_back(n < 256 ? n : -1);
    }
    return frames;
}

// The folder goes away just as a part is full, so the fresh part cannot be made. The user
// hears of it once; when the folder is back, recording resumes within a second of audio in
// whole frames, rolling over as before, and a second outage is told again.
TEST_F(RecorderTest, AFreshPartThatCannotBeMadeIsTriedAgainUntilRecordingResumes)
{
    const fs::path rec = m_dir.path() / "rec";
    const fs::path away = m_dir.path() / "away";
    fs::create_directory(rec);
    // Parts longer than the retry period, so that only a retry finds the folder back in time.
    constexpr int kPerPart = 100;
    TestRecorder r;
    r.recorder.setPositionCap(45 + kPerPart * 800 + 500);
    ASSERT_TRUE(r.open(rec.string()));
    const std::string currentPath = (rec / "Wav8kHz.wav").string();
    const std::string failing = "The recording file \"" + currentPath +
                                "\" cannot be opened: " + std::strerror(ENOENT) +
                                ". Recording resumes by itself as soon as it can.";

    int n = 0;
    r.frames(kPerPart, n); // the first part is full
    n += kPerPart;
    fs::rename(rec, away);
    r.frames(45, n); // more than two seconds without a folder
    n += 45;
    EXPECT_EQ(r.notices, std::vector<std::string>{failing});
    fs::create_directory(rec);
    const int back = n;
    while (n < back + 40 && !fs::exists(currentPath))
        r.frames(1, n++);
    ASSERT_TRUE(fs::exists(currentPath)) << "no fresh part within two seconds of audio";
    const int resumed = n - 1;
    EXPECT_LE(resumed, back + 20) << "tried less than once a second";
    r.frames(8, n);
    n += 8;
    EXPECT_EQ(r.notices.size(), 1u);
    const fs::path away2 = m_dir.path() / "away2";
    fs::rename(rec, away2);
    r.frames(kPerPart, n); // the part fills up: a new outage, told again
    r.recorder.finish(r.wavPos);
    EXPECT_EQ(r.notices, std::vector<std::string>(2, failing));
    EXPECT_TRUE(r.alerts.empty());

    // The part that was full when the folder went stays as it was; from the frame that found
    // the folder back, every frame until the second outage is there, in order, in whole parts.
    std::vector<int> first(kPerPart);
    std::iota(first.begin(), first.end(), 0);
    EXPECT_EQ(framesIn((away / "Wav8kHz.wav").string()), first);
    std::vector<std::vector<int>> parts;
    for (const auto &entry : fs::directory_iterator(away2))
        parts.push_back(framesIn(entry.path().string()));
    std::sort(parts.begin(), parts.end());
    int next = resumed;
    for (const auto &part : parts) {
        EXPECT_LE(part.size(), std::size_t{kPerPart});
        for (int f : part)
            EXPECT_EQ(f, next++ % 256); // the pattern repeats after 256 frames
    }
    EXPECT_GE(next, n);
}

// A folder that is missing at start-up means a run without recording, even if it appears
// later: the window has told the user so.
TEST_F(RecorderTest, WithoutAFolderAtStartUpTheRunRecordsNothing)
{
    const fs::path rec = m_dir.path() / "rec";
    TestRecorder r;
    EXPECT_FALSE(r.open(rec.string()));
    fs::create_directory(rec);
    r.frames(45);
    r.recorder.finish(r.wavPos);
    EXPECT_TRUE(fs::is_empty(rec));
    EXPECT_TRUE(r.notices.empty() && r.alerts.empty());
}

// The disk fills during a run (here: a file size limit the child can raise again), either
// after some audio or before even the header was written. The user hears of it once; the
// file is a WAV file with sizes it can back at every moment; audio after the space came back
// is recorded at its place in time.
TEST_F(RecorderTest, FailingWritesAreReportedOnceAndRecordingResumes)
{
    const struct
    {
        rlim_t limit;
        int stored; // frames that fit before the disk was full
    } cases[] = {{44 + 2 * 800 + 300, 2}, {0, 0}};
    for (const auto &c : cases) {
        fs::remove(current());
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit tight{c.limit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &tight);
            TestRecorder r;
            if (!r.open(folder()))
                ::_exit(2);
            for (int n = 0; n < 9; ++n) {
                if (n == 6) {
                    const rlimit free{RLIM_INFINITY, RLIM_INFINITY};
                    ::setrlimit(RLIMIT_FSIZE, &free);
                }
                r.frames(1, n);
                const Bytes b = readAll(r.recorder.path());
                const Bytes h = header();
                const bool valid =
                    b.size() < 44
                        ? std::equal(b.begin(), b.end(), h.begin()) // no audio before a header
                        : std::equal(h.begin(), h.begin() + 4, b.begin()) &&
                              std::equal(h.begin() + 8, h.begin() + 40, b.begin() + 8) &&
                              le32(b, 40) <= b.size() - 44 && le32(b, 4) == le32(b, 40) + 36;
                if (!valid)
                    ::_exit(3);
            }
            r.recorder.finish(r.wavPos);
            if (!writeLines(out[1], r.notices))
                ::_exit(4);
            ::_exit(r.alerts.empty() ? 0 : 5);
        }
        ::close(out[1]);
        const std::string said = readToEnd(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "limit " << c.limit;

        EXPECT_EQ(said,
                  "Recording to " + current() + " is failing: " + std::strerror(EFBIG) + "\n");
        const Bytes b = readAll(current());
        ASSERT_EQ(b.size(), 44u + 9 * 800) << "limit " << c.limit;
        EXPECT_EQ(le32(b, 40), 9u * 800);
        const Bytes written = withFrames(header(), 9);
        EXPECT_EQ(le32(b, 4), 36u + 9 * 800);
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + 4, written.begin()));
        EXPECT_TRUE(std::equal(b.begin() + 8, b.begin() + 40, written.begin() + 8));
        EXPECT_TRUE(
            std::equal(b.begin() + 44, b.begin() + 44 + 800 * c.stored, written.begin() + 44));
        EXPECT_TRUE(std::equal(b.begin() + 44 + 6 * 800, b.end(), written.begin() + 44 + 6 * 800))
            << "the frames after the space came back, limit " << c.limit;
    }
}

// An earlier recording that belongs to someone else, in a folder this viewer may not rename
// it in. In a shared folder (sticky, world-writable) the run records into a file named after
// its start; in a folder it may not write to at all, it records nothing. Either way the user
// is told which rename failed and why, and the earlier recording stays exactly as it was.
TEST_F(RecorderTest, AnEarlierRecordingThatCannotBeRenamedIsLeftUntouched)
{
    constexpr std::time_t kThen = 1'790'000'000;
    const struct
    {
        const char *what;
        mode_t folderMode;
        int renameError;
        bool ownFile; // whether the run records into a file of its own
    } cases[] = {
        {"shared folder", 01777, EPERM, true},
        {"read-only folder", 0755, EACCES, false},
    };
    ::chmod(m_dir.path().c_str(), 0755);
    for (const auto &c : cases) {
        const fs::path shared = m_dir.path() / "shared";
        fs::remove_all(shared);
        fs::create_directory(shared);
        ::chmod(shared.c_str(), c.folderMode);
        const std::string earlier = (shared / "Wav8kHz.wav").string();
        const Bytes stale = withFrames(header(), 2);
        writeAll(earlier, stale);
        ::chmod(earlier.c_str(), 0666);
        setModified(earlier, kThen);

        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr uid_t kNobody = 65534;
            if (::geteuid() != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(4);
            TestRecorder r;
            const bool opened = r.open(shared.string());
            r.frames(1, 5);
            r.recorder.finish(r.wavPos);
            if (!writeLines(out[1], opened ? r.alerts : std::vector<std::string>{r.error}))
                ::_exit(3);
            ::_exit(!r.notices.empty() ? 5 : opened ? 0 : 2);
        }
        ::close(out[1]);
        const std::string said = readToEnd(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 4)
            GTEST_SKIP() << "needs root to act as another user";
        ASSERT_EQ(WEXITSTATUS(status), c.ownFile ? 0 : 2) << c.what;

        const std::string rename =
            "The previous recording \"" + earlier + "\" cannot be renamed to \"" +
            (shared / keptName(local(kThen))).string() + "\": " + std::strerror(c.renameError);
        const std::string own = (shared / keptName(local(kStart))).string();
        if (c.ownFile) {
            EXPECT_EQ(said, rename + ". It is left as it is. This viewer records into \"" + own +
                                "\".\n");
            EXPECT_EQ(readAll(own), withFrames(header(836, 800), 1, 5));
        } else {
            EXPECT_EQ(said, rename + ", and no other file can be made beside it: " +
                                std::strerror(EACCES) + ".\n");
            EXPECT_FALSE(fs::exists(own));
        }
        EXPECT_EQ(readAll(earlier), stale) << c.what;
        EXPECT_EQ(modified(earlier), kThen) << c.what;
    }
}

// Only a regular file is recorded into, renamed or kept. Whatever else holds the name
// "Wav8kHz.wav" (a link, dangling or not, a named pipe, a folder) is left alone, and so is
// what a link points to: the run records into a file named after its start and says why,
// passing over a start name that a link has taken. An earlier recording is kept under a name
// that no link holds.
TEST_F(RecorderTest, LinksPipesAndFoldersInTheFolderAreLeftAlone)
{
    constexpr std::time_t kThen = 1'790'000'000;
    const fs::path outside = m_dir.path() / "outside";
    const fs::path rec = m_dir.path() / "rec";
    const std::string target = (outside / "target.wav").string();
    const std::string empty = (outside / "empty.wav").string();
    const std::string earlier = (outside / "earlier.wav").string();
    const Bytes previous = withFrames(header(836, 800), 1);
    const struct
    {
        const char *what;
        std::function<void(const std::string &current)> place;
        const char *kind; // what the user is told is in the way; none: nothing is
        std::string recordsInto;
    } cases[] = {
        {"a dangling link",
         [&](const std::string &current) { fs::create_symlink(target, current); },
         "a symbolic link", keptName(local(kStart), 2)},
        {"a link to an empty file",
         [&](const std::string &current) { fs::create_symlink(empty, current); }, "a symbolic link",
         keptName(local(kStart), 2)},
        {"a named pipe",
         [&](const std::string &current) { ASSERT_EQ(::mkfifo(current.c_str(), 0644), 0); },
         "a named pipe", keptName(local(kStart), 2)},
        {"a folder", [&](const std::string &current) { fs::create_directory(current); }, "a folder",
         keptName(local(kStart), 2)},
        {"an earlier recording, a link at its kept name",
         [&](const std::string &current) {
             writeAll(current, previous);
             setModified(current, kThen);
             fs::create_symlink(earlier, rec / keptName(local(kThen)));
         },
         nullptr, "Wav8kHz.wav"},
    };
    for (const auto &c : cases) {
        fs::remove_all(outside);
        fs::remove_all(rec);
        fs::create_directory(outside);
        fs::create_directory(rec);
        writeAll(empty, {});
        setModified(empty, kThen);
        const std::string current = (rec / "Wav8kHz.wav").string();
        const auto before = fs::symlink_status(current).type();
        c.place(current);
        const auto placed = fs::symlink_status(current).type();
        // The name this run would take after its start is a link too.
        fs::create_symlink(target, rec / keptName(local(kStart)));

        TestRecorder r;
        ASSERT_TRUE(r.open(rec.string())) << c.what << ": " << r.error;
        r.frames(2, 3);
        r.recorder.finish(r.wavPos);

        EXPECT_EQ(r.recorder.path(), (rec / c.recordsInto).string()) << c.what;
        EXPECT_EQ(readAll((rec / c.recordsInto).string()), withFrames(header(1636, 1600), 2, 3))
            << c.what;
        EXPECT_TRUE(r.alerts.empty()) << c.what;
        if (c.kind) {
            ASSERT_EQ(r.notices.size(), 1u) << c.what;
            EXPECT_EQ(r.notices[0].rfind("\"" + current + "\" is " + c.kind, 0), 0u)
                << r.notices[0];
            EXPECT_EQ(fs::symlink_status(current).type(), placed) << c.what;
        } else {
            EXPECT_TRUE(r.notices.empty()) << c.what;
            EXPECT_EQ(readAll((rec / keptName(local(kThen), 2)).string()), previous) << c.what;
        }
        // Nothing outside the folder was made, written or touched.
        EXPECT_FALSE(fs::exists(target)) << c.what;
        EXPECT_FALSE(fs::exists(earlier)) << c.what;
        EXPECT_EQ(fs::file_size(empty), 0u) << c.what;
        EXPECT_EQ(modified(empty), kThen) << c.what;
        (void)before;
    }
}

// Finishing a part (at exit, or at the cap) brings its sizes up to date, which must not give
// it a newer time than its last audio: that time names it when it is kept.
TEST_F(RecorderTest, AKeptRecordingIsNamedAfterItsLastAudio)
{
    constexpr std::time_t kLastAudio = 1'790'000'000;
    const struct
    {
        const char *what;
        bool atTheCap;
    } cases[] = {{"finished at exit", false}, {"finished at the cap", true}};
    for (const auto &c : cases) {
        for (const auto &entry : fs::directory_iterator(m_dir.path()))
            fs::remove(entry.path());
        TestRecorder r;
        r.recorder.setPositionCap(45 + 2 * 800 + 500);
        ASSERT_TRUE(r.open(folder()));
        r.frames(2);
        setModified(current(), kLastAudio); // as if the audio had come then
        if (c.atTheCap) {
            r.frames(1, 2); // finishes the full part and keeps it
        } else {
            r.recorder.finish(r.wavPos);
            EXPECT_EQ(modified(current()), kLastAudio) << c.what;
            TestRecorder next;
            ASSERT_TRUE(next.open(folder()));
            next.recorder.finish(next.wavPos);
        }
        EXPECT_EQ(readAll(file(keptName(local(kLastAudio)))), withFrames(header(1636, 1600), 2))
            << c.what;
        r.recorder.finish(r.wavPos);
    }
}

TEST(RecordingFiles, TheRecordingLeavesOneGiBOrFivePercentFree)
{
    constexpr std::uint64_t MiB = 1024 * 1024;
    constexpr std::uint64_t GiB = 1024 * MiB;
    constexpr std::uint64_t kMargin = 64 * 1024; // for the blocks a write allocates
    const struct
    {
        std::uint64_t total;
        std::uint64_t kept;
    } keptCases[] = {{100 * MiB, 5 * MiB},
                     {20 * GiB, GiB},
                     {19 * GiB, 19 * GiB / 20},
                     {4 * 1024 * GiB, GiB},
                     {0, 0}};
    for (const auto &c : keptCases)
        EXPECT_EQ(kestrovin::recording::keptFree(c.total), c.kept) << c.total;

    using kestrovin::recording::writableBytes;
    EXPECT_EQ(writableBytes({100 * MiB, 5 * MiB + kMargin + 800}), 800u);
    EXPECT_EQ(writableBytes({100 * MiB, 5 * MiB}), 0u);
    EXPECT_EQ(writableBytes({100 * MiB, 0}), 0u);
    EXPECT_EQ(writableBytes({0, 0}), std::numeric_limits<std::uint64_t>::max())
        << "a file system that reports no size";

    EXPECT_EQ(kestrovin::recording::describeBytes(800), "800 bytes");
    EXPECT_EQ(kestrovin::recording::describeBytes(5 * MiB + 512 * 1024), "5.5 MiB");
    EXPECT_EQ(kestrovin::recording::describeBytes(GiB), "1.0 GiB");
}

// The free space drops below what the recording leaves free, and comes back. Frames stop
// being written (they keep their place as silence), the user hears of it once, and recording
// resumes within a second of audio; a second shortage is told again. The file system is
// asked about once a second of audio, not for every frame.
TEST_F(RecorderTest, RecordingPausesWhileTooLittleSpaceIsFreeAndResumesByItself)
{
    constexpr std::uint64_t MiB = 1024 * 1024;
    constexpr std::uint64_t kFloor = 5 * MiB + 64 * 1024; // 5% of 100 MiB, and the margin
    // The file system's free space, less what the recording takes of it.
    std::uint64_t room = 0;
    int looks = 0;
    std::vector<std::string> notices;
    Recorder recorder(
        {nullptr, [&](const std::string &t) { notices.push_back(t); }}, [] { return kStart; },
        [&](int) {
            ++looks;
            const std::uint64_t used = readAll(current()).size();
            return std::optional<kestrovin::recording::FreeSpace>(
                {100 * MiB, room > used ? room - used : 0});
        });
    std::string error;
    ASSERT_TRUE(recorder.open(folder(), error)) << error;
    std::int32_t wavPos = 1;
    for (std::uint8_t b : WavFile::header())
        recorder.putByte(wavPos, b);
    int n = 0;
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i, ++n)
            recorder.putFrame(wavPos, patternFrame(n));
    };

    room = 50 * MiB;
    frames(40);
    EXPECT_LE(looks, 3) << "asked for every frame";
    // Room for 10 more frames above the floor; our own writes use it up.
    room = kFloor + readAll(current()).size() + 10 * 800;
    looks = 0;
    frames(20 + 30); // the look that sees it within a second, then 10 frames, then the pause
    EXPECT_LE(looks, 30 / 20 + 3) << "asked for every frame while paused";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Recording to " + current() +
                                   " is paused: only 5.1 MiB are free "
                                   "on its file system, and the viewer leaves 5.0 MiB free",
                               0),
              0u)
        << notices[0];
    EXPECT_NE(recorder.destinationText().find("paused"), std::string::npos);
    const std::size_t paused = readAll(current()).size();
    EXPECT_LT(paused, 44u + (40 + 20 + 10 + 1) * 800) << "wrote past the floor";
    EXPECT_GE(paused, 44u + (40 + 10) * 800) << "paused before the floor";
    expectValidWav(current(), "paused");

    room = 50 * MiB;
    const int back = n;
    while (n < back + 40 && readAll(current()).size() == paused)
        frames(1);
    EXPECT_LE(n, back + 21) << "not resumed within a second of audio";
    const int resumed = n - 1;
    frames(5);
    EXPECT_EQ(recorder.destinationText(), "Recording to \"" + current() + "\"");
    room = 0;
    frames(30);
    recorder.finish(wavPos);
    EXPECT_EQ(notices.size(), 2u) << "the second shortage is told again";

    // Every frame has its place: stored where there was space, silence where there was not.
    const Bytes b = readAll(current());
    ASSERT_GE(b.size(), 44u + static_cast<std::size_t>(resumed + 5) * 800);
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    for (int f = 0; f < resumed + 5; ++f) {
        const auto at = b.begin() + 44 + 800 * f;
        const bool stored = 44 + 800 * static_cast<std::size_t>(f) < paused || f >= resumed;
        if (stored)
            EXPECT_TRUE(std::equal(at, at + 800, patternFrame(f).begin())) << "frame " << f;
        else
            EXPECT_TRUE(std::all_of(at, at + 800, [](std::uint8_t v) { return v == 0; }))
                << "frame " << f;
    }
}

// Each frame says where it went, and a part keeps its identity when it is renamed: after the
// run, every placement's part and sample hold exactly that frame.
TEST_F(RecorderTest, PlacementsPointAtTheFramesThroughRollOversAndRenames)
{
    TestRecorder r;
    std::vector<kestrovin::fleet::RecordingEvent> events;
    r.recorder.setEvents([&events](const auto &e) { events.push_back(e); });
    r.recorder.setPositionCap(45 + 3 * 800 + 500); // three frames a part
    ASSERT_TRUE(r.open(folder()));
    std::vector<kestrovin::fleet::FramePlacement> placements;
    for (int n = 0; n < 5; ++n)
        placements.push_back(r.recorder.putFrame(r.wavPos, patternFrame(n)));
    r.recorder.finish(r.wavPos);

    std::map<std::uint64_t, std::string> byInode;
    for (const auto &entry : fs::directory_iterator(m_dir.path())) {
        struct stat st
        {
        };
        ::stat(entry.path().c_str(), &st);
        byInode[st.st_ino] = entry.path().string();
    }
    for (int n = 0; n < 5; ++n) {
        const auto &p = placements[n];
        SCOPED_TRACE(n);
        ASSERT_TRUE(p.stored);
        EXPECT_EQ(p.firstSample, n < 3 ? n * 400 : (n - 3) * 400);
        EXPECT_EQ(p.samples, 400);
        const Bytes b = readAll(byInode.at(p.part.inode));
        const auto frame = patternFrame(n);
        ASSERT_GE(b.size(), 44 + 2 * (p.firstSample + p.samples));
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), b.begin() + 44 + 2 * p.firstSample));
    }

    using Kind = kestrovin::fleet::RecordingKind;
    std::vector<Kind> kinds;
    for (const auto &e : events)
        kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::PartOpened, Kind::PartRolledOver, Kind::PartKept,
                                        Kind::PartOpened, Kind::PartClosed}));
    EXPECT_EQ(events[2].part, placements[0].part);
    EXPECT_EQ(events[2].previousPath, current());
    EXPECT_EQ(byInode.at(placements[0].part.inode), events[2].path);
}
