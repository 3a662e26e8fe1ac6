/*
 * Builds the Alerts dialog and moves settings between it and the INI file. The constructor lays
 * out the fleet-wide controls above a table with one row per unit, then reads the file and shows
 * it through showSettings. chosen reads the controls back into an AlertSettings. accept writes
 * that to the file, flushes it, then emits settingsChanged and closes. Between these steps the
 * widgets themselves hold the settings; the dialog keeps no copy.
 */
#include "alerts/alerts_dialog.h"

#include "alerts/alert_settings_file.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrovin::alerts {
namespace {

QTableWidgetItem *switchItem()
{
    // Enabled and checkable, but neither selectable nor editable, so a click toggles the box
    // without opening an editor. Cells start unchecked, and showSettings sets the stored state.
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

} // namespace

AlertsDialog::AlertsDialog(const QString &settingsFile, const UnitNames &names, QWidget *parent)
    : QDialog(parent), m_settingsFile(settingsFile),
      m_offlineAll(new QCheckBox(tr("Every unit that goes offline"))),
      m_watchAll(new QCheckBox(tr("Watch every unit"))), m_gpsLostAfter(new QSpinBox),
      m_silentAfter(new QSpinBox),
      m_link(new QCheckBox(tr("The link to the server is lost, and back"))),
      m_sound(new QCheckBox(tr("Play a short sound"))), m_units(new QTableWidget(kUnitCount, 3))
{
    setWindowTitle(tr("Alerts"));
    // These ranges match the clamp readCount applies to the file, so any value shown can be
    // written and read back unchanged. 0 shows as "off", which is also what the rules read as off.
    m_gpsLostAfter->setRange(0, kLongestGpsLostS);
    m_gpsLostAfter->setSuffix(tr(" s", "seconds"));
    m_gpsLostAfter->setSpecialValueText(tr("off", "no alert"));
    m_silentAfter->setRange(0, kLongestSilentMin);
    m_silentAfter->setSuffix(tr(" min", "minutes"));
    m_silentAfter->setSpecialValueText(tr("off", "no alert"));

    // The file is opened here but read only at the end, once every cell that showSettings touches
    // exists.
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    m_units->setHorizontalHeaderLabels(
        {tr("Unit"), tr("Offline", "alert when the unit goes offline"), tr("Watch")});
    m_units->setAccessibleName(tr("Alerts for each unit"));
    m_units->verticalHeader()->hide();
    // Only the name column stretches; the two switch columns keep their width.
    m_units->horizontalHeader()->setSectionResizeMode(UnitColumn, QHeaderView::Stretch);
    for (int unit = 0; unit < kUnitCount; ++unit) {
        // Row i is unit index i. Its label is asked for by unit number, as the alert texts do.
        auto *label = new QTableWidgetItem(
            QString::fromStdString(names.label(unit + UnitNames::kFirstNumber)));
        // Enabled only, so a name cell can be neither edited nor checked.
        label->setFlags(Qt::ItemIsEnabled);
        m_units->setItem(unit, UnitColumn, label);
        m_units->setItem(unit, OfflineColumn, switchItem());
        m_units->setItem(unit, WatchColumn, switchItem());
    }

    auto *form = new QFormLayout;
    form->addRow(m_offlineAll);
    form->addRow(tr("No GPS fix for more than:"), m_gpsLostAfter);
    form->addRow(m_watchAll);
    form->addRow(tr("A watched unit silent for more than:"), m_silentAfter);
    form->addRow(m_link);
    form->addRow(m_sound);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_units);
    layout->addWidget(buttons);

    // This must come last: showSettings uses every switch item of the table without checking for
    // null.
    showSettings(readAlertSettings(settings));
}

void AlertsDialog::showSettings(const AlertSettings &settings)
{
    m_offlineAll->setChecked(settings.offline.allUnits);
    m_watchAll->setChecked(settings.watch.allUnits);
    m_gpsLostAfter->setValue(settings.gpsLostAfterS);
    m_silentAfter->setValue(settings.silentAfterMin);
    m_link->setChecked(settings.link);
    m_sound->setChecked(settings.sound);
    for (int unit = 0; unit < kUnitCount; ++unit) {
        m_units->item(unit, OfflineColumn)
            ->setCheckState(settings.offline.units[unit] ? Qt::Checked : Qt::Unchecked);
        m_units->item(unit, WatchColumn)
            ->setCheckState(settings.watch.units[unit] ? Qt::Checked : Qt::Unchecked);
    }
}

AlertSettings AlertsDialog::chosen() const
{
    AlertSettings settings;
    settings.offline.allUnits = m_offlineAll->isChecked();
    settings.watch.allUnits = m_watchAll->isChecked();
    settings.gpsLostAfterS = m_gpsLostAfter->value();
    settings.silentAfterMin = m_silentAfter->value();
    settings.link = m_link->isChecked();
    settings.sound = m_sound->isChecked();
    for (int unit = 0; unit < kUnitCount; ++unit) {
        settings.offline.units[unit] =
            m_units->item(unit, OfflineColumn)->checkState() == Qt::Checked;
        settings.watch.units[unit] = m_units->item(unit, WatchColumn)->checkState() == Qt::Checked;
    }
    return settings;
}

void AlertsDialog::accept()
{
    const AlertSettings settings = chosen();
    {
        QSettings file(m_settingsFile, QSettings::IniFormat);
        writeAlertSettings(file, settings);
        file.sync();
    }
    emit settingsChanged(settings);
    // Closes with Accepted only after the file is written and the signal has gone out.
    QDialog::accept();
}

} // namespace kestrovin::alerts
