#pragma once

#include "app/main_form.h"
#include "fake_socket.h"
#include "fake_wave_platform.h"
#include "recording_message_box.h"

#include <QTemporaryDir>

#include <memory>

namespace kestrovin::test {

// The real window with a fake socket, message box and sound device, working in a fresh
// folder. Timers are not started: callers run the handlers themselves.
struct TestViewer
{
    QTemporaryDir folder;
    FakeSocket socket;
    RecordingMessageBox messageBox;
    FakeWavePlatform wavePlatform;
    std::unique_ptr<MainForm> form;
    std::int64_t clockMs = 0; // the window's monotonic clock, in milliseconds
    std::int32_t recordingCap = WavFile::kPositionCap;
    bool listen = false; // started as with --listen
    const UnitNames *unitNames = nullptr;
    QString settingsFile; // none: every alert rule off

    void createForm()
    {
        FormServices services;
        services.socket = &socket;
        services.messageBox = &messageBox;
        services.wavePlatform = &wavePlatform;
        services.workingFolder = folder.path();
        services.serverHost = QStringLiteral("ruzarozevarev");
        services.listen = listen;
        services.startTimers = false;
        services.nowMs = [this] { return clockMs; };
        services.recordingCap = recordingCap;
        services.unitNames = unitNames;
        services.settingsFile = settingsFile;
        form = std::make_unique<MainForm>(services);
    }
};

} // namespace kestrovin::test
