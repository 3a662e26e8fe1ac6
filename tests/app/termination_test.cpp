#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

quint32 le32(const QByteArray &data, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(data[offset + i]);
    return value;
}

// The shipped program in a network namespace of its own, whose /etc/hosts names the server:
// its look-up of the server's name never reaches the machine's resolver, and its port 5902
// is nobody else's. Returns once the recording's header is written, which the program does
// after its signal handlers are in place.
class Viewer
{
public:
    explicit Viewer(bool ignoreHangUp = false)
    {
        QFile hosts(m_folder.filePath("hosts"));
        if (hosts.open(QIODevice::WriteOnly))
            hosts.write("127.0.0.1 localhost " KESTROVIN_SERVER_HOST "\n");
        hosts.close();

        m_process.setWorkingDirectory(m_folder.path());
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (ignoreHangUp) // as nohup does: the setting outlives exec
            m_process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        const QString unshare = ::geteuid() == 0 ? "-nm" : "-rnm";
        m_process.start("unshare",
                        {unshare, "sh", "-c",
                         "mount --bind \"$0\" /etc/hosts && ip link set lo up && exec \"$1\"",
                         hosts.fileName(), QStringLiteral(KESTROVIN_BINARY)});
    }

    bool waitUntilRunning()
    {
        return m_process.waitForStarted(10000) &&
               QTest::qWaitFor([&] { return QFile(recording()).size() == 44; }, 20000);
    }

    // unshare and sh exec the program: the PID is the program's.
    void kill(int signalNumber) { ::kill(static_cast<pid_t>(m_process.processId()), signalNumber); }

    QProcess &process() { return m_process; }
    QString recording() const { return m_folder.filePath("Wav8kHz.wav"); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

void expectFinishedRecording(const QString &recording)
{
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.readAll();
    ASSERT_EQ(header.size(), 44);
    EXPECT_EQ(le32(header, 4), 36u); // patched at shut-down
    EXPECT_EQ(le32(header, 40), 0u);
}

// The shipped program, ended by a signal as a session end or Ctrl+C would, still runs its
// shut-down and leaves a finished recording.
TEST(Termination, SignalsCloseTheWindowTheNormalWay)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        Viewer viewer;
        ASSERT_TRUE(viewer.waitUntilRunning());
        viewer.kill(signalNumber);
        ASSERT_TRUE(viewer.process().waitForFinished(20000));
        EXPECT_EQ(viewer.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.process().exitCode(), 0);
        expectFinishedRecording(viewer.recording());
    }
}

// Started with SIGHUP ignored (nohup, a logout that should not end it), the program outlives
// a hang-up, and still closes the normal way on SIGTERM.
TEST(Termination, AnInheritedIgnoredHangUpStaysIgnored)
{
    Viewer viewer(true);
    ASSERT_TRUE(viewer.waitUntilRunning());
    viewer.kill(SIGHUP);
    // Nothing to wait for: a viewer that took the hang-up would be gone within milliseconds.
    EXPECT_FALSE(viewer.process().waitForFinished(3000)) << "a hang-up ended the program";
    ASSERT_EQ(viewer.process().state(), QProcess::Running);
    viewer.kill(SIGTERM);
    ASSERT_TRUE(viewer.process().waitForFinished(20000));
    EXPECT_EQ(viewer.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.process().exitCode(), 0);
    expectFinishedRecording(viewer.recording());
}

} // namespace
