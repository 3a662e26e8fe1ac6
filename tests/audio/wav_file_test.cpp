/*
 * Exercises WavFile, which writes a fixed 44-byte header and audio bytes at a position the caller
 * holds, and later patches the two size fields. Positions are 1-based: the header goes in at
 * wavPos 1, audio starts at 45, and each put advances the caller's wavPos, so the file size is
 * wavPos - 1. The tests cover exact contents, a longer existing file, the position cap, failed
 * writes to a full device and under a file-size limit, odd byte counts, a killed recorder, and
 * open failures.
 */
#include "audio/wav_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kestrovin::WavFile;
using kestrovin::test::patternFrame;
using kestrovin::test::readAll;
using kestrovin::test::TempDir;

namespace {

// Nothing is stored at or beyond kCap, and wavPos stops advancing there, as the cap tests check.
constexpr std::int32_t kCap = WavFile::kPositionCap;
constexpr std::size_t kFrameBytes = 800;

std::uint32_t le32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    // Reads a little-endian 32-bit value; the top byte is widened to uint32 before the shift so
    // that bit 31 never lands in a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Reads `count` bytes at `offset` of a (possibly huge, sparse) file.
std::vector<std::uint8_t> readAt(const std::string &path, std::int64_t offset, std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // pread reads at the offset without seeking, which suits sparse files near the cap; a failed
    // open makes pread fail as well, and a failed or short read shrinks the result.
    const ssize_t n = ::pread(fd, out.data(), count, offset);
    ::close(fd);
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

// What the viewer does in a run: header at start-up, frames, sizes at shut-down.
std::int32_t recordRun(WavFile &file, int frames)
{
    // Matches WavFile's 1-based positions: after the header wavPos is 45, and after n frames it is
    // 45 + 800n.
    std::int32_t wavPos = 1;
    file.putBytes(wavPos, WavFile::header());
    for (int n = 0; n < frames; ++n) {
        file.putBytes(wavPos, patternFrame(n));
    }
    file.writeSizes(wavPos);
    file.close();
    return wavPos;
}

class WavFileTest : public ::testing::Test
{
protected:
    // A failed mkdtemp ends each test here, so no test writes into an empty path.
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    std::string path() const { return m_dir.file("Wav8kHz.wav"); }

    TempDir m_dir;
};

} // namespace

// The header is compared byte for byte against a fixed table, with both size fields zero because
// nothing has been recorded yet.
TEST(WavHeader, IsPcmMono8kHz16BitWithZeroSizes)
{
    const std::array<std::uint8_t, 44> expected = {
        0x52, 0x49, 0x46, 0x46, 0x00, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
        0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x80, 0x3E,
        0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(WavFile::header(), expected);
}

TEST_F(WavFileTest, RunsWithZeroOneAndManyFramesLeaveExactFiles)
{
    // Removing the file each round keeps one round's bytes from leaking into the next. With 5
    // frames, wavPos ends at 4045, the file holds 44 + 4000 bytes, offset 40 holds 4000 and offset
    // 4 holds 4036.
    for (int frames : {0, 1, 5}) {
        std::filesystem::remove(path());
        WavFile file;
        std::string error;
        ASSERT_TRUE(file.open(path(), error)) << error;
        EXPECT_EQ(recordRun(file, frames), 45 + 800 * frames);

        const auto bytes = readAll(path());
        const std::size_t data = kFrameBytes * static_cast<std::size_t>(frames);
        ASSERT_EQ(bytes.size(), 44 + data) << frames << " frames";
        auto expected = WavFile::header();
        for (int n = 0; n < frames; ++n) {
            const auto frame = patternFrame(n);
            ASSERT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin() + 44 + 800 * n));
        }
        EXPECT_EQ(le32(bytes, 4), 36 + data);
        EXPECT_EQ(le32(bytes, 40), data);
        // Everything but the two sizes is the fixed header.
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 4, bytes.begin()));
        EXPECT_TRUE(std::equal(expected.begin() + 8, expected.begin() + 40, bytes.begin() + 8));
    }
}

TEST_F(WavFileTest, OlderLongerFileKeepsItsTail)
{
    // The run overwrites only where it writes, so the 10000-byte file keeps its length; the sizes
    // still describe the 800 recorded bytes (836 = 800 + 36), and the old bytes survive from
    // offset 844 on.
    const std::vector<std::uint8_t> old(10000, 0xAB);
    kestrovin::test::writeAll(path(), old);
    WavFile file;
    std::string error;
    ASSERT_TRUE(file.open(path(), error)) << error;
    recordRun(file, 1);

    const auto bytes = readAll(path());
    ASSERT_EQ(bytes.size(), 10000u);
    EXPECT_EQ(le32(bytes, 4), 836u);
    EXPECT_EQ(le32(bytes, 40), 800u);
    const auto frame = patternFrame(0);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin() + 44));
    EXPECT_TRUE(std::all_of(bytes.begin() + 844, bytes.end(), [](auto b) { return b == 0xAB; }));
}

TEST_F(WavFileTest, PutBytesEqualsPutBytePerByteAroundTheCap)
{
    // Start positions before, across, at and past the cap (2^27 - 1); files are sparse.
    for (std::int32_t start : {45, kCap - 1000, kCap - 301, kCap - 1, kCap, kCap + 5}) {
        const std::string perByte = m_dir.file("per_byte.wav");
        const std::string batched = m_dir.file("batched.wav");
        std::filesystem::remove(perByte);
        std::filesystem::remove(batched);
        WavFile a;
        WavFile b;
        std::string error;
        ASSERT_TRUE(a.open(perByte, error) && b.open(batched, error)) << error;
        std::int32_t posA = start;
        std::int32_t posB = start;
        // Both files get the same two frames (1600 bytes) from the same start, one byte at a time
        // and one batch at a time, and must end up identical.
        for (int n = 0; n < 2; ++n) {
            for (std::uint8_t byte : patternFrame(n)) {
                a.putByte(posA, byte);
            }
            b.putBytes(posB, patternFrame(n));
        }
        a.close();
        b.close();

        EXPECT_EQ(posA, posB) << start;
        // Below the cap the position advances by 1600 but stops at kCap, so a start of kCap - 301
        // ends at kCap; a start at or past the cap does not move at all.
        EXPECT_EQ(posB, start >= kCap ? start : std::min(start + 1600, kCap)) << start;
        EXPECT_EQ(std::filesystem::file_size(perByte), std::filesystem::file_size(batched))
            << start;
        const std::int64_t from = std::max<std::int64_t>(0, start - 2);
        // The 1700-byte window begins one byte before the first written byte (file offset start -
        // 1), so it covers both edges of the written data.
        EXPECT_EQ(readAt(perByte, from, 1700), readAt(batched, from, 1700)) << start;
        if (start < kCap) {
            // Only bytes before the cap are stored, so the file ends at min(start + 1600, kCap) -
            // 1; for a start of 45 that is 1644.
            EXPECT_EQ(std::filesystem::file_size(batched),
                      static_cast<std::uintmax_t>(std::min(start + 1600, kCap) - 1));
        }
    }
}

TEST_F(WavFileTest, SizesAtTheCapDescribeWhatWasStored)
{
    WavFile file;
    std::string error;
    ASSERT_TRUE(file.open(path(), error)) << error;
    std::int32_t wavPos = 1;
    file.putBytes(wavPos, WavFile::header());
    // Jumping near the cap lets the first 10 bytes of frame 0 fit, after which wavPos sticks at
    // kCap.
    wavPos = kCap - 10; // a long run, without writing two hours of audio
    file.putBytes(wavPos, patternFrame(0));
    file.putBytes(wavPos, patternFrame(1));
    EXPECT_EQ(wavPos, kCap);
    file.writeSizes(wavPos);
    file.close();

    const auto head = readAt(path(), 0, 44);
    // The data size is kCap - 45 = 134217682 and the file is kCap - 1 = 134217726 bytes, so the
    // sizes count only what was stored.
    EXPECT_EQ(le32(head, 40), 134217682u);
    EXPECT_EQ(le32(head, 4), 134217682u + 36);
    EXPECT_EQ(std::filesystem::file_size(path()), 134217726u);
    // Offset kCap - 11 holds position kCap - 10; 20 bytes are requested but only 10 exist, so the
    // short read must equal the first 10 bytes of the frame.
    const auto tail = readAt(path(), kCap - 11, 20);
    const auto frame = patternFrame(0);
    EXPECT_EQ(tail, std::vector<std::uint8_t>(frame.begin(), frame.begin() + 10));
}

TEST_F(WavFileTest, WavPosAdvancesWhenNothingCanBeStored)
{
    const std::string devFull = m_dir.file("full.wav");
    // Writes to /dev/full fail with ENOSPC, and closed is never opened; wavPos must still advance
    // in both cases.
    std::filesystem::create_symlink("/dev/full", devFull);
    WavFile full;
    std::string error;
    ASSERT_TRUE(full.open(devFull, error)) << error;
    WavFile closed;
    for (WavFile *file : {&full, &closed}) {
        std::int32_t wavPos = 1;
        file->putBytes(wavPos, WavFile::header());
        file->putBytes(wavPos, patternFrame(0));
        file->putByte(wavPos, 1);
        file->writeSizes(wavPos);
        // 846 = 1 + 44 header bytes + 800 frame bytes + 1 extra byte.
        EXPECT_EQ(wavPos, 846);
    }
}

// A disk that fills during the run: the process may write only 2000 bytes. Later audio keeps
// its place in time, and the sizes cover only whole samples the file really holds.
TEST_F(WavFileTest, SizesNeverClaimBytesThatFailedToBeWritten)
{
    // A file-size limit would also bind the test process, so it is set in a forked child that
    // reports only through its exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // else the kernel kills us at the limit
        const rlimit limit{2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        WavFile file;
        std::string error;
        if (!file.open(path(), error)) {
            ::_exit(2);
        }
        std::int32_t wavPos = 1;
        file.putBytes(wavPos, WavFile::header());
        // Three frames bring wavPos to 2445 even though every write past byte 2000 fails.
        for (int n = 0; n < 3; ++n) {
            file.putBytes(wavPos, patternFrame(n));
        }
        file.writeSizes(wavPos);
        ::_exit(wavPos == 45 + 2400 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "WavPos did not advance over the failed writes";

    const auto bytes = readAll(path());
    ASSERT_EQ(bytes.size(), 2000u);
    EXPECT_EQ(le32(bytes, 40), 1956u); // 2000 - 44, already even
    // 1992 = 1956 + 36.
    EXPECT_EQ(le32(bytes, 4), 1992u);
    const auto frame2 = patternFrame(2);
    // Frame 2 starts at offset 44 + 1600 = 1644, so only its first 356 bytes fit under the limit.
    EXPECT_TRUE(std::equal(bytes.begin() + 1644, bytes.end(), frame2.begin()));
}

TEST_F(WavFileTest, OddByteCountIsRoundedDownToWholeSamples)
{
    WavFile file;
    std::string error;
    ASSERT_TRUE(file.open(path(), error)) << error;
    std::int32_t wavPos = 1;
    file.putBytes(wavPos, WavFile::header());
    file.putBytes(wavPos, patternFrame(0));
    // One stray byte makes 801 data bytes; the sizes round down to 800 and 836, while the file
    // keeps all 845 bytes.
    file.putByte(wavPos, 0x11);
    file.writeSizes(wavPos);
    file.close();
    const auto bytes = readAll(path());
    ASSERT_EQ(bytes.size(), 845u);
    EXPECT_EQ(le32(bytes, 40), 800u);
    EXPECT_EQ(le32(bytes, 4), 836u);
}

// The viewer updates the sizes after every frame, so a kill leaves a readable file whose
// sizes cover all it stored, but for at most the frame being written.
TEST_F(WavFileTest, SigkillDuringRecordingLeavesCurrentSizes)
{
    int out[2];
    // The recorder's stdout feeds this pipe; O_CLOEXEC keeps both ends out of the exec'd program,
    // and dup2 gives it a copy of the write end without that flag.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(KESTROVIN_WAV_RECORDER_CHILD, KESTROVIN_WAV_RECORDER_CHILD, path().c_str(), "5000",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // Wait for at least 20 finished frames, then kill it in the middle of the next ones.
    int reported = 0;
    std::string pending;
    char buf[256];
    // Output arrives in arbitrary chunks, so partial lines wait in pending, and reported holds the
    // last whole number read. If the pipe closes early, the loop ends and the assertion below
    // fails.
    while (reported < 20) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            reported = std::stoi(pending.substr(0, eol));
            pending.erase(0, eol + 1);
        }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(out[0]);
    ASSERT_GE(reported, 20) << "the recorder did not run";
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto bytes = readAll(path());
    ASSERT_GE(bytes.size(), 44u);
    const auto header = WavFile::header();
    EXPECT_TRUE(std::equal(header.begin(), header.begin() + 4, bytes.begin()));
    EXPECT_TRUE(std::equal(header.begin() + 8, header.begin() + 40, bytes.begin() + 8));
    const std::size_t stored = bytes.size() - 44;
    const std::uint32_t data = le32(bytes, 40);
    EXPECT_EQ(le32(bytes, 4), data + 36);
    // The sizes must cover whole frames, at least as many as the recorder reported, no more than
    // the file holds, and fall behind it by at most one frame.
    EXPECT_EQ(data % 800, 0u);
    EXPECT_GE(data, 800u * static_cast<unsigned>(reported));
    EXPECT_LE(data, stored);
    EXPECT_LE(stored - data, 800u); // at most the frame in flight is outside the header
    // Each counted frame n must match patternFrame(n) at offset 44 + 800n.
    for (std::size_t n = 0; n < data / 800; ++n) {
        const auto frame = patternFrame(static_cast<int>(n));
        ASSERT_TRUE(std::equal(frame.begin(), frame.end(),
                               bytes.begin() + 44 + 800 * static_cast<long>(n)));
    }
}

TEST_F(WavFileTest, OpenFailureGivesTheSystemsReason)
{
    // A directory where the file should be.
    std::filesystem::create_directory(path());
    // A folder that does not exist.
    const std::string missing = m_dir.file("missing/Wav8kHz.wav");
    // A directory at the file's path gives EISDIR and a missing parent folder gives ENOENT; the
    // error text must equal strerror for that code.
    for (const auto &[file, err] : {std::pair{path(), EISDIR}, std::pair{missing, ENOENT}}) {
        WavFile wav;
        std::string error;
        EXPECT_FALSE(wav.open(file, error));
        EXPECT_FALSE(wav.isOpen());
        EXPECT_EQ(error, std::strerror(err)) << file;
    }
}

TEST_F(WavFileTest, ReadOnlyFolderMakesOpenFail)
{
    // Root ignores folder permissions, so the attempt runs in a child that gives up root.
    const std::filesystem::path folder = m_dir.path() / "read-only";
    // The temp folder is opened to 0755 so an unprivileged child can reach the subfolder, which is
    // set to 0555 so that no file can be created in it.
    std::filesystem::create_directory(folder);
    ::chmod(m_dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0555);
    const std::string file = (folder / "Wav8kHz.wav").string();

    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // Exit code 4 means root could not drop to nobody, and the test is then skipped; the group
        // is changed before the user, since after setuid the process may no longer change it.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(4);
        }
        WavFile wav;
        std::string error;
        const bool opened = wav.open(file, error);
        // The error text is piped back because the child's memory is lost when it exits; exit 0
        // means open failed as expected, and 1 means it succeeded.
        if (::write(pipeFds[1], error.data(), error.size()) < 0) {
            ::_exit(5);
        }
        ::_exit(opened ? 1 : 0);
    }
    ::close(pipeFds[1]);
    std::string reason;
    char buf[256];
    // Reads until EOF, which arrives once the child exits, because the parent has closed its own
    // write end.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) {
        reason.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) {
        GTEST_SKIP() << "running as root and cannot drop to an unprivileged user";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the file was created in a read-only folder";
    EXPECT_EQ(reason, std::strerror(EACCES));
    // The failed open must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(file));
}
