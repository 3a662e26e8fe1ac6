#include "app/main_form.h"
#include "app/termination_signals.h"
#include "app/udp_socket_control.h"
#include "display/application_icon.h"
#include "display/qt_message_box.h"
#include "wave/wave_platform.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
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
    services.workingFolder = QDir::currentPath();
    services.serverHost = QStringLiteral(KESTROVIN_SERVER_HOST);

    kestrovin::MainForm form(services);
    messageBox.setParent(&form);
    // A session that ends (logout, Ctrl+C, kill) closes the window the normal way, so the
    // recording is finished.
    kestrovin::TerminationSignals signals_;
    QObject::connect(&signals_, &kestrovin::TerminationSignals::received, &form,
                     [] { QApplication::closeAllWindows(); });

    form.Form_Load();
    form.show();
    return application.exec();
}
