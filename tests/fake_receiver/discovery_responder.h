#pragma once
// The receiver's discovery side: listens on UDP 48689 and 48695, records
// every datagram, and answers a well-formed probe with its name and feature
// word, sent back to the prober's address and port.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <functional>

class QNetworkDatagram;
class QUdpSocket;

class DiscoveryResponder : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kMainPort = 48689;
    static constexpr quint16 kAltPort = 48695;

    explicit DiscoveryResponder(QObject* parent = nullptr);
    ~DiscoveryResponder() override;

    bool start(const QHostAddress& address = QHostAddress::AnyIPv4);

    // Answers: by default built from name and features; a set text replaces
    // the whole answer on that port; answering can be switched off per port.
    void setName(const QString& name) { name_ = name; }
    void setFeatures(const QString& hex) { features_ = hex; }
    void setMainReply(const QByteArray& text) { mainReply_ = text; }
    void setAltReply(const QByteArray& text) { altReply_ = text; }
    void setAnswerMain(bool on) { answerMain_ = on; }
    void setAnswerAlt(bool on) { answerAlt_ = on; }
    // Each main probe is also answered by `count` made-up receivers, each
    // with its own name and address (a flood; see discovery_flood.h).
    void setFlood(int count) { flood_ = count; }

    // Sees every datagram first; returning true means it was handled there
    // (other requests that share the two ports, such as the preview's).
    using Hook = std::function<bool(QUdpSocket*, quint16 port, const QNetworkDatagram&)>;
    void setDatagramHook(Hook h) { hook = std::move(h); }

    QByteArray mainReply() const;
    QByteArray altReply() const;

    // Checks the 50-byte probe layout the receivers expect.
    static bool isProbe(const QByteArray& datagram, const QByteArray& text);

signals:
    void probeReceived(quint16 port, QByteArray datagram, QHostAddress sender);
    void replySent(quint16 port, QByteArray reply, QHostAddress to);
    void floodSent(int count);

private:
    void readPending(QUdpSocket* socket, quint16 port);

    QUdpSocket* mainSocket = nullptr;
    QUdpSocket* altSocket = nullptr;
    QString name_ = QStringLiteral("Fake Receiver");
    QString features_ = QStringLiteral("0");
    QByteArray mainReply_, altReply_;
    bool answerMain_ = true, answerAlt_ = true;
    int flood_ = 0;
    static constexpr int kFloodDelayMs = 150;
    int floodRound_ = 0;
    Hook hook;
};
