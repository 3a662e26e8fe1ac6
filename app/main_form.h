#pragma once

#include "app/wire.h"
#include "audio/playback_handoff.h"
#include "audio/wav_file.h"
#include "base/flag.h"
#include "display/form_layout.h"
#include "display/projection.h"
#include "wave/wave_stream.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace kestrovin {

class MessageBoxService;
class UdpSocketControl;

// What the window is given from outside, so that tests can stand in for each part.
struct FormServices
{
    UdpSocketControl *socket = nullptr;      // Winsock1; not owned
    MessageBoxService *messageBox = nullptr; // not owned
    WavePlatform *wavePlatform = nullptr;    // the sound services WStream plays through
    QString workingFolder;                   // where the recording file is written
    QString serverHost;                      // the server's DNS name or IPv4 address
    bool listen = false;                     // --listen: play the units' audio live
    bool startTimers = true;                 // tests drive Timer1_Timer themselves
};

// The viewer's one window, `Kestrovin`: it owns all of the viewer's state and runs every
// handler on its thread, one at a time. The state is public so that tests can look at it;
// only the handlers below change it.
class MainForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kRecordingFileName = "Wav8kHz.wav";
    static constexpr const char *kApplicationTitle = "KestrovinViewer";

    explicit MainForm(const FormServices &services, QWidget *parent = nullptr);
    ~MainForm() override;

    // The handlers.
    void Form_Load();
    void Form_Unload();
    void Command1_Click();
    void Timer1_Timer();
    void Timer2_Timer() {}
    void Winsock1_DataArrival();
    void Picture2_Click() {}

    // Plays what the hand-off has queued; the window's one public operation.
    void StartPlayBack();

    const FormControls &controls() const { return m_controls; }
    QTimer *Timer1() const { return m_timer1; }
    bool recordingOpen() const { return m_recording.isOpen(); }

    // Form-level state, in declaration order.
    std::unique_ptr<WaveStream> WStream;
    map::Calibration Map; // MapWest ... DegPerPixelY
    std::array<std::string, wire::kUnitCount> UnitEntries;
    std::array<std::uint32_t, wire::kUnitCount> StateColors{};
    std::int16_t AudioDelay = 0;
    std::array<std::int16_t, wire::kUnitCount> UnitState{};
    std::array<double, 89> StepTable{};
    std::array<double, 16> IndexTable{};
    Flag PlaybackEnabled = kFalse;
    Flag Connected = kFalse;
    std::int32_t RxIdleTicks = 0;
    std::int32_t AudioIdleTicks = 0;
    std::int32_t WavPos = 0;
    std::int16_t NewPort = 0;
    kestrovin::PendingChunk PendingChunk;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void RedrawMap();
    void DecodeAudioPacket(const QByteArray &frame);
    void PutWavByte(std::uint8_t b);
    void QueueAudioBuffer(std::span<const std::uint8_t> buffer);
    void releaseWaveStreamWhenIdle();
    static void pumpEvents();

    void dispatch(const QByteArray &datagram);
    void setUpMap();
    void openRecording();

    // Marker centres of the unit entries they were read from, so that a redraw reads an
    // entry's text again only when it changed.
    struct PlacedUnit
    {
        std::string entry;
        std::optional<map::MapPoint> centre;
    };
    std::array<PlacedUnit, wire::kUnitCount> m_placed;
    int m_shownDelayMs = -1; // what Label5(2) shows; -1 while it shows "---"

    FormServices m_services;
    UdpSocketControl *Winsock1;
    FormControls m_controls;
    QTimer *m_timer1;
    QTimer *m_timer2;
    WavFile m_recording;
    PlaybackHandOff m_handOff;
    bool m_unloaded = false;
};

} // namespace kestrovin
