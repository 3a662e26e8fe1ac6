#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrovin {

// Datagrams dropped because they did not come from the server, counted by their IPv4 source
// address (host byte order). A flood from forged sources cannot grow the tally without bound:
// sources past the first kTrackedSources are counted together in `untracked`.
struct ForeignSenders
{
    static constexpr std::size_t kTrackedSources = 64;

    std::uint64_t total = 0;
    std::map<std::uint32_t, std::uint64_t> bySource;
    std::uint64_t untracked = 0;
    std::uint32_t lastAddress = 0; // of the latest datagram dropped
    std::uint16_t lastPort = 0;

    void add(std::uint32_t address, std::uint16_t port);
};

// Drains a bound datagram socket on a thread of its own into a bounded queue that one
// consumer thread empties, so that a burst lands in memory rather than overflowing the
// kernel's buffer while the consumer is busy. Datagrams come out whole and in arrival order.
// When the queue is full the thread stops reading and the kernel's buffer takes the rest;
// what the kernel then drops is counted (dropped()), never lost silently. Only datagrams from
// the allowed senders are queued; the rest are counted by source (foreignSenders()) and never
// reach the consumer.
class DatagramReceiver
{
public:
    struct Limits
    {
        std::size_t datagrams;
        std::size_t bytes; // of the queue's memory: each datagram takes its size plus 4 to 7
    };

    // notify is called, from either thread, when datagrams wait or more foreign ones were
    // dropped and the consumer has not been told yet; it must only hand the news over (post an
    // event), not take datagrams. It is called again only after acknowledge().
    DatagramReceiver(Limits limits, std::function<void()> notify);
    ~DatagramReceiver();
    DatagramReceiver(const DatagramReceiver &) = delete;
    DatagramReceiver &operator=(const DatagramReceiver &) = delete;

    // Starts reading fd, which stays the caller's: stop() before closing it.
    bool start(int fd);
    void stop();
    // Discards every waiting datagram; they count as dropped.
    void clear();

    // The IPv4 addresses (host byte order) whose datagrams are queued, any source port. None
    // (the server's address is not known yet) drops every datagram.
    void setAllowedSenders(std::vector<std::uint32_t> addresses);
    // Queues datagrams from every sender, allowed or not.
    void setAcceptAnySender(bool accept);

    // Consumer side.
    bool take(std::string &datagram);
    std::optional<std::size_t> nextSize() const;
    // The consumer got the news; true when datagrams wait.
    bool acknowledge();

    // Datagrams lost: dropped by the kernel because neither the queue nor its own buffer had
    // room, or discarded unread by clear().
    std::uint64_t dropped() const;
    // Datagrams dropped because of their sender, over the receiver's life.
    ForeignSenders foreignSenders() const;
    // Socket errors the thread waited out (it reads on after a short pause).
    std::uint64_t receiveErrors() const;
    // The most datagrams that waited at one time.
    std::size_t highWater() const;

private:
    // Queued datagrams are packed one after another (a 4-byte length, then the bytes) into
    // blocks mapped from the system and given back once read, so that the memory a flood
    // took returns when it is over.
    struct Block
    {
        char *data = nullptr;
        std::size_t readAt = 0;
        std::size_t writeAt = 0;
    };

    void run(int fd, int wakeFd);
    bool pauseAfterError(int wakeFd);
    bool hasRoom() const;
    bool isAllowed(std::uint32_t address) const;
    void notifyLocked(std::unique_lock<std::mutex> &lock);
    bool append(const char *data, std::size_t size);
    Block *newBlock();
    void releaseFront();
    void releaseAll();

    const Limits m_limits;
    const std::function<void()> m_notify;

    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<Block> m_blocks;
    Block m_spare;
    std::size_t m_count = 0;
    std::size_t m_bytes = 0;
    std::size_t m_highWater = 0;
    bool m_notified = false;
    bool m_foreignNews = false; // foreign datagrams dropped since the consumer was told
    bool m_stopping = false;
    std::vector<std::uint32_t> m_allowedSenders;
    bool m_acceptAnySender = false;
    ForeignSenders m_foreign;
    std::uint64_t m_receiveErrors = 0;
    std::uint64_t m_droppedBefore = 0; // by sockets read earlier
    std::uint64_t m_droppedNow = 0;    // by the socket being read
    std::uint64_t m_droppedHere = 0;   // when no memory could be had for the queue
    std::uint64_t m_discarded = 0;     // unread when the queue was cleared

    std::thread m_thread;
    int m_wakeFd = -1;
};

} // namespace kestrovin
