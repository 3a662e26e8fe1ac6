/*
 * Reads and writes an INI settings file through QSettings. Each read opens the file anew. Every
 * write goes through write, which refuses a file QSettings cannot parse, then sets or removes the
 * key and syncs. A missing file reads as all keys unset. Unit names are stored under one key per
 * unit number.
 */
#include "settings/settings_file.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kestrovin {
namespace {

constexpr const char *kFolder = "kestrovin";
constexpr const char *kFileName = "kestrovin.conf";

QString unitNameKey(int number)
{
    return QStringLiteral("units/%1/name").arg(number);
}

} // namespace

QString SettingsFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QLatin1String(kFolder) + QLatin1Char('/') + QLatin1String(kFileName);
}

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

bool SettingsFile::exists() const
{
    return QFileInfo(m_path).isFile();
}

UnitNames SettingsFile::unitNames() const
{
    UnitNames names;
    // With no file, the default names are returned without opening QSettings.
    if (!exists())
        return names;
    for (int number = UnitNames::kFirstNumber; number < UnitNames::kFirstNumber + UnitNames::kCount;
         ++number) {
        // text opens the file again for each unit number.
        if (const auto name = text(unitNameKey(number)))
            names.set(number, name->toStdString());
    }
    return names;
}

bool SettingsFile::setUnitName(int number, const QString &name)
{
    // Out-of-range numbers are ignored and still report success.
    if (number < UnitNames::kFirstNumber || number >= UnitNames::kFirstNumber + UnitNames::kCount)
        return true;
    // Stored as it will be shown, so that the file says what the viewer uses.
    UnitNames clean;
    // Passed through UnitNames so the stored text is exactly what name() returns; if that is
    // empty, the key is removed instead.
    clean.set(number, name.toStdString());
    const QString stored = QString::fromStdString(clean.name(number));
    if (stored.isEmpty())
        return remove(unitNameKey(number));
    return setValue(unitNameKey(number), stored);
}

std::optional<QString> SettingsFile::text(const QString &key) const
{
    if (!exists())
        return std::nullopt;
    const QSettings settings(m_path, QSettings::IniFormat);
    const QVariant value = settings.value(key);
    // An invalid value means the key is absent.
    if (!value.isValid())
        return std::nullopt;
    // An unquoted value with commas ("Fire, North") comes back as a list of its pieces.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

std::optional<qint64> SettingsFile::number(const QString &key) const
{
    const auto value = text(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    // Trimmed so that " 42 " reads as 42; text that is not a whole number gives none.
    const qint64 n = value->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool SettingsFile::setValue(const QString &key, const QVariant &value)
{
    return write(key, value);
}

bool SettingsFile::remove(const QString &key)
{
    if (!exists())
        return true; // nothing to remove, and no file to create for it
    return write(key, std::nullopt);
}

bool SettingsFile::write(const QString &key, const std::optional<QVariant> &value)
{
    // Cleared on each call, so error() reflects only the last write.
    m_error.clear();
    QSettings settings(m_path, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError) {
        // Writing would drop what could not be read.
        m_error = QStringLiteral("The settings file \"%1\" cannot be read, so it is left as it "
                                 "is.")
                      .arg(m_path);
        return false;
    }
    if (value)
        settings.setValue(key, *value);
    else
        settings.remove(key);
    // sync writes the file out, and its status then tells whether that worked.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        m_error = QStringLiteral("The settings file \"%1\" cannot be written.").arg(m_path);
        return false;
    }
    return true;
}

} // namespace kestrovin
