/*
 * Checks reading alert rules from an INI file through QSettings, and the dialog that edits them.
 * readAlertSettings turns [alerts] keys into whole-fleet rules and [units] keys, numbered from 1,
 * into per-unit flags indexed from 0. On accept the dialog writes the choice back to the file,
 * emits settingsChanged with it and keeps keys it does not edit.
 */
#include "alerts/alert_settings_file.h"
#include "alerts/alerts_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrovin::alerts;

namespace {

QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("kestrovin.conf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

TEST(AlertSettingsFile, ReadsTheKeysAndTreatsBadValuesAsOff)
{
    QTemporaryDir dir;
    // In an INI file a backslash in a key is QSettings' group separator, so 7\name reads back as
    // units/7/name.
    const QString path = writeFile(dir, "[alerts]\n"
                                        "offline=true\n"
                                        "gps_lost_after=90\n"
                                        "silent_after=minus\n"
                                        "link=yes\n"
                                        "[units]\n"
                                        "7\\name=Ambulance 12\n"
                                        "7\\watch=true\n"
                                        "24\\offline=true\n"
                                        "25\\watch=true\n"
                                        "3\\watch=false\n");
    QSettings settings(path, QSettings::IniFormat);
    const AlertSettings read = readAlertSettings(settings);
    // offline=true under [alerts] sets the rule for every unit, while 24\offline=true marks index
    // 23 alone.
    EXPECT_TRUE(read.offline.allUnits);
    EXPECT_TRUE(read.offline.units[23]);
    EXPECT_FALSE(read.watch.allUnits);
    EXPECT_TRUE(read.watch.units[6]);
    EXPECT_FALSE(read.watch.units[2]);
    EXPECT_EQ(read.gpsLostAfterS, 90);
    // "minus" does not parse as a number, so the delay reads as 0, which counts as off.
    EXPECT_EQ(read.silentAfterMin, 0);
    EXPECT_TRUE(read.link);
    // A key absent from the file reads as false.
    EXPECT_FALSE(read.sound);
}

TEST(AlertSettingsFile, NoFileMeansEveryRuleOff)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("none.conf")), QSettings::IniFormat);
    const AlertSettings read = readAlertSettings(settings);
    EXPECT_EQ(read, AlertSettings{});
    EXPECT_FALSE(read.anyUnitRule());
}

TEST(AlertsDialog, ShowsTheFileAndWritesTheChoiceBackKeepingOtherKeys)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[alerts]\nsilent_after=20\n"
                                        "[units]\n7\\name=Ambulance 12\n7\\watch=true\n"
                                        "[recordings]\nkeep_days=30\n");
    kestrovin::UnitNames names;
    names.set(7, "Ambulance 12");
    AlertsDialog dialog(path, names);
    EXPECT_EQ(dialog.silentAfter()->value(), 20);
    EXPECT_EQ(dialog.units()->item(6, AlertsDialog::WatchColumn)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog.units()->item(6, AlertsDialog::UnitColumn)->text(), "Unit 7 (Ambulance 12)");

    dialog.units()->item(6, AlertsDialog::WatchColumn)->setCheckState(Qt::Unchecked);
    dialog.units()->item(1, AlertsDialog::OfflineColumn)->setCheckState(Qt::Checked);
    dialog.gpsLostAfter()->setValue(45);
    dialog.sound()->setChecked(true);
    // The spy is attached only now, so the count below covers the accept alone.
    QSignalSpy changed(&dialog, &AlertsDialog::settingsChanged);
    dialog.accept();
    ASSERT_EQ(changed.size(), 1);

    QSettings settings(path, QSettings::IniFormat);
    const AlertSettings read = readAlertSettings(settings);
    EXPECT_EQ(read, changed.at(0).at(0).value<AlertSettings>());
    EXPECT_FALSE(read.watch.units[6]);
    // An unchecked watch box removes the key rather than storing false.
    EXPECT_FALSE(settings.contains(QStringLiteral("units/7/watch")));
    EXPECT_TRUE(read.offline.units[1]);
    EXPECT_EQ(read.gpsLostAfterS, 45);
    EXPECT_EQ(read.silentAfterMin, 20);
    EXPECT_TRUE(read.sound);
    // Keys the dialog does not edit, in [units] and in other sections, survive the write.
    EXPECT_EQ(settings.value(QStringLiteral("units/7/name")).toString(), "Ambulance 12");
    EXPECT_EQ(settings.value(QStringLiteral("recordings/keep_days")).toInt(), 30);
}

} // namespace
