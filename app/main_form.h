#pragma once

#include "alerts/alert_desk.h"
#include "app/datagram_receiver.h"
#include "app/wire.h"
#include "audio/audio_focus.h"
#include "audio/clip_playback.h"
#include "audio/playback_handoff.h"
#include "audio/recorder.h"
#include "audio/wav_file.h"
#include "base/clock.h"
#include "base/flag.h"
#include "base/fleet_events.h"
#include "base/fleet_tracker.h"
#include "display/form_layout.h"
#include "display/projection.h"
#include "display/ring_blink.h"
#include "display/server_box.h"
#include "display/unit_details.h"
#include "wave/wave_stream.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace kestrovin::alerts {
class WindowNotice;
}

namespace kestrovin {

class KeyboardShortcutsDialog;
class MapMenu;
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
    std::function<std::int64_t()> nowMs = details::steadyMilliseconds; // monotonic clock
    // Where a recording file is finished and the next one begun; tests make it small.
    std::int32_t recordingCap = WavFile::kPositionCap;
    const UnitNames *unitNames = nullptr; // the operator's names for the units; not owned
    const Clock *clock = nullptr; // the fleet's events are stamped by it; the system's if null
    bool shiftLog = false;        // a shift log is kept beside the recording
    // The settings file the alert rules are read from (the one unitNames come from); none:
    // every rule is off.
    QString settingsFile;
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
    // Decoded frames (50 ms each) that live listening gathers before a playback starts: the
    // device's two buffers take four, and the rest rides over a frame that comes 30 ms late.
    static constexpr int kListenPrerollFrames = 5;
    // Decoded frames that may wait beyond the pre-roll before live listening drops the oldest
    // audio to catch up: 300 ms ride over a network hiccup without a skip.
    static constexpr int kListenLagLimitFrames = 6;

    explicit MainForm(const FormServices &services, QWidget *parent = nullptr);
    ~MainForm() override;

    // The handlers.
    void Form_Load();
    void Form_Unload();
    void Command1_Click();
    void Timer1_Timer();
    void Timer2_Timer() {}
    void Winsock1_DataArrival();
    // With --listen the sound indicator mutes and unmutes live audio; otherwise it does nothing.
    void Picture2_Click();

    // Opens the list of keyboard shortcuts.
    void showKeyboardShortcuts();
    // Ends the map's menu with "Keyboard shortcuts" (F1), once the capabilities have added
    // their entries.
    void addKeyboardShortcutsEntry();

    // Plays what the hand-off has queued; the window's one public operation.
    void StartPlayBack();

    const FormControls &controls() const { return m_controls; }
    QTimer *Timer1() const { return m_timer1; }
    bool recordingOpen() const { return m_recording.isOpen(); }
    const std::string &recordingPath() const { return m_recording.path(); }
    bool muted() const { return m_muted; }
    // What happens to the fleet, the link and the recording; observers are added here.
    fleet::FleetEventHub &fleetEvents() { return m_fleetEvents; }
    const PlaybackHandOff &handOff() const { return m_handOff; }
    // Taken by a clip from the recording while it plays: live listening is muted meanwhile.
    AudioFocus &audioFocus() { return m_audioFocus; }
    // The map's right-click menu; each capability adds its entries here.
    MapMenu &mapMenu() { return *m_mapMenu; }

    // Alerts: the window feeds the desk; the desk notifies through the desktop or, by
    // default, through the notice inside the window.
    alerts::AlertDesk &alertDesk() { return *m_alerts; }
    alerts::WindowNotice &alertNotice() { return *m_alertNotice; }
    const RingBlink &ringBlink() const { return m_ringBlink; }
    // The "Alerts…" dialog on the settings file; its choice applies at once.
    void openAlertsDialog();
    // A click on an alert: the window comes to the front and the unit's ring blinks.
    void showAlertedUnit(int unit);
    // The alerts' short sound, through the sound output, while live listening is muted. None
    // while a clip plays; the chime's player is there once one has played.
    void playAlertChime();
    const ClipPlayback *chimePlayback() const { return m_chime.get(); }

    // Lets the window's events run for a few ms while the sound device plays. Sleeps out the
    // rest of the slice when no event loop can run (the application is quitting).
    static void pumpEvents();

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
    void recordWaitingAudio();
    void showAudioState();
    void setFocusMuted(bool muted);

    void dispatch(const QByteArray &datagram);
    void setUpMap();
    void openRecording();
    void showWhenUp(const std::string &message);
    void showServerStatus();

    // Marker centres of the unit entries they were read from, so that a redraw reads an
    // entry's text again only when it changed.
    struct PlacedUnit
    {
        std::string entry;
        std::optional<map::MapPoint> centre;
    };
    std::array<PlacedUnit, wire::kUnitCount> m_placed;
    int m_shownDelayMs = -1; // what Label5(2) shows; -1 while it shows "---"
    // The audio skipped to keep up, as the sound indicator's tooltip says it.
    std::uint64_t m_shownSkippedBytes = 0;

    FormServices m_services;
    SystemClock m_systemClock;
    fleet::FleetEventHub m_fleetEvents;
    fleet::FleetTracker m_tracker;
    UdpSocketControl *Winsock1;
    FormControls m_controls;
    QTimer *m_timer1;
    QTimer *m_timer2;
    QPointer<KeyboardShortcutsDialog> m_shortcutsDialog;
    Recorder m_recording;
    PlaybackHandOff m_handOff;
    details::UnitChangeClock m_unitChanges; // for the map's tooltip
    bool m_unloaded = false;
    bool m_arrivalQueued = false; // Winsock1_DataArrival goes on with a backlog from a posted call
    bool m_muted = false;
    bool m_playbackStarted = false; // the cross over the sound indicator has gone once
    AudioFocus m_audioFocus;
    bool m_focusMuted = false;                // a clip holds the sound output
    std::optional<bool> m_lastLookupResolved; // the outcome of the last look-up of the server
    // What the server box tells: why the server's name cannot be looked up (until it
    // resolves), and the datagrams ignored because another sender sent them.
    std::optional<QString> m_lookupFailure;
    ForeignSenders m_foreignSenders;
    std::unique_ptr<ServerBox> m_serverBox;
    MapMenu *m_mapMenu = nullptr;
    alerts::WindowNotice *m_alertNotice;
    std::unique_ptr<Clock> m_alertClock;
    std::unique_ptr<ClipPlayback> m_chime; // before the audio focus it holds is gone
    std::unique_ptr<alerts::AlertDesk> m_alerts;
    RingBlink m_ringBlink;
};

} // namespace kestrovin
