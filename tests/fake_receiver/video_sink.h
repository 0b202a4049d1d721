#pragma once
// The receiver's video port as a test sees it: accepts the sender's
// connection, checks every packet against the framing rules and decodes the
// stream with libavcodec, the way a receiver box would show it.
//
// Rules checked (each breach is added to problems()):
//   - header: known type, reserved bytes zero, a sane length, timestamps
//     never going back on one connection;
//   - a parameter-set packet first on every connection, holding SPS and PPS;
//   - every frame an Annex-B access unit that decodes without error;
//   - the frame after parameter sets is a key frame. An encoder restarted
//     without announcing its new parameter sets shows up as a frame that
//     does not decode. (Key frames alone are no sign of a restart: the
//     encoder makes them at scene cuts.)
#include "capture/videopacket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVector>

class QTcpServer;
class QTcpSocket;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class VideoSink : public QObject {
    Q_OBJECT
public:
    struct Packet {
        uint16_t type;
        uint32_t length;
        uint64_t timestamp;
        bool keyFrame;       // a frame holding an IDR slice
        QSize decodedSize;   // frames: the picture that came out, else empty
        int connection;      // 1 for the first connection, 2 for the next...
    };

    explicit VideoSink(QObject* parent = nullptr);
    ~VideoSink() override;

    bool listen(const QHostAddress& address, quint16 port = PORT_VIDEO);
    // After a failed listen: the address, the port and the reason.
    QString errorString() const { return listenFailure; }
    // A receiver that accepts the connection and then reads nothing.
    void setStalled(bool on) { stalled = on; }
    // The receiver leaves: closes the current connection.
    void closeConnection();

    int connections() const { return connectionCount; }
    bool isConnected() const;
    const QVector<Packet>& packets() const { return received; }
    int count(uint16_t type) const;
    int decodedFrames() const { return decoded; }
    QStringList problems() const { return issues; }
    // The last decoded picture as RGB32; null before the first.
    QImage lastFrame() const;

    // Peak signal-to-noise ratio of a picture against the expected one over
    // area (whole picture when empty), RGB channels; 100 for identical.
    static double psnr(const QImage& actual, const QImage& expected, const QRect& area = QRect());

signals:
    void packetReceived(int type);

private slots:
    void onNewConnection();
    void onReadyRead();

private:
    bool stalled = false;
    void handlePacket(const VideoPacketHeader& h, const QByteArray& payload);
    void resetDecoder(const QByteArray& parameterSets);
    QSize decode(const QByteArray& frame);
    void problem(const QString& text);

    QTcpServer* server;
    QString listenFailure;
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    QVector<Packet> received;
    QStringList issues;
    int connectionCount = 0;
    int decoded = 0;
    // Per connection
    bool haveConfig = false;
    bool expectKeyFrame = false;
    uint64_t lastTimestamp = 0;

    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* lastPicture = nullptr;
};
