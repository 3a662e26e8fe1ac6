#include "alerts/alert_settings_file.h"
#include "alerts/dbus_notifier.h"
#include "alerts/window_notice.h"
#include "app/command_line.h"
#include "app/main_form.h"
#include "app/termination_signals.h"
#include "app/udp_socket_control.h"
#include "display/application_icon.h"
#include "display/qt_message_box.h"
#include "wave/wave_platform.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char **argv)
{
    // The command line is read before any window exists, so --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const kestrovin::CommandLine commandLine = kestrovin::parseCommandLine(
        arguments, QStringLiteral(KESTROVIN_SERVER_HOST), QDir::currentPath());
    switch (commandLine.action) {
    case kestrovin::CommandLine::Action::ShowHelp:
        print(stdout, kestrovin::usageText());
        return 0;
    case kestrovin::CommandLine::Action::ShowVersion:
        print(stdout, kestrovin::versionText() + QLatin1Char('\n'));
        return 0;
    case kestrovin::CommandLine::Action::Fail:
        print(stderr, QStringLiteral("kestrovin: ") + commandLine.error + QLatin1Char('\n') +
                          kestrovin::usageText());
        return 2;
    case kestrovin::CommandLine::Action::Run:
        break;
    }
    const kestrovin::ViewerOptions &options = commandLine.options;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kestrovin::MainForm::kApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTROVIN_APP_ID));
    QApplication::setWindowIcon(kestrovin::applicationIcon());

    kestrovin::QtUdpSocketControl socket;
    kestrovin::QtMessageBox messageBox;
    kestrovin::FormServices services;
    services.socket = &socket;
    services.messageBox = &messageBox;
    const std::unique_ptr<kestrovin::WavePlatform> sound = kestrovin::makeSystemWavePlatform();
    services.wavePlatform = sound.get();
    services.workingFolder = options.recordingsFolder;
    services.serverHost = options.serverHost;
    services.listen = options.listen;
    services.settingsFile = kestrovin::alerts::defaultSettingsFile();

    kestrovin::MainForm form(services);
    messageBox.setParent(&form);
    // Alerts go to the desktop's notifications, or to the notice in the window without them.
    kestrovin::alerts::DbusNotifier notifier(QDBusConnection::sessionBus(),
                                             {QStringLiteral("Kestrovin"),
                                              QStringLiteral(KESTROVIN_APP_ID),
                                              QStringLiteral(KESTROVIN_APP_ID)},
                                             form.alertNotice());
    form.alertDesk().setNotifier(notifier);
    QObject::connect(&notifier, &kestrovin::alerts::DbusNotifier::activated, &form,
                     &kestrovin::MainForm::showAlertedUnit);
    // A session that ends (logout, Ctrl+C, kill) closes the window the normal way, so the
    // recording is finished.
    kestrovin::TerminationSignals signals_;
    QObject::connect(&signals_, &kestrovin::TerminationSignals::received, &form,
                     [] { QApplication::closeAllWindows(); });

    form.Form_Load();
    form.show();
    return application.exec();
}
