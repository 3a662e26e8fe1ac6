/*
 * These tests cover exportSlices, which joins sample ranges taken from recording parts into one
 * output file whose format follows the suffix. It returns an empty string on success and otherwise
 * a message saying why it failed. The fixture writes two 8 kHz mono parts the way a roll-over
 * leaves them, and builds the expected samples from the slices. Results are read back through
 * libsndfile and compared by samples, rate, channels and tags, while lossy Opus is compared by
 * length and by energy per 100 ms. The failure cases check for a piece of the message and check
 * that the folder is unchanged.
 */
#include "audio/audio_export.h"
#include "audio/wav_file.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace kestrovin;
using namespace kestrovin::audio_export;
using kestrovin::test::TempDir;

namespace {

// Sample rate of the parts, which every export must keep. tone divides by it to turn a sample
// index into seconds.
constexpr int kRate = 8000;

// A recording part as the recorder leaves it. While a part is recorded the sizes in its header
// may lag behind; `sizesFilled = false` leaves them 0, as a killed run does.
void writePart(const std::string &path, const std::vector<std::int16_t> &samples, bool sizesFilled)
{
    const auto header = WavFile::header();
    // The recorder's fixed header comes first, followed by 16-bit samples, low byte first.
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    for (const std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    // Offset 4 holds the RIFF size and offset 40 the data size. For 9000 samples, data is 18000
    // and riff is 18036.
    if (sizesFilled) {
        const auto data = static_cast<std::uint32_t>(samples.size() * 2);
        const std::uint32_t riff = data + 36;
        std::memcpy(bytes.data() + 4, &riff, 4);
        std::memcpy(bytes.data() + 40, &data, 4);
    }
    test::writeAll(path, bytes);
}

// Speech-like test audio: a tone of the given frequency with a slow swell.
std::vector<std::int16_t> tone(std::size_t count, double hz)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The swell keeps the amplitude between 6000 × 0.2 and 6000 × 2.2, so between 1200 and
        // 13200, which always fits int16.
        samples[i] = static_cast<std::int16_t>(
            std::lround(6000 * (1.2 + std::sin(t * 3)) * std::sin(2 * std::numbers::pi * hz * t)));
    }
    return samples;
}

struct ReadBack
{
    SF_INFO info{};
    std::vector<std::int16_t> samples;
    std::string title, artist, comment, date;
};

ReadBack readBack(const std::string &path)
{
    ReadBack back;
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &back.info);
    if (file == nullptr) {
        // ADD_FAILURE rather than ASSERT, since gtest's ASSERT macros only work in functions
        // returning void.
        ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
        return back;
    }
    const auto text = [file](int kind) {
        // sf_get_string gives null for a tag the file lacks, and that becomes an empty string
        // here.
        const char *s = sf_get_string(file, kind);
        return std::string(s ? s : "");
    };
    back.title = text(SF_STR_TITLE);
    back.artist = text(SF_STR_ARTIST);
    back.comment = text(SF_STR_COMMENT);
    back.date = text(SF_STR_DATE);
    std::vector<std::int16_t> block(4096);
    sf_count_t got = 0;
    // Reads whole blocks until a read returns 0, appending only the got samples of the last,
    // partial block.
    while ((got = sf_read_short(file, block.data(), static_cast<sf_count_t>(block.size()))) > 0)
        back.samples.insert(back.samples.end(), block.begin(), block.begin() + got);
    sf_close(file);
    return back;
}

// Commas and colons in the fields check that tag text survives punctuation unchanged.
const Tags kTags{"Unit 7 Ambulance 12, unit 9", "Kestrovin", "Units 7, 9: Ambulance 12, Fire 3",
                 "2026-03-01T14:32:05.120Z"};

class AudioExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        // A roll-over: the part that was finished, with its sizes, and the part being recorded,
        // whose header still says 0.
        kept = tone(12'000, 440);
        // The current part's header says 0, so the export can only know its 9000 samples from the
        // file's length.
        current = tone(9'000, 660);
        writePart(dir.file("Wav8kHz-20260301-143000.wav"), kept, true);
        writePart(dir.file("Wav8kHz.wav"), current, false);
        // A slice is a part, its first sample and a count: 10000 to 11999 of kept, then 0 to 2999
        // of current.
        slices = {{dir.file("Wav8kHz-20260301-143000.wav"), 10'000, 2'000},
                  {dir.file("Wav8kHz.wav"), 0, 3'000}};
        expected.assign(kept.begin() + 10'000, kept.end());
        // expected holds 2000 + 3000 = 5000 samples in slice order.
        expected.insert(expected.end(), current.begin(), current.begin() + 3'000);
    }

    TempDir dir;
    std::vector<std::int16_t> kept, current, expected;
    std::vector<Slice> slices;
};

} // namespace

TEST_F(AudioExportTest, LosslessFormatsHoldTheSlicesSampleForSampleWithTheirTags)
{
    // The upper-case name checks that the suffix is matched regardless of case.
    for (const char *name : {"out.wav", "out.flac", "OUT.FLAC"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.file(name);
        ASSERT_EQ(exportSlices(slices, out, kTags), "");
        const ReadBack back = readBack(out);
        EXPECT_EQ(back.info.samplerate, kRate);
        EXPECT_EQ(back.info.channels, 1);
        EXPECT_EQ(back.samples, expected);
        EXPECT_EQ(back.title, kTags.title);
        EXPECT_EQ(back.artist, kTags.artist);
        EXPECT_EQ(back.comment, kTags.comment);
        EXPECT_EQ(back.date, kTags.date);
    }
}

TEST_F(AudioExportTest, OggOpusReadsBackAt8kHzWithTheRightLengthAndSound)
{
    for (const char *name : {"out.opus", "out.ogg"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.file(name);
        ASSERT_EQ(exportSlices(slices, out, kTags), "");
        const auto head = test::readAll(out);
        // An Ogg page header takes 27 bytes plus a one-byte segment table, so the first packet's
        // OpusHead magic sits at bytes 28 to 35.
        ASSERT_GE(head.size(), 36u);
        EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "OggS");
        EXPECT_EQ(std::string(head.begin() + 28, head.begin() + 36), "OpusHead");

        const ReadBack back = readBack(out);
        EXPECT_EQ(back.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_OPUS);
        EXPECT_EQ(back.info.samplerate, kRate);
        EXPECT_EQ(back.samples.size(), expected.size());
        EXPECT_EQ(back.title, kTags.title);
        EXPECT_EQ(back.artist, kTags.artist);
        EXPECT_EQ(back.comment, kTags.comment);
        EXPECT_EQ(back.date, kTags.date);
        // Lossy, but the same sound: the energy of each 100 ms stays close.
        for (std::size_t at = 800; at + 800 <= std::min(back.samples.size(), expected.size());
             at += 800) {
            double played = 0, source = 0;
            for (std::size_t i = at; i < at + 800; ++i) {
                played += double(back.samples[i]) * back.samples[i];
                source += double(expected[i]) * expected[i];
            }
            // Compares the RMS ratio: played energy 1.21 times the source gives a ratio of 1.1,
            // which passes.
            EXPECT_NEAR(std::sqrt(played / source), 1.0, 0.2) << "at sample " << at;
        }
    }
}

TEST_F(AudioExportTest, ReplacesAnOlderExportOnlyOnceTheNewOneIsComplete)
{
    const std::string out = dir.file("shift.wav");
    // A 3-byte file stands for the older export that must be replaced.
    test::writeAll(out, {'o', 'l', 'd'});
    // Empty tags: the output still has to hold just the first 3000 samples of the current part.
    ASSERT_EQ(exportSlices({slices[1]}, out, {}), "");
    EXPECT_EQ(readBack(out).samples,
              std::vector<std::int16_t>(current.begin(), current.begin() + 3'000));
    // Nothing else is left in the folder: the two parts and the export.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST_F(AudioExportTest, AFailedExportSaysWhyAndLeavesTheFolderAsItWas)
{
    const std::string existing = dir.file("shift.flac");
    test::writeAll(existing, {'o', 'l', 'd'});
    test::writeAll(dir.file("notes.wav"), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
    const std::string part = dir.file("Wav8kHz.wav");
    const struct
    {
        const char *what;
        std::vector<Slice> slices;
        std::string out;
        const char *message; // a piece of the message
    } cases[] = {
        {"one sample past the part's end", {{part, 8'000, 1'001}}, existing, "holds 9000 samples"},
        {"starts past the end", {{part, 9'001, 0}}, existing, "holds 9000 samples"},
        {"the second of two slices is short", {slices[0], {part, 0, 9'001}}, existing, "holds"},
        {"negative position", {{part, -1, 10}}, existing, "negative"},
        {"missing part", {{dir.file("gone.wav"), 0, 1}}, existing, "No such file"},
        {"not a recording", {{dir.file("notes.wav"), 0, 1}}, existing, "not an 8 kHz"},
        {"unknown suffix", slices, dir.file("shift.mp3"), ".wav, .flac, .opus or .ogg"},
        {"no suffix", slices, dir.file("shift"), ".wav, .flac, .opus or .ogg"},
        {"nothing to export", {}, existing, "no audio"},
        {"over its own source", slices, part, "holds audio it is made from"},
        {"folder missing", slices, dir.file("no/such/folder/out.wav"), "No such file"},
    };
    // Snapshot of the part, to prove that no failing case wrote to it.
    const auto before = test::readAll(part);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = exportSlices(c.slices, c.out, kTags);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(test::readAll(existing), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(test::readAll(part), before);
        // The parts, the other files and the old export: no temporary is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
    }
}
