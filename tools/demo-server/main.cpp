/*
 * Parses the options, picks the audio (a built-in tone sequence, or a looped WAV file), and opens
 * the optional traffic record. It then builds the road network, the traffic plan and the server,
 * and runs the Qt event loop. SIGINT and SIGTERM only ask the server to stop. The loop then ends
 * through the server's finished signal, after which the count of sent audio frames is printed. Bad
 * options or an unreadable WAV exit with 2; a record that cannot be opened or a server that fails
 * to start exits with 1.
 */
#include "tools/demo-server/audio_source.h"
#include "tools/demo-server/demo_options.h"
#include "tools/demo-server/demo_server.h"
#include "tools/demo-server/road_network.h"
#include "tools/demo-server/traffic_plan.h"
#include "tools/demo-server/traffic_record.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
constexpr const char *kProgram = "kestrovin-demo-server";

// The handler does nothing but ask the server to stop; shutdown then runs from the event loop.
void onStopSignal(int)
{
    kestrovin::demo::DemoServer::requestStop();
}

int usageError(const std::string &message)
{
    // The usage text follows the message, after a blank line.
    std::fprintf(stderr, "%s: %s\n\n%s", kProgram, message.c_str(),
                 kestrovin::demo::usageText(kProgram).c_str());
    return kExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kestrovin::demo;
    const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options)
        return usageError(parsed.error);
    const DemoOptions &options = *parsed.options;
    if (options.help) {
        std::fputs(usageText(kProgram).c_str(), stdout);
        return 0;
    }

    std::unique_ptr<SampleSource> audio;
    if (options.wavPath.empty()) {
        audio = std::make_unique<ToneSequence>();
    } else {
        // A WAV load failure is reported as a usage error, so it exits with kExitUsage and prints
        // the usage text.
        auto loaded = loadWavLoopFromFile(options.wavPath);
        if (!loaded.loop)
            return usageError("--wav: " + loaded.error);
        audio = std::move(loaded.loop);
    }

    // Left closed when no record path is given; its write methods then return without writing.
    TrafficRecord record;
    if (!options.recordPath.empty()) {
        std::string error;
        if (!record.open(options.recordPath, error)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
            return kExitFailure;
        }
    }

    QCoreApplication app(argc, argv);
    const RoadNetwork network(builtInRoads());
    auto plan =
        std::make_unique<TrafficPlan>(network, std::move(audio), options.seed, options.timeLapse);
    if (options.audioRate)
        plan->setUnbrokenAudio(*options.audioRate);
    // TrafficRecord can be neither copied nor moved, so the server gets it by reference. It is
    // declared before the server, so it outlives it.
    DemoServer server(options, std::move(plan), record);
    QObject::connect(&server, &DemoServer::finished, &app, &QCoreApplication::quit);

    // Handlers are installed only once the server exists, since the handler calls into DemoServer.
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    QString error;
    if (!server.start(error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(error));
        return kExitFailure;
    }
    if (options.mode == TrafficMode::Push)
        std::fprintf(stderr, "%s: pushing to %s:%u\n", kProgram, options.pushAddress.c_str(),
                     options.pushPort);
    else
        std::fprintf(stderr, "%s: answering polls on UDP port %u\n", kProgram, options.listenPort);
    // Returns once finished triggers quit.
    const int status = app.exec();
    std::fprintf(stderr, "%s: sent %llu audio frames\n", kProgram,
                 static_cast<unsigned long long>(server.audioFramesSent()));
    return status;
}
