#pragma once
// The receiver's preview side: answers each getScreenCap request (50 bytes,
// command 26, on UDP 48689 or 48695) with one picture cut into fragment
// datagrams, sent back to the asker's address and port. Faults can be put
// into chosen answers: lost, repeated or swapped fragments, bad length
// fields, a garbled picture, or no answer at all.
//
// Fragment: a 44-byte header of big-endian 32-bit fields, then the payload.
//    0 type (1)    16 totalSize   20 index   24 count (index of the last)
//   36 payloadLength             40 tag (the answer's number)
//   4, 8, 12, 28, 32: zero
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QImage;
class QNetworkDatagram;
class QUdpSocket;

class ScreenCapResponder : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kMainPort = 48689;
    static constexpr quint16 kAltPort = 48695;
    static constexpr int kHeaderSize = 44;

    // One fault: `kind` applied to fragment `arg` (its place in the answer,
    // counted from 0) of answer `answer` (counted from 1; 0 = every answer).
    //   lose=i  dup=i  swap=i (sent after the next one)  neglen=i (length
    //   field -1)  biglen=i (length field past the datagram's end)  type=i
    //   (type field 2)  short (a 30-byte datagram first)  corrupt (picture
    //   bytes garbled)  silent (this answer and all later ones not sent)
    struct Fault {
        QString kind;
        int arg = 0;
        int answer = 0;
    };
    // "kind[=arg][@answer],..." as above; false on a malformed list.
    static bool parseFaults(const QString& text, QList<Fault>* out);

    explicit ScreenCapResponder(QObject* parent = nullptr);
    ~ScreenCapResponder() override;

    // Binds its own sockets on both ports (when discovery does not run).
    bool start(const QHostAddress& address);
    // Handles a datagram that arrived on `socket`; false when it is not a
    // getScreenCap request. Lets a discovery responder share its sockets.
    bool handle(QUdpSocket* socket, quint16 port, const QNetworkDatagram& datagram);

    // Answer n sends pictures[(n - 1) % count].
    void setPictures(const QList<QByteArray>& pictures) { pictures_ = pictures; }
    void setFaults(const QList<Fault>& faults) { faults_ = faults; }
    void setFragmentSize(int bytes) { fragmentSize_ = qMax(1, bytes); }
    // Number of the first fragment: 1 (the last then carries the count of
    // fragments) or 0.
    void setFirstIndex(int first) { firstIndex_ = first; }

    int requestCount() const { return requests_; }
    int answerCount() const { return answers_; }

    // The datagrams of one answer, faults applied.
    QList<QByteArray> fragments(const QByteArray& picture, int answer) const;
    static bool isRequest(const QByteArray& datagram);
    // A deterministic test picture (PNG): bands of colour that depend on seed.
    static QByteArray pattern(int width, int height, int seed);
    // The same picture before it is encoded, to compare pixels with.
    static QImage patternImage(int width, int height, int seed);
    // The same picture as a JPEG.
    static QByteArray jpegPattern(int width, int height, int seed);
    // Pictures a hostile receiver sends instead of JPEG or PNG:
    //   svg, gif, bmp, xpm, ppm   a small picture of that format
    //   slow-svg                  about 250 kB of SVG that is slow to render
    //   svg-image:PATH            an SVG whose <image> names the local PATH
    // False for an unknown kind.
    static bool hostilePicture(const QString& kind, QByteArray* out);

signals:
    void requestReceived(quint16 port, QHostAddress from, int number);
    void answered(int number, int pictureIndex, int datagrams);

private:
    bool hasFault(const QString& kind, int answer, int arg = -1) const;

    QUdpSocket* mainSocket = nullptr;
    QUdpSocket* altSocket = nullptr;
    QList<QByteArray> pictures_;
    QList<Fault> faults_;
    int fragmentSize_ = 1400;
    int firstIndex_ = 1;
    int requests_ = 0;
    int answers_ = 0;
};
