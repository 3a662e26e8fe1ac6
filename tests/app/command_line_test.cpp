#include "app/command_line.h"

#include <gtest/gtest.h>

namespace kestrovin {
namespace {

using Action = CommandLine::Action;

struct Case
{
    QStringList arguments;
    Action action;
    QString server = QStringLiteral("builtin");
    QString folder = QStringLiteral("/home/op");
    bool listen = false;
    QString error = {}; // a part of the error line
};

class CommandLineTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(CommandLineTable, ReadsOptionsOrSaysWhatIsWrong)
{
    const Case &c = GetParam();
    const CommandLine result =
        parseCommandLine(QStringList{QStringLiteral("kestrovin")} + c.arguments,
                         QStringLiteral("builtin"), QStringLiteral("/home/op"));
    ASSERT_EQ(result.action, c.action) << result.error.toStdString();
    if (c.action == Action::Fail) {
        EXPECT_TRUE(result.error.contains(c.error)) << result.error.toStdString();
        EXPECT_FALSE(result.error.contains(QLatin1Char('\n')));
        return;
    }
    if (c.action != Action::Run)
        return;
    EXPECT_EQ(result.options.serverHost, c.server);
    EXPECT_EQ(result.options.recordingsFolder, c.folder);
    EXPECT_EQ(result.options.listen, c.listen);
}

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
        Case{{"--server", "::1"}, Action::Fail, {}, {}, false, "neither"},
        Case{{"--server", ""}, Action::Fail, {}, {}, false, "neither"}));

TEST(CommandLine, VersionAndUsageNameTheProgramAndItsOptions)
{
    EXPECT_EQ(versionText(), QStringLiteral("Kestrovin 2.0"));
    const QString usage = usageText();
    EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: kestrovin [options]\n")));
    for (const char *option :
         {"--server <HOST>", "--recordings <DIR>", "--listen", "--help", "--version"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
}

} // namespace
} // namespace kestrovin
