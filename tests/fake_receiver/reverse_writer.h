#pragma once
// The receiver's reverse-control port (TCP 52020): sends the input of people
// at the receiver as fixed 8-byte messages, scripted with delays.
//
// Message, 8 bytes:
//   [0] type  2 touch, 3 unicode, 4 key, 5 mouse (BE), 6 mouse (LE)
//   [1] action (key: 0 release, else press)
//   [2..3] x      (touch, mouse)       in a 1920 x 1080 space
//   [4..5] y      (touch, mouse)
//   [6..7] wheel  (mouse)
//   [4..7] code   (unicode, key: u32 BE)
#include "fake_receiver/scripted_server.h"

class ReverseWriter : public ScriptedServer {
    Q_OBJECT
public:
    explicit ReverseWriter(QObject* parent = nullptr);
    ~ReverseWriter() override;

    bool listen(const QHostAddress& address, quint16 port = 52020) { return ScriptedServer::listen(address, port); }

    static QByteArray mouseBigEndian(quint8 action, quint16 x, quint16 y, quint16 wheel = 0);
    static QByteArray mouseLittleEndian(quint8 action, quint16 x, quint16 y, quint16 wheel = 0);
    static QByteArray key(bool press, quint32 keysym);
    static QByteArray unicode(quint32 code);
    static QByteArray touch(quint8 action, quint16 x, quint16 y);
    // Press and release for each character (UTF-16 units).
    static QByteArray text(const QString& text);
};
