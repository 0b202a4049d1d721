#pragma once
// Writing video packets to the receiver's TCP connection.
//
// The loop must never build a queue: when the network is slower than the
// encoder, the next grab has to wait instead of piling frames up in the
// kernel. A tiny send buffer does that, but it also caps the bytes in
// flight (at most buffer / round trip per second), so a detailed frame
// took 100-200 ms to leave over Wi-Fi. TCP_NOTSENT_LOWAT caps only the
// bytes not yet handed to the network, so the buffer stays at its default.
#include <atomic>
#include <cstdint>

// Bytes at most waiting unsent in the kernel before a write waits.
constexpr int kVideoUnsentLimit = 600;
// Payload written at a time, once less than the limit above waits unsent:
// large enough for full segments (small writes leave as small segments, each
// costing airtime on Wi-Fi), small enough to keep the queue short.
constexpr int kVideoSendPieceBytes = 16384;
// Least retransmission time: well above a LAN's or Wi-Fi's round trip, far
// below the kernel's 200 ms.
constexpr int kVideoRetransmitMinUs = 20000;

struct VideoSocketOptions {
    int unsentLimit = kVideoUnsentLimit; // TCP_NOTSENT_LOWAT; 0 leaves it unset
    int sendBuffer = 0;                  // SO_SNDBUF; 0 leaves the kernel's default
    int retransmitMinUs = kVideoRetransmitMinUs; // TCP_RTO_MIN_US where the kernel has it; 0 leaves it
};

// No delay for small segments, plus the options above. False when the
// kernel refused one (the connection still works, only less well).
bool configureVideoSocket(int fd, const VideoSocketOptions& options = VideoSocketOptions());

enum class VideoSendResult { Sent, Stopped, Failed };

struct VideoSendStats {
    int syscalls = 0;
    int maxUnsent = 0;   // largest SIOCOUTQNSD seen after a write (costs one ioctl per write)
};

// Writes the header and the payload. pieceBytes > 0 hands the payload over
// in pieces of that size; with waitForUnsent each piece goes only once the
// kernel holds less than the unsent limit (a piece that fits the room left
// in the last segment would otherwise be added to it unchecked). 0 offers
// all of it at once and lets the kernel take what the unsent limit allows
// (up to one segment buffer, tens of KB). Waits for the socket in steps of
// 100 ms, looking at stop in between. Never allocates.
VideoSendResult sendVideoPacketTo(int fd, const unsigned char* header, int headerBytes, const char* data, int length,
                                  int pieceBytes, bool waitForUnsent, const std::atomic<int>& stop,
                                  VideoSendStats* stats = nullptr);

// How the capture worker hands payloads over (see sendVideoPacketTo):
// kVideoSendPieceBytes by default, each waited for; the benchmark compares sizes.
int videoSendPieceBytes();
void setVideoSendPieceBytes(int bytes);
