#pragma once
// Application object that lets only one copy of the program run. A later
// start wakes the running copy over a local socket and exits with code 0.
#include <QApplication>
#include <QByteArray>

class SingleApplicationPrivate;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    enum Mode { User = 1, System = 0, SecondaryNotification = 4 };

    SingleApplication(int& argc, char* argv[], bool allowSecondary = false, int options = User,
                      int timeout = 100);
    ~SingleApplication() override;

    bool isPrimaryInstance() const;
    bool isSecondaryInstance() const;
    quint32 instanceId() const;
    bool sendToPrimary(const QByteArray& message, int timeout = 100);

    // Name of the shared block and of the local server (same for every copy).
    static QString blockServerName();
    // The connect message a refused start sends; exposed for tests.
    static QByteArray connectMessage(char kind, quint32 instance);
    // The checksum as the base-256 digit text that follows a connect message.
    static QByteArray checksumText(quint16 checksum);

signals:
    void instanceStarted();
    void receivedMessage(uint instanceId, QByteArray message);

private:
    SingleApplicationPrivate* d;
    friend class SingleApplicationPrivate;
};
