/*
 * Turns the demo server's command-line words into a DemoOptions, or into the first error found,
 * and builds the usage text. parseOptions keeps a table from each valued option name to a setter
 * lambda that checks and stores its value. Help, the one plain flag and the name=value split are
 * handled in the loop before the table lookup. Options whose presence cannot be seen in
 * DemoOptions are gathered in locals. They are copied in only after the checks at the end, which
 * enforce the rules that involve two options.
 */
#include "tools/demo-server/demo_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace kestrovin::demo {
namespace {

// Accepts only a whole string that from_chars reads as a finite, non-negative double: "1.5" gives
// 1.5, while "1.5s", " 2", "-1" and "inf" give none. Used for times and also for the time-lapse
// factor and the audio rate.
std::optional<double> toSeconds(const std::string &text)
{
    double value = 0;
    const auto *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// Reads a whole string as an Int within low..high inclusive. from_chars reports a value too big
// for Int as an error, so "70000" fails for a 16-bit port before the range test, while "0" fails
// the range test when low is 1.
template <typename Int> std::optional<Int> toInt(const std::string &text, Int low, Int high)
{
    Int value = 0;
    const auto *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// True only when inet_pton accepts the text as a dotted IPv4 address; host names are rejected, not
// looked up.
bool isIpv4Literal(const std::string &text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

ParseResult parseOptions(const std::vector<std::string> &args)
{
    DemoOptions o;
    // Presence markers for options whose DemoOptions field has a default and so cannot show
    // whether the option was given.
    bool answerPolls = false;
    bool push = false;
    bool redirectPortGiven = false;
    bool silenceForGiven = false;

    // Each option with a value: a setter that returns an error text, empty when the value is fine.
    using Setter = std::function<std::string(const std::string &)>;
    // Makes a setter that stores into target by reference, so target must outlive the map; an
    // unreadable value leaves target empty and returns the error text.
    const auto seconds = [](std::optional<double> &target, const char *name) -> Setter {
        return [&target, name](const std::string &v) -> std::string {
            target = toSeconds(v);
            return target ? "" : std::string(name) + " wants a number of seconds, not '" + v + "'";
        };
    };
    // Parsed into locals because DemoOptions holds these as plain doubles; they are copied in
    // below only when given.
    std::optional<double> silenceFor;
    std::optional<double> timeLapse;
    const std::map<std::string, Setter> valued = {
        {"--listen-port",
         [&](const std::string &v) -> std::string {
             const auto port = toInt<std::uint16_t>(v, 1, 65535);
             if (!port)
                 return "--listen-port wants a port 1-65535, not '" + v + "'";
             o.listenPort = *port;
             return "";
         }},
        {"--push",
         [&](const std::string &v) -> std::string {
             const auto colon = v.rfind(':');
             const std::string host = colon == std::string::npos ? v : v.substr(0, colon);
             const auto port = colon == std::string::npos
                                   ? std::nullopt
                                   : toInt<std::uint16_t>(v.substr(colon + 1), 1, 65535);
             if (!isIpv4Literal(host) || !port)
                 return "--push wants HOST:PORT with a literal IPv4 address, not '" + v + "'";
             push = true;
             o.pushAddress = host;
             o.pushPort = *port;
             return "";
         }},
        {"--redirect-after", seconds(o.redirectAfter, "--redirect-after")},
        {"--redirect-port",
         [&](const std::string &v) -> std::string {
             const auto port = toInt<std::uint16_t>(v, 1, 65535);
             if (!port)
                 return "--redirect-port wants a port 1-65535, not '" + v + "'";
             o.redirectPort = *port;
             redirectPortGiven = true;
             return "";
         }},
        {"--silence-at", seconds(o.silenceAt, "--silence-at")},
        {"--silence-for",
         [&](const std::string &v) -> std::string {
             // Marked as given before the value is checked, because the pairing check after the
             // loop cannot learn it from o.silenceFor.
             silenceForGiven = true;
             return seconds(silenceFor, "--silence-for")(v);
         }},
        {"--duration", seconds(o.duration, "--duration")},
        {"--time-lapse",
         [&](const std::string &v) -> std::string {
             timeLapse = toSeconds(v);
             // toSeconds already refuses negatives; this also refuses 0.
             return timeLapse && *timeLapse > 0 ? "" : "--time-lapse wants a positive factor";
         }},
        {"--seed",
         [&](const std::string &v) -> std::string {
             const auto seed = toInt<std::uint32_t>(v, 0, UINT32_MAX);
             if (!seed)
                 return "--seed wants a whole number, not '" + v + "'";
             o.seed = *seed;
             return "";
         }},
        {"--wav",
         [&](const std::string &v) -> std::string {
             o.wavPath = v;
             return v.empty() ? "--wav wants a file name" : "";
         }},
        {"--audio-rate",
         [&](const std::string &v) -> std::string {
             o.audioRate = toSeconds(v);
             return o.audioRate && *o.audioRate > 0 && *o.audioRate <= kMaxAudioRate
                        ? ""
                        : "--audio-rate wants frames a second, above 0 and at most 100000";
         }},
        {"--audio-dump",
         [&](const std::string &v) -> std::string {
             o.audioDumpPath = v;
             return v.empty() ? "--audio-dump wants a file name" : "";
         }},
        {"--record",
         [&](const std::string &v) -> std::string {
             o.recordPath = v;
             return v.empty() ? "--record wants a file name" : "";
         }},
    };

    // Words are taken in order, and a later option overwrites an earlier one of the same name. The
    // first error ends parsing.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Help returns at once, skipping the words after it and the checks below.
        if (name == "--help" || name == "-h") {
            o.help = true;
            return {o, ""};
        }
        // The one flag without a value; "--answer-polls=x" falls through to the table, misses it
        // and is reported as unknown.
        if (name == "--answer-polls" && !value) {
            answerPolls = true;
            continue;
        }
        const auto setter = valued.find(name);
        if (setter == valued.end())
            return {std::nullopt, "unknown option '" + args[i] + "'"};
        // Without '=' the next word is the value, whatever it looks like: "--wav --seed" sets the
        // WAV path to "--seed".
        if (!value) {
            if (i + 1 >= args.size())
                return {std::nullopt, name + " wants a value"};
            value = args[++i];
        }
        if (auto error = setter->second(*value); !error.empty())
            return {std::nullopt, error};
    }

    // Equal means both or neither was given.
    if (answerPolls == push)
        return {std::nullopt, "give exactly one of --answer-polls and --push HOST:PORT"};
    o.mode = push ? TrafficMode::Push : TrafficMode::AnswerPolls;
    if (redirectPortGiven && !o.redirectAfter)
        return {std::nullopt, "--redirect-port needs --redirect-after"};
    // Both or neither: --silence-at without --silence-for, or the reverse, is an error.
    if (o.silenceAt.has_value() != silenceForGiven)
        return {std::nullopt, "--silence-at and --silence-for go together"};
    if (silenceFor)
        o.silenceFor = *silenceFor;
    if (timeLapse)
        o.timeLapse = *timeLapse;
    return {o, ""};
}

std::string usageText(const std::string &programName)
{
    return "Usage: " + programName +
           " (--answer-polls [--listen-port PORT] | --push HOST:PORT) [options]\n"
           "Simulates the unit server: 24 units on the map's motorways, their states, and\n"
           "talk spurts of ADPCM audio, in the viewer's UDP wire format.\n"
           "\n"
           "Traffic:\n"
           "  --answer-polls         listen on --listen-port (default 5902) and send to every\n"
           "                         address and port that polled within the last 2 s;\n"
           "                         the times below then count from the first poll\n"
           "  --push HOST:PORT       send without polls to a literal IPv4 address\n"
           "  --redirect-after SECS  announce --redirect-port (default 5950), then move there\n"
           "  --silence-at SECS --silence-for SECS   send nothing in that window\n"
           "  --duration SECS        stop after this long (default: run until SIGINT/SIGTERM)\n"
           "Content:\n"
           "  --seed N               seed of the simulation (default 1)\n"
           "  --time-lapse F         units move F times faster than real time (default 30)\n"
           "  --wav FILE             audio source: 16-bit PCM WAV, mono or stereo, any rate\n"
           "                         (default: a built-in tone sequence)\n"
           "  --audio-rate N         unbroken audio, N frames a second (live: 20); for tests\n"
           "                         and soak runs faster than real time\n"
           "  --audio-dump FILE      write the 260 bytes of every audio frame sent to FILE,\n"
           "                         back to back\n"
           "  --record FILE          write every sent datagram as a JSON line to FILE\n"
           "  --help                 show this text\n";
}

} // namespace kestrovin::demo
