#pragma once

#include "alerts/alert_rules.h"
#include "base/unit_names.h"

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QSpinBox;
class QTableWidget;

namespace kestrovin::alerts {

// "Alerts…": which rules are on, for every unit or for some, read from and written to the
// settings file. Units are listed by the operator's names for them. Accepting writes the file
// and reports the new settings.
class AlertsDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column { UnitColumn, OfflineColumn, WatchColumn };

    AlertsDialog(const QString &settingsFile, const UnitNames &names, QWidget *parent = nullptr);

    AlertSettings chosen() const;

    QCheckBox *offlineAll() const { return m_offlineAll; }
    QCheckBox *watchAll() const { return m_watchAll; }
    QSpinBox *gpsLostAfter() const { return m_gpsLostAfter; }
    QSpinBox *silentAfter() const { return m_silentAfter; }
    QCheckBox *link() const { return m_link; }
    QCheckBox *sound() const { return m_sound; }
    QTableWidget *units() const { return m_units; }

    void accept() override;

signals:
    void settingsChanged(const kestrovin::alerts::AlertSettings &settings);

private:
    void showSettings(const AlertSettings &settings);

    QString m_settingsFile;
    QCheckBox *m_offlineAll;
    QCheckBox *m_watchAll;
    QSpinBox *m_gpsLostAfter;
    QSpinBox *m_silentAfter;
    QCheckBox *m_link;
    QCheckBox *m_sound;
    QTableWidget *m_units;
};

} // namespace kestrovin::alerts

Q_DECLARE_METATYPE(kestrovin::alerts::AlertSettings)
