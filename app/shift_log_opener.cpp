/*
 * Builds the shift log window once, wired to the main form's audio focus, fleet events and map
 * menu, and shows it on demand. The window is added as a fleet event observer for as long as the
 * opener lives, and is placed beside the main window on its first opening.
 */
#include "app/shift_log_opener.h"

#include "app/main_form.h"
#include "display/map_menu.h"
#include "settings/settings_file.h"

namespace kestrovin {
namespace {

constexpr int kGapPixels = 8; // between the main window and the log window

} // namespace

ShiftLogOpener::ShiftLogOpener(MainForm &form, const QString &recordingsFolder, WavePlatform &sound,
                               UnitNames &mapNames)
    : m_form(form)
{
    logview::ShiftLogServices services;
    services.folder = recordingsFolder;
    services.wavePlatform = &sound;
    services.audioFocus = &form.audioFocus();
    services.messageBox = &m_messageBox;
    services.loadNames = [] { return SettingsFile().unitNames(); };
    // Writes through a fresh settings file; on failure hands back its error, on success reloads
    // mapNames so the map shows the new name.
    services.saveName = [&mapNames](int number, const QString &name, QString &error) {
        SettingsFile settings;
        if (!settings.setUnitName(number, name)) {
            error = settings.error();
            return false;
        }
        mapNames = settings.unitNames();
        return true;
    };
    m_window = std::make_unique<logview::ShiftLogWindow>(std::move(services));
    // The viewer ends with its main window, whether or not the log window is open.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_messageBox.setParent(m_window.get());
    form.fleetEvents().add(m_window.get());
    form.mapMenu().addEntry(
        tr("Shift log…"), [this] { open(); }, QKeySequence(Qt::CTRL | Qt::Key_L));
}

ShiftLogOpener::~ShiftLogOpener()
{
    // Done while m_window still exists, so the hub keeps no observer that is gone.
    m_form.fleetEvents().remove(m_window.get());
}

void ShiftLogOpener::open()
{
    // Only the first opening places the window, so later ones keep where the operator moved it: a
    // main window's top-right at (900, 40) puts it at (908, 40).
    if (!m_placed) {
        m_placed = true;
        m_window->move(m_form.frameGeometry().topRight() + QPoint(kGapPixels, 0));
    }
    m_window->showAndRaise();
}

} // namespace kestrovin
