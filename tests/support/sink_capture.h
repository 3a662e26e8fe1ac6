#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace kestrovin::test {

// Whether a sound server answers at PULSE_SERVER; `why` says what is missing otherwise.
inline bool soundServerReachable(std::string &why)
{
    const char *server = std::getenv("PULSE_SERVER");
    if (server == nullptr || *server == '\0') {
        why = "PULSE_SERVER is not set; start a server with .ci/pulse.sh start";
        return false;
    }
    if (std::system("pactl info >/dev/null 2>&1") != 0) {
        why = std::string("no sound server answers at ") + server;
        return false;
    }
    return true;
}

// parec writing what the default sink plays (8 kHz mono s16) into a WAV file; stopped with
// SIGINT. Start it a couple of seconds before playing: the null sink stalls its first stream.
class SinkCapture
{
public:
    explicit SinkCapture(const std::filesystem::path &file) : m_file(file)
    {
        const std::string path = file.string();
        const char *argv[] = {"parec",
                              "--latency-msec=10",
                              "-d",
                              "@DEFAULT_MONITOR@",
                              "--rate=8000",
                              "--channels=1",
                              "--format=s16le",
                              "--file-format=wav",
                              path.c_str(),
                              nullptr};
        if (posix_spawnp(&m_pid, "parec", nullptr, nullptr, const_cast<char **>(argv), environ) !=
            0)
            m_pid = -1;
    }
    ~SinkCapture() { stop(); }
    SinkCapture(const SinkCapture &) = delete;
    SinkCapture &operator=(const SinkCapture &) = delete;

    bool running() const { return m_pid > 0; }
    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGINT);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // The samples captured, once stopped.
    std::vector<std::int16_t> samples() const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::size_t pos = 12; // past "RIFF", size, "WAVE"
        while (pos + 8 <= bytes.size()) {
            std::uint32_t size = 0;
            std::memcpy(&size, bytes.data() + pos + 4, 4);
            if (std::string(bytes.data() + pos, 4) == "data") {
                std::vector<std::int16_t> samples((bytes.size() - pos - 8) / 2);
                std::memcpy(samples.data(), bytes.data() + pos + 8, samples.size() * 2);
                return samples;
            }
            pos += 8 + size;
        }
        return {};
    }

private:
    std::filesystem::path m_file;
    pid_t m_pid = -1;
};

// Correlation of `reference` with `x` from `offset` on (1: the same shape).
inline double correlationAt(const std::vector<std::int16_t> &x, std::size_t offset,
                            const std::int16_t *reference, std::size_t count)
{
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < count && offset + i < x.size(); ++i) {
        const double a = x[offset + i];
        const double b = reference[i];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// Where `reference` lies in `captured`: the offset of best correlation of the whole of it,
// looked for within `span` samples of the first sample louder than `loud`.
inline std::size_t bestOffset(const std::vector<std::int16_t> &captured,
                              const std::vector<std::int16_t> &reference, int loud,
                              std::size_t span)
{
    std::size_t onset = 0;
    while (onset < captured.size() && std::abs(captured[onset]) < loud)
        ++onset;
    double best = -1;
    std::size_t at = onset;
    const std::size_t from = onset > span ? onset - span : 0;
    for (std::size_t offset = from; offset <= onset + span; ++offset) {
        if (offset + reference.size() > captured.size())
            break;
        const double c = correlationAt(captured, offset, reference.data(), reference.size());
        if (c > best) {
            best = c;
            at = offset;
        }
    }
    return at;
}

} // namespace kestrovin::test
