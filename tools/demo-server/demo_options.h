#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Command-line options of the demo server. Times are in seconds of wall-clock time.
namespace kestrovin::demo {

inline constexpr std::uint16_t kDefaultListenPort = 5902;
inline constexpr std::uint16_t kDefaultRedirectPort = 5950;
inline constexpr double kDefaultTimeLapse = 30.0;
inline constexpr double kMaxAudioRate = 100000.0;

enum class TrafficMode { AnswerPolls, Push };

struct DemoOptions
{
    TrafficMode mode = TrafficMode::AnswerPolls;
    std::uint16_t listenPort = kDefaultListenPort; // answer-polls mode
    std::string pushAddress;                       // push mode: literal IPv4 address
    std::uint16_t pushPort = 0;
    std::optional<double> redirectAfter;
    std::uint16_t redirectPort = kDefaultRedirectPort;
    std::optional<double> silenceAt;
    double silenceFor = 0;
    std::optional<double> duration; // none: run until SIGINT/SIGTERM
    std::uint32_t seed = 1;
    double timeLapse = kDefaultTimeLapse; // how much faster than real time the units move
    std::string wavPath;                  // empty: the built-in tone sequence
    std::string recordPath;               // empty: no record
    std::optional<double> audioRate;      // frames a second of unbroken audio; none: talk spurts
    std::string audioDumpPath;            // empty: no dump of the audio frames sent
    bool help = false;
};

struct ParseResult
{
    std::optional<DemoOptions> options; // set when the command line is valid
    std::string error;                  // why it is not
};

ParseResult parseOptions(const std::vector<std::string> &args);

std::string usageText(const std::string &programName);

} // namespace kestrovin::demo
