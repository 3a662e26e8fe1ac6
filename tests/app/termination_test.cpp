#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

quint32 le32(const QByteArray &data, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(data[offset + i]);
    return value;
}

// The shipped program, ended by a signal as a session end or Ctrl+C would, still runs its
// shut-down and leaves a finished recording.
TEST(Termination, SignalsCloseTheWindowTheNormalWay)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QTemporaryDir folder;
        QProcess viewer;
        viewer.setWorkingDirectory(folder.path());
        viewer.setProcessChannelMode(QProcess::ForwardedChannels);
        viewer.start(QStringLiteral(KESTROVIN_BINARY), {});
        ASSERT_TRUE(viewer.waitForStarted(10000));
        const QString recording = folder.filePath("Wav8kHz.wav");
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(recording).size() == 44; }, 20000));
        QTest::qWait(200); // let the event loop start
        ::kill(static_cast<pid_t>(viewer.processId()), signalNumber);
        ASSERT_TRUE(viewer.waitForFinished(20000));
        EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.exitCode(), 0);

        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.readAll();
        ASSERT_EQ(header.size(), 44);
        EXPECT_EQ(le32(header, 4), 36u); // patched at shut-down
        EXPECT_EQ(le32(header, 40), 0u);
    }
}

} // namespace
