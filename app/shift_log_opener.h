#pragma once

#include "base/unit_names.h"
#include "display/qt_message_box.h"
#include "logview/shift_log_window.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kestrovin {

class MainForm;
class WavePlatform;

// Gives the main window its shift log: the "Shift log…" entry of the map's menu and Ctrl+L
// open the window, which hears of each transmission's end through the fleet's events. Names
// given in the window are stored in the settings file and shown by the map's tooltip at once.
class ShiftLogOpener : public QObject
{
    Q_OBJECT
public:
    // `mapNames` are the names the map's tooltip reads; they are kept up to date here.
    ShiftLogOpener(MainForm &form, const QString &recordingsFolder, WavePlatform &sound,
                   UnitNames &mapNames);
    ~ShiftLogOpener() override;

    // Shows the window, beside the main window the first time.
    void open();
    logview::ShiftLogWindow &window() { return *m_window; }

private:
    MainForm &m_form;
    std::unique_ptr<logview::ShiftLogWindow> m_window;
    QtMessageBox m_messageBox;
    bool m_placed = false;
};

} // namespace kestrovin
