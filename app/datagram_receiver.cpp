/*
 * Runs a reader thread that pulls datagrams off a bound socket with recvmmsg, in batches no larger
 * than the queue's free room. It drops those from senders not allowed, counting them by source,
 * and packs the rest as length-prefixed records into mmap'd blocks. The consumer drains them in
 * order with take(), which frees emptied blocks but keeps one as a spare. One mutex guards the
 * queue, the counters and the sender list. The condition variable m_room wakes the reader when
 * room frees up or on stop, and an eventfd wakes its poll. The notify callback fires once until
 * acknowledge() clears the flag.
 */
#include "app/datagram_receiver.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrovin {
namespace {

constexpr std::size_t kBatch = 32;           // datagrams taken from the kernel per call
constexpr std::size_t kMaxDatagram = 65536;  // above the largest UDP payload over IPv4
constexpr std::size_t kBlockBytes = 1 << 20; // holds about 4,000 audio frames
constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);
// How long the thread waits after an unexpected error of the socket before it reads again: a
// passing error (no memory for a moment, say) must not end the link, and a lasting one must
// not keep a core busy.
constexpr int kErrorPauseMs = 100;

// A record's length in a block: the length field, then the bytes, padded to keep the next
// length field aligned.
constexpr std::size_t recordBytes(std::size_t size)
{
    // Example: size 5 gives 4 + ((5+3) & ~3) = 4 + 8 = 12, and size 0 gives 4. The largest, 65536,
    // gives 65540, so any record fits in an empty block.
    return kLengthBytes + ((size + kLengthBytes - 1) & ~(kLengthBytes - 1));
}

std::uint32_t lengthAt(const char *at)
{
    std::uint32_t length = 0;
    // The field is copied rather than read through a cast pointer, so no type-punning of the char
    // buffer is needed.
    std::memcpy(&length, at, sizeof length);
    return length;
}

} // namespace

// The total and the latest source are always updated. A new address gets its own count only while
// fewer than kTrackedSources are known, and later new ones only raise untracked. Non-IPv4 sources
// arrive here as address 0, port 0.
void ForeignSenders::add(std::uint32_t address, std::uint16_t port)
{
    ++total;
    lastAddress = address;
    lastPort = port;
    if (const auto known = bySource.find(address); known != bySource.end())
        ++known->second;
    else if (bySource.size() < kTrackedSources)
        bySource.emplace(address, 1);
    else
        ++untracked;
}

DatagramReceiver::DatagramReceiver(Limits limits, std::function<void()> notify)
    : m_limits(limits), m_notify(std::move(notify))
{
}

DatagramReceiver::~DatagramReceiver()
{
    // The thread is joined before the blocks go. releaseAll can move a block into m_spare, so the
    // spare is unmapped last.
    stop();
    releaseAll();
    if (m_spare.data)
        munmap(m_spare.data, kBlockBytes);
}

bool DatagramReceiver::start(int fd)
{
    // A second start replaces the running thread rather than adding one.
    stop();
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        return false;
    // The kernel then reports with each datagram how many it has dropped on this socket.
    const int on = 1;
    // The result is ignored: without the option no drop counts arrive, and m_droppedNow stays 0.
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = false;
        // The kernel's count is cumulative per socket, so the previous socket's final count is
        // folded in before the new one starts from zero.
        m_droppedBefore += m_droppedNow;
        m_droppedNow = 0;
    }
    try {
        // The thread gets fd and wakeFd by value, so setting m_wakeFd after this does not race
        // with it.
        m_thread = std::thread([this, fd, wakeFd] { run(fd, wakeFd); });
    } catch (const std::system_error &) {
        close(wakeFd);
        return false;
    }
    m_wakeFd = wakeFd;
    return true;
}

void DatagramReceiver::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // The thread may be blocked either on m_room or in poll: the flag plus notify_all covers
        // the first, and the eventfd write covers the second.
        m_stopping = true;
    }
    m_room.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    close(m_wakeFd);
    m_wakeFd = -1;
}

void DatagramReceiver::clear()
{
    const std::lock_guard lock(m_mutex);
    // m_count is added before releaseAll zeroes it. Resetting m_notified means the next datagram
    // triggers notify again.
    m_discarded += m_count;
    releaseAll();
    // A notification still on its way finds nothing; the next datagram brings a new one.
    m_notified = false;
    m_room.notify_all();
}

void DatagramReceiver::setAllowedSenders(std::vector<std::uint32_t> addresses)
{
    const std::lock_guard lock(m_mutex);
    m_allowedSenders = std::move(addresses);
}

void DatagramReceiver::setAcceptAnySender(bool accept)
{
    const std::lock_guard lock(m_mutex);
    m_acceptAnySender = accept;
}

bool DatagramReceiver::isAllowed(std::uint32_t address) const
{
    // Runs with m_mutex held, from run(), and searches the list linearly.
    return m_acceptAnySender || std::find(m_allowedSenders.begin(), m_allowedSenders.end(),
                                          address) != m_allowedSenders.end();
}

bool DatagramReceiver::hasRoom() const
{
    // Only checked before a batch, and room counts datagrams only, so one batch can carry m_bytes
    // up to 32 records past the byte limit.
    return m_count < m_limits.datagrams && m_bytes < m_limits.bytes;
}

DatagramReceiver::Block *DatagramReceiver::newBlock()
{
    // The spare block is reused if there is one; otherwise a fresh mapping is made. On failure
    // nullptr comes back, which append reports as false.
    Block block = m_spare;
    m_spare = Block{};
    if (!block.data) {
        void *mapped =
            mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        block.data = static_cast<char *>(mapped);
    }
    block.readAt = block.writeAt = 0;
    m_blocks.push_back(block);
    // A deque push_back keeps references to existing elements valid, so the pointer to an earlier
    // back block stays good.
    return &m_blocks.back();
}

bool DatagramReceiver::append(const char *data, std::size_t size)
{
    const std::size_t bytes = recordBytes(size);
    Block *block = m_blocks.empty() ? nullptr : &m_blocks.back();
    // A record never spans blocks: a tail too short for it is left unused.
    if (!block || kBlockBytes - block->writeAt < bytes)
        block = newBlock();
    if (!block)
        return false;
    // size never exceeds kMaxDatagram, so it fits the 32-bit field.
    const auto length = static_cast<std::uint32_t>(size);
    std::memcpy(block->data + block->writeAt, &length, sizeof length);
    std::memcpy(block->data + block->writeAt + kLengthBytes, data, size);
    block->writeAt += bytes;
    ++m_count;
    m_bytes += bytes;
    return true;
}

void DatagramReceiver::releaseFront()
{
    // One block is kept for the next burst; the rest go back to the system.
    Block block = m_blocks.front();
    m_blocks.pop_front();
    if (!m_spare.data) {
        m_spare = block;
        // Anonymous private pages read back as zeros when touched again.
        madvise(m_spare.data, kBlockBytes, MADV_DONTNEED); // kept as address space only
    } else {
        munmap(block.data, kBlockBytes);
    }
}

void DatagramReceiver::releaseAll()
{
    while (!m_blocks.empty())
        releaseFront();
    m_count = 0;
    m_bytes = 0;
}

void DatagramReceiver::notifyLocked(std::unique_lock<std::mutex> &lock)
{
    // Nothing to announce, or already announced and not yet acknowledged.
    if (m_notified || (m_count == 0 && !m_foreignNews))
        return;
    m_notified = true;
    // The lock is released before the callback so that it may call back into the receiver. Callers
    // must not rely on holding the lock afterwards.
    lock.unlock();
    m_notify();
}

void DatagramReceiver::run(int fd, int wakeFd)
{
    // Untouched pages of the buffer cost no memory: small datagrams use the first page only.
    const std::unique_ptr<char[]> buffer(new char[kBatch * kMaxDatagram]);
    // Room for one control message carrying the 32-bit drop counter of SO_RXQ_OVFL.
    constexpr std::size_t kControlBytes = CMSG_SPACE(sizeof(std::uint32_t));
    std::array<std::array<char, kControlBytes>, kBatch> control{};
    std::array<iovec, kBatch> iov{};
    std::array<sockaddr_in, kBatch> sources{};
    std::array<mmsghdr, kBatch> messages{};

    for (;;) {
        std::size_t room = 0;
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return m_stopping || hasRoom(); });
            if (m_stopping)
                return;
            // hasRoom guarantees m_count < datagrams, so room is at least 1. Example: a limit of
            // 100 with 90 waiting gives min(32, 10) = 10.
            room = std::min(kBatch, m_limits.datagrams - m_count);
        }

        std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wakeFd, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno != EINTR && !pauseAfterError(wakeFd))
                return;
            continue;
        }
        // The eventfd is readable only after stop() wrote to it.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;

        for (std::size_t i = 0; i < room; ++i) {
            iov[i] = iovec{buffer.get() + i * kMaxDatagram, kMaxDatagram};
            // The kernel overwrites the name and control lengths, so every slot is reset for each
            // call.
            messages[i] = mmsghdr{};
            messages[i].msg_hdr.msg_name = &sources[i];
            messages[i].msg_hdr.msg_namelen = sizeof sources[i];
            messages[i].msg_hdr.msg_iov = &iov[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = control[i].data();
            messages[i].msg_hdr.msg_controllen = kControlBytes;
        }
        const int count =
            recvmmsg(fd, messages.data(), static_cast<unsigned>(room), MSG_DONTWAIT, nullptr);
        if (count < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED)
                continue;
            if (!pauseAfterError(wakeFd))
                return;
            continue;
        }

        std::uint32_t kernelDropped = 0;
        bool reported = false;
        std::unique_lock lock(m_mutex);
        for (int i = 0; i < count; ++i) {
            msghdr &header = messages[i].msg_hdr;
            for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                    // The last report in the batch wins; the count is cumulative, so the max below
                    // keeps it monotonic.
                    std::memcpy(&kernelDropped, CMSG_DATA(c), sizeof kernelDropped);
                    reported = true;
                }
            }
            const sockaddr_in &source = sources[static_cast<std::size_t>(i)];
            // A short address or another family (such as IPv6) counts as foreign, with address 0.
            const bool fromIpv4 =
                header.msg_namelen >= sizeof source && source.sin_family == AF_INET;
            const std::uint32_t address = fromIpv4 ? ntohl(source.sin_addr.s_addr) : 0;
            if (!fromIpv4 || !isAllowed(address)) {
                m_foreign.add(address, fromIpv4 ? ntohs(source.sin_port) : 0);
                m_foreignNews = true;
                continue;
            }
            // msg_len is clamped to the slot's size, so the copy never reads past this datagram's
            // slice.
            const std::size_t size = std::min<std::size_t>(messages[i].msg_len, kMaxDatagram);
            if (!append(buffer.get() + static_cast<std::size_t>(i) * kMaxDatagram, size))
                ++m_droppedHere;
        }
        if (reported)
            m_droppedNow = std::max<std::uint64_t>(m_droppedNow, kernelDropped);
        m_highWater = std::max(m_highWater, m_count);
        notifyLocked(lock);
    }
}

bool DatagramReceiver::pauseAfterError(int wakeFd)
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_receiveErrors;
    }
    pollfd wake{wakeFd, POLLIN, 0};
    // Returns false only when the wake event arrived during the pause. A timeout, or a failed
    // poll, lets reading go on.
    return poll(&wake, 1, kErrorPauseMs) == 0 || (wake.revents & POLLIN) == 0;
}

bool DatagramReceiver::take(std::string &datagram)
{
    std::unique_lock lock(m_mutex);
    if (m_count == 0)
        return false;
    // Records are taken in order and emptied blocks are released, so with m_count > 0 the front
    // block's readAt points at a record.
    Block &block = m_blocks.front();
    const char *record = block.data + block.readAt;
    const std::uint32_t size = lengthAt(record);
    datagram.assign(record + kLengthBytes, size);
    block.readAt += recordBytes(size);
    m_bytes -= recordBytes(size);
    --m_count;
    if (block.readAt == block.writeAt) {
        if (m_blocks.size() > 1)
            releaseFront();
        else
            block.readAt = block.writeAt = 0; // the last block is written on from its start
    }
    // The reader may be waiting in m_room.wait for the room just freed.
    m_room.notify_one();
    // More wait: tell the consumer again, so that an event loop it runs before coming back
    // for them (a nested one, inside the handler of this datagram) takes them.
    notifyLocked(lock);
    return true;
}

std::optional<std::size_t> DatagramReceiver::nextSize() const
{
    const std::lock_guard lock(m_mutex);
    if (m_count == 0)
        return std::nullopt;
    const Block &block = m_blocks.front();
    // The size the next take() would return, without removing it.
    return lengthAt(block.data + block.readAt);
}

bool DatagramReceiver::acknowledge()
{
    const std::lock_guard lock(m_mutex);
    // Both flags are cleared, so the next batch or foreign drop calls notify again. Datagrams
    // already waiting bring no new call until then, so a true result means the consumer should
    // keep taking.
    m_notified = false;
    m_foreignNews = false;
    return m_count != 0;
}

std::uint64_t DatagramReceiver::dropped() const
{
    const std::lock_guard lock(m_mutex);
    // Drops from the kernel, from failed mappings and from clear(), added into one figure.
    return m_droppedBefore + m_droppedNow + m_droppedHere + m_discarded;
}

ForeignSenders DatagramReceiver::foreignSenders() const
{
    const std::lock_guard lock(m_mutex);
    return m_foreign;
}

std::uint64_t DatagramReceiver::receiveErrors() const
{
    const std::lock_guard lock(m_mutex);
    return m_receiveErrors;
}

std::size_t DatagramReceiver::highWater() const
{
    const std::lock_guard lock(m_mutex);
    return m_highWater;
}

} // namespace kestrovin
