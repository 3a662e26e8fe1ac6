#pragma once

#include "base/clock.h"
#include "base/fleet_events.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

namespace kestrovin::shiftlog {

// Keeps the fleet's events in the shift log. The events arrive on the window's thread and are
// only queued there; a thread of the writer's own commits them in one transaction per batch,
// at least every kCommitIntervalMs, so a viewer that is killed loses at most that much. With a
// retention in days it also deletes the recording parts whose audio is all older, with their
// rows, at start and once an hour.
class LogWriter final : public fleet::FleetObserver
{
public:
    // Each commit costs the writer thread a WAL append; fewer of them keep the live load low.
    static constexpr int kCommitIntervalMs = 800;
    static constexpr std::size_t kMaxQueued = 100000; // events; beyond it new ones are dropped
    static constexpr std::int64_t kRetentionIntervalMs = 60LL * 60 * 1000;
    // Below this much free space the log stops writing, so that the recording keeps the disk.
    static constexpr std::uint64_t kMinFreeBytes = 2 * 1024 * 1024;

    explicit LogWriter(const Clock &clock);
    ~LogWriter() override;
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    // Opens (creating or updating) the log in `folder`, closes what runs that were killed left
    // open, and starts writing. keepDays 0 deletes nothing. False, with a line for the user.
    bool open(const QString &folder, int keepDays, QString &error);
    // Writes what is queued and stops. Call once no more events come.
    void close();
    // Blocks until everything queued so far is committed (for tests and shut-down).
    void flush();

    // Events lost because the queue was full or a batch could not be written.
    std::uint64_t lostEvents() const;

    void unitStateChanged(const fleet::UnitStateChanged &e) override { enqueue(e); }
    void unitMoved(const fleet::UnitMoved &e) override { enqueue(e); }
    void transmissionBegan(const fleet::Transmission &t) override { enqueue(t); }
    void transmissionUpdated(const fleet::Transmission &t) override { enqueue(t); }
    void transmissionEnded(const fleet::Transmission &t) override { enqueue(t); }
    void linkEvent(const fleet::LinkEvent &e) override { enqueue(e); }
    void recordingEvent(const fleet::RecordingEvent &e) override { enqueue(e); }
    void alertRaised(const fleet::AlertEvent &e) override { enqueue(e); }

    using Event = std::variant<fleet::UnitStateChanged, fleet::UnitMoved, fleet::Transmission,
                               fleet::LinkEvent, fleet::RecordingEvent, fleet::AlertEvent>;

private:
    class Batch;
    void enqueue(Event event);
    void writeLoop();

    const Clock &m_clock;
    QString m_folder;
    QString m_connection;
    int m_keepDays = 0;
    std::int64_t m_runId = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::deque<Event> m_queue;
    std::uint64_t m_queuedTotal = 0;    // events taken into the queue so far
    std::uint64_t m_committedTotal = 0; // of those, how many a batch has dealt with
    std::uint64_t m_lost = 0;
    bool m_stopping = false;
    bool m_running = false;
    std::thread m_thread;
};

} // namespace kestrovin::shiftlog
