#include "app/datagram_receiver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace kestrovin;

namespace {

bool waitFor(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A bound loopback socket for the receiver and a sender aimed at it.
struct LoopbackPair
{
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};

    explicit LoopbackPair(int receiveBufferBytes = 0)
    {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (receiveBufferBytes > 0)
            setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes,
                       sizeof receiveBufferBytes);
        bind(receiver, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(receiver, reinterpret_cast<sockaddr *>(&address), &length);
    }
    ~LoopbackPair()
    {
        close(receiver);
        close(sender);
    }
    void send(std::uint32_t sequence, std::size_t size = 100) const
    {
        std::string datagram(size, 'x');
        std::memcpy(datagram.data(), &sequence, sizeof sequence);
        sendto(sender, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
};

std::uint32_t sequenceOf(const std::string &datagram)
{
    std::uint32_t sequence = 0;
    std::memcpy(&sequence, datagram.data(), sizeof sequence);
    return sequence;
}

TEST(DatagramReceiver, TellsTheConsumerOnceUntilItAcknowledgesAndAgainWhileMoreWait)
{
    LoopbackPair pair;
    std::atomic<int> notified{0};
    DatagramReceiver receiver({64, 1 << 20}, [&] { ++notified; });
    receiver.setAllowedSenders({INADDR_LOOPBACK});
    ASSERT_TRUE(receiver.start(pair.receiver));
    for (std::uint32_t i = 0; i < 3; ++i)
        pair.send(i);
    ASSERT_TRUE(waitFor([&] { return receiver.highWater() == 3; }));
    EXPECT_EQ(notified, 1);

    std::string datagram;
    ASSERT_TRUE(receiver.acknowledge());
    ASSERT_TRUE(receiver.take(datagram));
    EXPECT_EQ(sequenceOf(datagram), 0u);
    // Two still wait: a consumer that runs its event loop before coming back hears of them.
    EXPECT_EQ(notified, 2);
    ASSERT_TRUE(receiver.take(datagram));
    EXPECT_EQ(notified, 2); // not told twice
    EXPECT_TRUE(receiver.acknowledge());
    ASSERT_TRUE(receiver.take(datagram));
    EXPECT_EQ(sequenceOf(datagram), 2u);
    EXPECT_FALSE(receiver.take(datagram));
    EXPECT_FALSE(receiver.acknowledge());
    EXPECT_EQ(receiver.dropped(), 0u);
}

TEST(DatagramReceiver, CountsWhatIsLostWhenTheConsumerFallsBehind)
{
    // A queue of 4 and the smallest kernel buffer: most of 300 datagrams cannot be kept.
    constexpr std::uint32_t kSent = 300;
    LoopbackPair pair(1);
    DatagramReceiver receiver({4, 1 << 20}, [] {});
    receiver.setAllowedSenders({INADDR_LOOPBACK});
    ASSERT_TRUE(receiver.start(pair.receiver));
    for (std::uint32_t i = 0; i < kSent; ++i)
        pair.send(i);

    // The kernel reports its drops with the next datagram it delivers: a last one follows once
    // there is room for it again.
    std::uint32_t taken = 0;
    std::uint32_t last = 0;
    bool inOrder = true;
    bool sentLast = false;
    std::string datagram;
    ASSERT_TRUE(waitFor([&] {
        while (receiver.take(datagram)) {
            const std::uint32_t sequence = sequenceOf(datagram);
            inOrder = inOrder && (taken == 0 || sequence > last);
            last = sequence;
            ++taken;
        }
        int waitingInKernel = 0;
        ioctl(pair.receiver, FIONREAD, &waitingInKernel);
        if (!sentLast && !receiver.nextSize() && waitingInKernel == 0) {
            pair.send(kSent);
            sentLast = true;
        }
        return last == kSent;
    }));
    EXPECT_TRUE(inOrder);
    EXPECT_LT(taken, kSent);
    EXPECT_EQ(taken + receiver.dropped(), kSent + 1);
}

TEST(DatagramReceiver, ReadsOnAfterASocketErrorAndCountsWhatCloseDiscards)
{
    // The descriptor it reads fails at first (here: a pipe, which recvmmsg refuses), then
    // becomes a working socket: the thread waits the error out and goes on reading, rather
    // than ending and leaving the link dead.
    LoopbackPair pair;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    DatagramReceiver receiver({64, 1 << 20}, [] {});
    receiver.setAcceptAnySender(true);
    ASSERT_TRUE(receiver.start(pipeEnds[0]));
    ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
    ASSERT_TRUE(waitFor([&] { return receiver.receiveErrors() > 0; }));
    ASSERT_EQ(dup2(pair.receiver, pipeEnds[0]), pipeEnds[0]);
    for (std::uint32_t i = 0; i < 3; ++i)
        pair.send(i);
    ASSERT_TRUE(waitFor([&] { return receiver.highWater() == 3; }));

    // Closing the socket discards what waits unread: lost like any other drop.
    receiver.stop();
    receiver.clear();
    EXPECT_FALSE(receiver.nextSize());
    EXPECT_EQ(receiver.dropped(), 3u);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST(DatagramReceiver, HandsOutEachDatagramWholeAcrossTheQueuesBlocks)
{
    // Sizes around the 4-byte packing and up to the largest IPv4 payload, about 3 MiB in all,
    // so that the queue fills several of its blocks before anything is taken.
    const std::size_t sizes[] = {0, 1, 3, 4, 5, 260, 577, 65507};
    std::vector<std::string> sent;
    for (int round = 0; round < 40; ++round) {
        for (const std::size_t size : sizes) {
            std::string datagram(size, '\0');
            for (std::size_t i = 0; i < size; ++i)
                datagram[i] = static_cast<char>((i * 7 + sent.size()) & 0xFF);
            sent.push_back(datagram);
        }
    }
    LoopbackPair pair(8 << 20);
    DatagramReceiver receiver({1 << 20, 64 << 20}, [] {});
    receiver.setAllowedSenders({INADDR_LOOPBACK});
    ASSERT_TRUE(receiver.start(pair.receiver));
    for (const std::string &datagram : sent)
        sendto(pair.sender, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr *>(&pair.address), sizeof pair.address);
    ASSERT_TRUE(waitFor([&] { return receiver.highWater() == sent.size(); }));

    std::string datagram;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(receiver.nextSize(), sent[i].size()) << "datagram " << i;
        ASSERT_TRUE(receiver.take(datagram));
        ASSERT_EQ(datagram, sent[i]) << "datagram " << i;
    }
    EXPECT_FALSE(receiver.nextSize());
    EXPECT_EQ(receiver.dropped(), 0u);
}

} // namespace
