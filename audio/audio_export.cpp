#include "audio/audio_export.h"

#include "audio/ogg_opus_writer.h"
#include "audio/slice_reader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

namespace kestrovin::audio_export {
namespace {

constexpr int kRate = 8000;
constexpr std::size_t kBlockSamples = 16384; // samples read and written at a time
constexpr int kTemporaryAttempts = 100;

std::string quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

std::string lowerSuffix(const std::string &path)
{
    std::string suffix = std::filesystem::path(path).extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix;
}

// Ogg Opus is written by its own writer, set up for speed; 0 for an unknown suffix.
constexpr int kOggOpus = SF_FORMAT_OGG | SF_FORMAT_OPUS;

// libsndfile's major format and encoding for the file name's suffix; 0 for an unknown one.
int formatFor(const std::string &path)
{
    const std::string suffix = lowerSuffix(path);
    if (suffix == ".wav")
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (suffix == ".flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (suffix == ".opus" || suffix == ".ogg")
        return kOggOpus;
    return 0;
}

// Reads every slice and hands the samples on, a block at a time. The reader's error, or
// `writeError` when writing failed; empty when all went through.
std::string copySamples(SliceReader &reader,
                        const std::function<bool(std::span<const std::int16_t>)> &write,
                        const std::string &writeError)
{
    std::vector<std::int16_t> block(kBlockSamples);
    while (!reader.atEnd()) {
        const std::size_t got = reader.read(block);
        if (!reader.error().empty())
            return reader.error();
        if (got > 0 && !write(std::span<const std::int16_t>(block.data(), got)))
            return writeError;
    }
    return {};
}

// A new file beside `target`, created exclusively so that nothing else is written over; the
// mode is the default for new files (0666 less the umask), as the final file should have.
int createTemporary(const std::string &target, std::string &path)
{
    const std::filesystem::path out(target);
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        std::string name = ".";
        name += out.filename().string();
        for (const std::string &part :
             {std::to_string(::getpid()), std::to_string(counter++), std::to_string(seed())})
            name += "." + part;
        name += ".part";
        path = (out.parent_path() / name).string();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether the output would replace one of the recordings it is made from.
bool replacesASource(const std::vector<Slice> &slices, const std::string &outPath)
{
    struct stat out
    {
    };
    if (::stat(outPath.c_str(), &out) != 0)
        return false;
    for (const Slice &slice : slices) {
        struct stat in
        {
        };
        if (::stat(slice.path.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            return true;
    }
    return false;
}

// Closes the sound file and the descriptor, and removes the temporary unless it was kept.
class TemporaryOutput
{
public:
    ~TemporaryOutput()
    {
        closeFile();
        if (fd >= 0)
            ::close(fd);
        if (!path.empty())
            ::unlink(path.c_str());
    }
    bool closeFile()
    {
        const bool ok = file == nullptr || sf_close(file) == 0;
        file = nullptr;
        return ok;
    }

    std::string path;
    int fd = -1;
    SNDFILE *file = nullptr;
};

} // namespace

std::string exportSlices(const std::vector<Slice> &slices, const std::string &outPath,
                         const Tags &tags)
{
    const int format = formatFor(outPath);
    if (format == 0)
        return "The file name " + quoted(outPath) +
               " must end in .wav, .flac, .opus or .ogg, which says how the audio is stored.";
    if (slices.empty())
        return "There is no audio to export.";
    if (replacesASource(slices, outPath))
        return "The export cannot be written over " + quoted(outPath) +
               ", which holds audio it is made from.";

    SliceReader reader(slices);
    if (!reader.check())
        return reader.error();

    TemporaryOutput out;
    out.fd = createTemporary(outPath, out.path);
    if (out.fd < 0) {
        out.path.clear(); // nothing of ours to remove
        return "The file " + quoted(outPath) + " cannot be written: " + std::strerror(errno) + ".";
    }
    const std::string cannotWrite = "The file " + quoted(outPath) + " cannot be written: ";
    if (format == kOggOpus) {
        OggOpusWriter writer;
        if (!writer.open(out.fd, tags))
            return cannotWrite + writer.error() + ".";
        const std::string error = copySamples(
            reader, [&](std::span<const std::int16_t> s) { return writer.write(s); }, {});
        if (!error.empty())
            return error;
        if (!writer.error().empty() || !writer.finish())
            return cannotWrite + writer.error() + ".";
    } else {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = format;
        out.file = sf_open_fd(out.fd, SFM_WRITE, &info, SF_FALSE);
        if (out.file == nullptr)
            return cannotWrite + sf_strerror(nullptr) + ".";
        // Tags go in before the audio: FLAC writes them with the first samples.
        const std::pair<int, const std::string *> strings[] = {{SF_STR_TITLE, &tags.title},
                                                               {SF_STR_ARTIST, &tags.artist},
                                                               {SF_STR_COMMENT, &tags.comment},
                                                               {SF_STR_DATE, &tags.date}};
        for (const auto &[kind, text] : strings)
            if (!text->empty())
                sf_set_string(out.file, kind, text->c_str());
        std::string writeError;
        const std::string error = copySamples(
            reader,
            [&](std::span<const std::int16_t> s) {
                const auto count = static_cast<sf_count_t>(s.size());
                if (sf_write_short(out.file, s.data(), count) == count)
                    return true;
                writeError = cannotWrite + sf_strerror(out.file) + ".";
                return false;
            },
            "");
        if (!error.empty())
            return error;
        if (!writeError.empty())
            return writeError;
        if (!out.closeFile())
            return cannotWrite + "its end could not be stored.";
    }
    if (::fsync(out.fd) != 0)
        return "The file " + quoted(outPath) + " cannot be written: " + std::strerror(errno) + ".";
    if (::rename(out.path.c_str(), outPath.c_str()) != 0)
        return "The file " + quoted(outPath) + " cannot be written: " + std::strerror(errno) + ".";
    out.path.clear(); // renamed: it is the export now
    return {};
}

} // namespace kestrovin::audio_export
