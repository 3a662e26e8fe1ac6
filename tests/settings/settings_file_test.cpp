/*
 * Tests SettingsFile on an INI file inside a temporary folder that stands in for the configuration
 * home. It covers reading hand-written keys (unit names under [units], numbers and text) and
 * writing unit names without losing the other keys. It also covers a file or folder that is
 * missing or cannot be created. Each test builds a SettingsFile on path() and checks what reached
 * disk by reading it with a second, fresh instance.
 */
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kestrovin::SettingsFile;

namespace {

class SettingsFileTest : public ::testing::Test
{
protected:
    // Every test fails at once if the temporary folder could not be made.
    void SetUp() override { ASSERT_TRUE(config.isValid()); }

    // The file defaultPath() must return once XDG_CONFIG_HOME points at the temporary folder.
    QString path() const { return config.filePath(QStringLiteral("kestrovin/kestrovin.conf")); }

    void writeFile(const QByteArray &text) const
    {
        // The folder is created first so that a hand-written file can be placed before any
        // SettingsFile exists; an ASSERT failure in this void helper returns only from the helper.
        QDir().mkpath(config.filePath(QStringLiteral("kestrovin")));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir config; // stands for XDG_CONFIG_HOME
};

} // namespace

TEST_F(SettingsFileTest, LivesInTheUsersConfigurationFolder)
{
    // The old value is put back after the check; EXPECT does not abort, so the restore always
    // runs.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    EXPECT_EQ(SettingsFile::defaultPath(), path());
    qputenv("XDG_CONFIG_HOME", before);
}

TEST_F(SettingsFileTest, ReadsNamesWrittenByHand)
{
    // Covers names under the '/' and '\' key separators, a quoted value with escaped quotes and a
    // comma, non-ASCII UTF-8 bytes, a blank value, an out-of-range unit 30 and a number key
    // holding text. The UTF-8 literal is split so that the 'b' is not taken into the hex escape.
    writeFile("[units]\n"
              "7/name=Ambulance 12\n"
              "9\\name=Fire, North\n"
              "12/name=\"Quoted, \\\"with\\\" comma\"\n"
              "13/name=\xC3\x9C"
              "berlingen 2\n"
              "14/name=   \n"
              "30/name=not a unit\n"
              "[recordings]\n"
              "keep_days=14\n"
              "[map]\n"
              "tracks_minutes=ten\n");
    const SettingsFile settings(path());
    const kestrovin::UnitNames names = settings.unitNames();
    EXPECT_EQ(names.name(7), "Ambulance 12");
    EXPECT_EQ(names.name(9), "Fire, North");
    EXPECT_EQ(names.name(12), "Quoted, \"with\" comma");
    EXPECT_EQ(names.name(13), "\xC3\x9C"
                              "berlingen 2");
    // A value of spaces only reads as no name.
    EXPECT_EQ(names.name(14), "");
    EXPECT_EQ(names.name(1), "");
    EXPECT_EQ(settings.number(QStringLiteral("recordings/keep_days")), 14);
    // number() gives nothing for text that is not an integer, while text() still returns the raw
    // value.
    EXPECT_EQ(settings.number(QStringLiteral("map/tracks_minutes")), std::nullopt);
    EXPECT_EQ(settings.text(QStringLiteral("map/tracks_minutes")), QStringLiteral("ten"));
    // A key absent from the file gives nullopt rather than an empty string.
    EXPECT_EQ(settings.text(QStringLiteral("alerts/offline")), std::nullopt);
}

TEST_F(SettingsFileTest, WithoutAFileNothingIsSetAndNothingIsCreated)
{
    SettingsFile settings(path());
    EXPECT_FALSE(settings.exists());
    EXPECT_TRUE(settings.unitNames().empty());
    EXPECT_EQ(settings.number(QStringLiteral("recordings/keep_days")), std::nullopt);
    // Removing a name that is not there succeeds, and the check after it shows that it creates
    // neither folder nor file.
    EXPECT_TRUE(settings.setUnitName(3, QString())); // removing a name that is not there
    EXPECT_FALSE(QFileInfo::exists(config.filePath(QStringLiteral("kestrovin"))));
}

TEST_F(SettingsFileTest, NamesWrittenAreReadBackAndKeepTheOtherKeys)
{
    writeFile("[recordings]\nkeep_days=30\n");
    SettingsFile settings(path());
    ASSERT_TRUE(settings.setUnitName(7, QStringLiteral("Ambulance 12")));
    // Surrounding spaces and the trailing newline are trimmed on write, as the read-back shows.
    ASSERT_TRUE(settings.setUnitName(9, QStringLiteral(" Fire, \"North\"\n")));
    // An out-of-range unit number is accepted without failing the call.
    ASSERT_TRUE(settings.setUnitName(30, QStringLiteral("ignored")));

    const SettingsFile again(path());
    EXPECT_EQ(again.unitNames().name(7), "Ambulance 12");
    EXPECT_EQ(again.unitNames().name(9), "Fire, \"North\"");
    EXPECT_EQ(again.number(QStringLiteral("recordings/keep_days")), 30);

    // An empty name removes unit 7's entry and leaves unit 9's in place.
    ASSERT_TRUE(settings.setUnitName(7, QString()));
    EXPECT_EQ(SettingsFile(path()).unitNames().name(7), "");
    EXPECT_EQ(SettingsFile(path()).unitNames().name(9), "Fire, \"North\"");
}

TEST_F(SettingsFileTest, TheFirstNameCreatesTheFolderAndTheFile)
{
    SettingsFile settings(path());
    // The first write creates the missing kestrovin folder and then the file.
    ASSERT_TRUE(settings.setUnitName(1, QStringLiteral("Van"))) << settings.error().toStdString();
    EXPECT_TRUE(settings.exists());
    EXPECT_EQ(SettingsFile(path()).unitNames().name(1), "Van");
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsReported)
{
    // Its folder's name is taken by a file, which stops even root.
    QFile blocker(config.filePath(QStringLiteral("kestrovin")));
    // A plain file at the folder's path stops the folder from being created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsFile settings(path());
    EXPECT_FALSE(settings.setUnitName(1, QStringLiteral("Lorry")));
    // The error text names the settings file's path.
    EXPECT_NE(settings.error().indexOf(path()), -1);
    // The failed write left nothing behind to read.
    EXPECT_TRUE(SettingsFile(path()).unitNames().empty());
}
