#include "capture/videosend.h"

#include "capture/videopacket.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

// Linux 6.15 and later; the C library's headers may predate it.
#ifndef TCP_RTO_MIN_US
#define TCP_RTO_MIN_US 45
#endif

bool configureVideoSocket(int fd, const VideoSocketOptions& o)
{
    bool ok = true;
    const int one = 1;
    ok &= setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
    // On a still screen nothing follows a frame, so a lost last segment is
    // found only by a timer: the tail-loss probe waits two round trips plus
    // the minimum retransmission time (200 ms) when a single segment is out,
    // the retransmission as long. A LAN's round trip is a few milliseconds.
    // Older kernels refuse the minimum; the stream works as before then.
    if (o.retransmitMinUs > 0)
        setsockopt(fd, IPPROTO_TCP, TCP_RTO_MIN_US, &o.retransmitMinUs, sizeof o.retransmitMinUs);
    // Few segments in flight: retransmissions are not backed off
    // exponentially at first.
    setsockopt(fd, IPPROTO_TCP, TCP_THIN_LINEAR_TIMEOUTS, &one, sizeof one);
    if (o.unsentLimit > 0)
        ok &= setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &o.unsentLimit, sizeof o.unsentLimit) == 0;
    if (o.sendBuffer > 0)
        ok &= setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &o.sendBuffer, sizeof o.sendBuffer) == 0;
    return ok;
}

// Writes iov[0..count) completely (iov is consumed).
static VideoSendResult writeAll(int fd, iovec* iov, int count, const std::atomic<int>& stop, VideoSendStats* stats)
{
    while (count > 0) {
        msghdr m {};
        m.msg_iov = iov;
        m.msg_iovlen = static_cast<size_t>(count);
        const ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (stats) {
            ++stats->syscalls;
            int unsent = 0;
            if (::ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && unsent > stats->maxUnsent)
                stats->maxUnsent = unsent;
        }
        if (n > 0) {
            size_t left = static_cast<size_t>(n);
            while (count > 0 && left >= iov->iov_len) {
                left -= iov->iov_len;
                ++iov;
                --count;
            }
            if (count > 0) {
                iov->iov_base = static_cast<char*>(iov->iov_base) + left;
                iov->iov_len -= left;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (stop.load())
                return VideoSendResult::Stopped;
            pollfd p {fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return VideoSendResult::Failed;
        }
    }
    return VideoSendResult::Sent;
}

VideoSendResult sendVideoPacketTo(int fd, const unsigned char* header, int headerBytes, const char* data, int length,
                                  int pieceBytes, bool waitForUnsent, const std::atomic<int>& stop,
                                  VideoSendStats* stats)
{
    if (pieceBytes <= 0) {
        iovec iov[2] = {{const_cast<unsigned char*>(header), static_cast<size_t>(headerBytes)},
                        {const_cast<char*>(data), static_cast<size_t>(length)}};
        return writeAll(fd, iov, length > 0 ? 2 : 1, stop, stats);
    }
    // The header travels with the first piece: written alone, it would
    // leave as a segment of its own.
    VideoSendResult r = VideoSendResult::Sent;
    int offset = 0;
    do {
        if (stop.load())
            return VideoSendResult::Stopped;
        // A piece goes only once the kernel holds less than the unsent limit:
        // a write that the last piece's segment still has room for would
        // otherwise be added to it unchecked.
        while (waitForUnsent) {
            pollfd p {fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) != 0 || stop.load())
                break;
            ::poll(&p, 1, 100);
            if (p.revents)
                break;
        }
        const int n = length - offset < pieceBytes ? length - offset : pieceBytes;
        iovec iov[2] = {{const_cast<unsigned char*>(header), static_cast<size_t>(headerBytes)},
                        {const_cast<char*>(data) + offset, static_cast<size_t>(n)}};
        const bool first = offset == 0;
        r = writeAll(fd, first ? iov : iov + 1, (first ? 1 : 0) + (n > 0 ? 1 : 0), stop, stats);
        offset += n;
    } while (r == VideoSendResult::Sent && offset < length);
    return r;
}

static std::atomic<int> pieceBytesSetting{kVideoSendPieceBytes};

int videoSendPieceBytes()
{
    return pieceBytesSetting.load(std::memory_order_relaxed);
}

void setVideoSendPieceBytes(int bytes)
{
    pieceBytesSetting.store(bytes > 0 ? bytes : 0);
}
