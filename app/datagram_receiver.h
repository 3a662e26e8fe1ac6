#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kestrovin {

// Drains a bound datagram socket on a thread of its own into a bounded queue that one
// consumer thread empties, so that a burst lands in memory rather than overflowing the
// kernel's buffer while the consumer is busy. Datagrams come out whole and in arrival order.
// When the queue is full the thread stops reading and the kernel's buffer takes the rest;
// what the kernel then drops is counted (dropped()), never lost silently.
class DatagramReceiver
{
public:
    struct Limits
    {
        std::size_t datagrams;
        std::size_t bytes; // of the queue's memory: each datagram takes its size plus 4 to 7
    };

    // notify is called, from either thread, when datagrams wait and the consumer has not been
    // told yet; it must only hand the news over (post an event), not take datagrams. It is
    // called again only after acknowledge().
    DatagramReceiver(Limits limits, std::function<void()> notify);
    ~DatagramReceiver();
    DatagramReceiver(const DatagramReceiver &) = delete;
    DatagramReceiver &operator=(const DatagramReceiver &) = delete;

    // Starts reading fd, which stays the caller's: stop() before closing it.
    bool start(int fd);
    void stop();
    // Discards every waiting datagram.
    void clear();

    // Consumer side.
    bool take(std::string &datagram);
    std::optional<std::size_t> nextSize() const;
    // The consumer got the news; true when datagrams wait.
    bool acknowledge();

    // Datagrams the kernel dropped because neither the queue nor its own buffer had room.
    std::uint64_t dropped() const;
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
    bool hasRoom() const;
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
    bool m_stopping = false;
    std::uint64_t m_droppedBefore = 0; // by sockets read earlier
    std::uint64_t m_droppedNow = 0;    // by the socket being read
    std::uint64_t m_droppedHere = 0;   // when no memory could be had for the queue

    std::thread m_thread;
    int m_wakeFd = -1;
};

} // namespace kestrovin
