#pragma once

#include "base/unit_names.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace kestrovin {

// The viewer's settings file, $XDG_CONFIG_HOME/kestrovin/kestrovin.conf (INI). It is read
// afresh at each call, so that edits made meanwhile (by hand, or by another viewer) are seen,
// and written through QSettings, which replaces the file whole. Without the file every
// accessor answers "not set" and nothing is created until something is written.
//
// Keys are "group/name"; the unit names are "units/<number>/name", numbered as the map's
// tooltip numbers units (1-24).
class SettingsFile
{
public:
    // Where the viewer keeps it: the user's configuration folder, as XDG_CONFIG_HOME says.
    static QString defaultPath();

    explicit SettingsFile(QString path = defaultPath());

    const QString &path() const { return m_path; }
    bool exists() const;

    UnitNames unitNames() const;
    // An empty name removes the unit's name. False, with error() set, when the file cannot be
    // written.
    bool setUnitName(int number, const QString &name);

    // A key's text; none when it is not set. A value with commas reads back whole (QSettings
    // would otherwise split it into a list).
    std::optional<QString> text(const QString &key) const;
    // A key's whole number; none when it is not set or is not a number.
    std::optional<qint64> number(const QString &key) const;
    bool setValue(const QString &key, const QVariant &value);
    bool remove(const QString &key);

    const QString &error() const { return m_error; }

private:
    bool write(const QString &key, const std::optional<QVariant> &value);

    QString m_path;
    QString m_error;
};

} // namespace kestrovin
