/*
 * Tests parseCommandLine, which takes a program name followed by the arguments, a default server
 * host and a base folder, and optionally a menu folder. It returns a CommandLine holding an
 * action, its options and an error line. A table of cases runs through one parameterized test.
 * That test checks the action first, then either the error text for failures or the server, folder
 * and listen fields for runs; rows with any other action are checked by action alone. Separate
 * tests cover options the table leaves unchecked, and the fixed version and usage texts.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestrovin {
namespace {

using Action = CommandLine::Action;

// One row of the table. Fields a row leaves out take the same defaults the test passes to
// parseCommandLine, so a Run row giving only arguments expects the builtin server and the /home/op
// folder unchanged.
struct Case
{
    QStringList arguments;
    Action action;
    QString server = QStringLiteral("builtin");
    QString folder = QStringLiteral("/home/op");
    bool listen = false;
    // Matched with contains, so the empty default accepts any error text.
    QString error = {}; // a part of the error line
};

// gtest calls PrintTo to show a parameter in failure messages; here it prints the arguments joined
// by spaces, in quotes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << '"' << c.arguments.join(QLatin1Char(' ')).toStdString() << '"';
}

// A case's name spells out its arguments: "--server=1.2.3.4" becomes server_is_1_2_3_4.
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    // gtest test names may hold only letters, digits and underscores. Each argument therefore adds
    // a '_' and then its characters, mapped one by one.
    std::string name;
    for (const QString &argument : info.param.arguments) {
        name += '_';
        // Without this, {"--server", ""} would be named just server.
        if (argument.isEmpty())
            name += "empty";
        for (const QChar c : argument) {
            // Characters from 128 up are replaced too: "bücher.example" yields b_cher_example.
            if (c == QLatin1Char('='))
                name += "_is_";
            else if (c.unicode() < 128 && c.isLetterOrNumber())
                name += static_cast<char>(c.unicode());
            else
                name += '_';
        }
    }
    // Keeps an underscore only after a character other than '_', which drops the leading ones and
    // squeezes runs to one. For "--recordings=", "___recordings_is_" becomes "recordings_is_".
    std::string out;
    for (const char c : name) {
        if (c != '_' || (!out.empty() && out.back() != '_'))
            out += c;
    }
    // Strips the trailing underscore left above, giving recordings_is.
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    // An empty argument list produces no characters at all.
    return out.empty() ? "none" : out;
}

// Empty fixture; TEST_P needs a TestWithParam class to hang the table on.
class CommandLineTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(CommandLineTable, ReadsOptionsOrSaysWhatIsWrong)
{
    const Case &c = GetParam();
    // Every call in this file puts a program name first, so the rows hold only what follows it.
    const CommandLine result =
        parseCommandLine(QStringList{QStringLiteral("kestrovin")} + c.arguments,
                         QStringLiteral("builtin"), QStringLiteral("/home/op"));
    // ASSERT stops a row with the wrong action before fields that mean nothing for that action are
    // compared. The parser's error is printed to show why.
    ASSERT_EQ(result.action, c.action) << result.error.toStdString();
    if (c.action == Action::Fail) {
        EXPECT_TRUE(result.error.contains(c.error)) << result.error.toStdString();
        // Every error must fit on one line.
        EXPECT_FALSE(result.error.contains(QLatin1Char('\n')));
        return;
    }
    // ShowHelp, ShowVersion and the two transmission actions are judged by action alone here.
    if (c.action != Action::Run)
        return;
    EXPECT_EQ(result.options.serverHost, c.server);
    EXPECT_EQ(result.options.recordingsFolder, c.folder);
    EXPECT_EQ(result.options.listen, c.listen);
}

// The rows pin down several rules. A relative --recordings folder is resolved against the base
// folder, and "..", along with a trailing slash, is folded away. A single-dash "-listen" is
// accepted. An unknown option fails even after -h, while --version wins over --listen. A non-ASCII
// host name passes but not one with an underscore. An option given twice fails, and --tracks must
// lie between 0 and 1440.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    ::testing::Values(
        Case{{}, Action::Run},
        Case{{"--server", "units.example.net"}, Action::Run, "units.example.net"},
        Case{{"--server=10.1.2.3"}, Action::Run, "10.1.2.3"},
        Case{{"--server", "Box-7."}, Action::Run, "Box-7."},
        Case{{"--recordings", "rec/today"}, Action::Run, "builtin", "/home/op/rec/today"},
        Case{{"--recordings", "/data/../srv/rec/"}, Action::Run, "builtin", "/srv/rec"},
        Case{{"--listen", "--server", "u1", "--recordings", "/tmp"},
             Action::Run,
             "u1",
             "/tmp",
             true},
        Case{{"-listen"}, Action::Run, "builtin", "/home/op", true},
        Case{{"--help"}, Action::ShowHelp},
        Case{{"-h", "--bogus"}, Action::Fail, {}, {}, false, "bogus"},
        Case{{"--version"}, Action::ShowVersion},
        Case{{"--listen", "--version"}, Action::ShowVersion},
        Case{{"--bogus"}, Action::Fail, {}, {}, false, "Unknown option 'bogus'"},
        Case{{"--server"}, Action::Fail, {}, {}, false, "Missing value after '--server'"},
        Case{{"--recordings"}, Action::Fail, {}, {}, false, "Missing value after '--recordings'"},
        Case{{"--recordings="}, Action::Fail, {}, {}, false, "--recordings needs a folder"},
        Case{{"extra"}, Action::Fail, {}, {}, false, "Unexpected argument 'extra'"},
        Case{{"--server", "a", "--server", "b"}, Action::Fail, {}, {}, false, "more than once"},
        Case{{"--server", "bad_name"}, Action::Fail, {}, {}, false, "'bad_name' is neither"},
        Case{{"--server", "-dash.example"}, Action::Fail, {}, {}, false, "neither"},
        Case{{"--server", "300.1.2.3"}, Action::Fail, {}, {}, false, "neither"},
        Case{{"--server", "1.2.3"}, Action::Fail, {}, {}, false, "neither"},
        Case{{"--server", "bücher.example"}, Action::Run, "bücher.example"},
        Case{{"--server", "bücher_x.example"}, Action::Fail, {}, {}, false, "neither"},
        Case{{"--server", "::1"}, Action::Fail, {}, {}, false, "IPv6 is not supported"},
        Case{{"--server", "[fe80::1]"}, Action::Fail, {}, {}, false, "IPv6 is not supported"},
        Case{{"--server", ""}, Action::Fail, {}, {}, false, "neither"},
        Case{{"--keep-days", "30"}, Action::Run},
        Case{{"--keep-days", "0"}, Action::Fail, {}, {}, false, "--keep-days wants"},
        Case{{"--keep-days", "2.5"}, Action::Fail, {}, {}, false, "--keep-days wants"},
        Case{{"--transmissions", "--unit", "7", "--unit", "24"}, Action::ListTransmissions},
        Case{{"--transmissions", "--since", "2026-05-28T14:30:00Z"}, Action::ListTransmissions},
        Case{{"--export", "out.flac", "--until", "2026-05-28"}, Action::ExportTransmissions},
        Case{{"--transmissions", "--unit", "25"}, Action::Fail, {}, {}, false, "unit number 1-24"},
        Case{{"--transmissions", "--since", "yesterday"},
             Action::Fail,
             {},
             {},
             false,
             "--since wants an ISO 8601 time"},
        Case{{"--unit", "3"}, Action::Fail, {}, {}, false, "go with --transmissions"},
        Case{{"--transmissions", "--export", "a.wav"},
             Action::Fail,
             {},
             {},
             false,
             "cannot be used together"},
        Case{{"--export-track", "a.gpx", "--export", "a.wav"},
             Action::Fail,
             {},
             {},
             false,
             "cannot be used together"},
        Case{{"--export-track="}, Action::Fail, {}, {}, false, "--export-track needs a file"},
        Case{{"--tracks", "-1"}, Action::Fail, {}, {}, false, "--tracks wants"},
        Case{{"--tracks", "1441"}, Action::Fail, {}, {}, false, "--tracks wants"},
        Case{{"--tracks", "ten"}, Action::Fail, {}, {}, false, "--tracks wants"},
        Case{{"--replay", "yesterday"}, Action::Fail, {}, {}, false, "--replay wants"}),
    caseName);

// The option is off unless named, and the usage text lists it.
TEST(CommandLine, AcceptsAnySenderOnlyWhenAsked)
{
    const auto parse = [](const QStringList &arguments) {
        return parseCommandLine(QStringList{QStringLiteral("kestrovin")} + arguments,
                                QStringLiteral("builtin"), QStringLiteral("/home/op"));
    };
    EXPECT_FALSE(parse({}).options.acceptAnySender);
    EXPECT_TRUE(parse({QStringLiteral("--accept-any-sender")}).options.acceptAnySender);
    EXPECT_TRUE(usageText().contains(QLatin1String("--accept-any-sender")));
}

TEST(CommandLine, VersionAndUsageNameTheProgramAndItsOptions)
{
    // Compared whole, not by contains.
    EXPECT_EQ(versionText(), QStringLiteral("Kestrovin 2.0"));
    const QString usage = usageText();
    EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: kestrovin [options]\n")));
    // Each option must appear in its usage form, value placeholder included.
    for (const char *option :
         {"--server <HOST>", "--recordings <DIR>", "--listen", "--help", "--version"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
}

TEST(CommandLine, LogOpensTheShiftLogWindowAtStart)
{
    // The list is taken by value, so prepend changes only the copy.
    const auto parse = [](QStringList arguments) {
        arguments.prepend(QStringLiteral("kestrovin"));
        return parseCommandLine(arguments, QStringLiteral("builtin"), QStringLiteral("/home/op"));
    };
    // --log combines with --listen and the action stays Run.
    const CommandLine with = parse({QStringLiteral("--log"), QStringLiteral("--listen")});
    EXPECT_EQ(with.action, Action::Run);
    EXPECT_TRUE(with.options.openLog);
    EXPECT_TRUE(with.options.listen);
    EXPECT_FALSE(parse({}).options.openLog);
    EXPECT_TRUE(usageText().contains(QLatin1String("--log")));
}

TEST(CommandLine, ReadsTheShiftLogsFilterAndRetention)
{
    const CommandLine c = parseCommandLine(
        {QStringLiteral("kestrovin"), QStringLiteral("--export"), QStringLiteral("rec/out.opus"),
         QStringLiteral("--unit"), QStringLiteral("7"), QStringLiteral("--since"),
         QStringLiteral("2026-05-28T14:30:00.250Z"), QStringLiteral("--until"),
         QStringLiteral("2026-05-28T16:30:00+02:00"), QStringLiteral("--keep-days"),
         QStringLiteral("14")},
        QStringLiteral("builtin"), QStringLiteral("/home/op"));
    ASSERT_EQ(c.action, Action::ExportTransmissions) << c.error.toStdString();
    // A relative export file is resolved against the base folder, like --recordings.
    EXPECT_EQ(c.options.exportFile, QStringLiteral("/home/op/rec/out.opus"));
    EXPECT_EQ(c.options.units, QList<int>{7});
    // The .250 fraction of the --since time survives as the last three digits of the milliseconds.
    EXPECT_EQ(c.options.sinceUtcMs, 1'779'978'600'250);
    EXPECT_EQ(c.options.untilUtcMs, 1'779'978'600'000); // 16:30 at +02:00 is 14:30 UTC
    EXPECT_EQ(c.options.keepDays, 14);
}

// A start from the menu records into the user's folder for it, and only when no folder is
// asked for; a start from a terminal records where it was started.
TEST(CommandLine, AStartFromTheMenuRecordsIntoTheUsersFolder)
{
    const QString menu = QStringLiteral("/home/op/Music/Kestrovin");
    // menuFolder goes in as the fourth argument. make is whether the folder is to be created,
    // which the first row alone expects.
    const struct
    {
        QStringList arguments;
        QString menuFolder;
        QString folder;
        bool make;
    } cases[] = {
        {{"--desktop"}, menu, menu, true},
        {{"--desktop", "--recordings", "rec"}, menu, "/home/op/rec", false},
        {{}, menu, "/home/op", false},
        {{"--desktop"}, {}, "/home/op", false}, // no music folder known
    };
    for (const auto &c : cases) {
        const CommandLine result =
            parseCommandLine(QStringList{QStringLiteral("kestrovin")} + c.arguments,
                             QStringLiteral("builtin"), QStringLiteral("/home/op"), c.menuFolder);
        // The arguments, joined, label each failure with its row.
        const std::string what = c.arguments.join(' ').toStdString();
        ASSERT_EQ(result.action, Action::Run) << what;
        EXPECT_EQ(result.options.recordingsFolder, c.folder) << what;
        EXPECT_EQ(result.options.makeRecordingsFolder, c.make) << what;
    }
    EXPECT_TRUE(usageText().contains(QLatin1String("--desktop")));
}

TEST(CommandLine, ReadsTracksReplayAndTrackExport)
{
    const auto parse = [](QStringList arguments) {
        arguments.prepend(QStringLiteral("kestrovin"));
        return parseCommandLine(arguments, QStringLiteral("builtin"), QStringLiteral("/home/op"));
    };
    const CommandLine none = parse({});
    // Both test false when their option is absent, while "--tracks 0" below is a given value that
    // compares equal to 0.
    EXPECT_FALSE(none.options.tracksMinutes);
    EXPECT_FALSE(none.options.replayAtUtcMs);

    const CommandLine run =
        parse({QStringLiteral("--tracks"), QStringLiteral("0"), QStringLiteral("--replay"),
               QStringLiteral("2026-05-28T14:30:00Z")});
    ASSERT_EQ(run.action, Action::Run) << run.error.toStdString();
    EXPECT_EQ(run.options.tracksMinutes, 0);
    // The same instant as the whole-second 14:30 UTC value in the export test.
    EXPECT_EQ(run.options.replayAtUtcMs, 1'779'978'600'000);

    const CommandLine gpx =
        parse({QStringLiteral("--export-track"), QStringLiteral("out/t.gpx"),
               QStringLiteral("--unit"), QStringLiteral("3"), QStringLiteral("--unit"),
               QStringLiteral("12"), QStringLiteral("--since"), QStringLiteral("2026-05-28")});
    ASSERT_EQ(gpx.action, Action::ExportTrack) << gpx.error.toStdString();
    EXPECT_EQ(gpx.options.exportTrackFile, QStringLiteral("/home/op/out/t.gpx"));
    // Repeated --unit options collect in the order given.
    EXPECT_EQ(gpx.options.units, (QList<int>{3, 12}));
    // A date without a time is accepted for --since.
    EXPECT_TRUE(gpx.options.sinceUtcMs);
}

} // namespace
} // namespace kestrovin
