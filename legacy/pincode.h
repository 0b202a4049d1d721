#pragma once
// Turns a receiver's PIN into its address through a PIN web service, then
// probes that address on the text-command port. The service is a setting
// ("pin_service_server" in settings.ini, http://host[:port]); empty means
// no service, and a check then fails at once. Nothing in the running
// program creates one.
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class QTimer;

class PinCode : public QObject {
    Q_OBJECT
public:
    explicit PinCode(QObject* parent = nullptr);
    ~PinCode() override;

    void checkPinCode(const QString& pin);
    QString getIp() const;
    // Reads the service address from the setting again.
    void resetServerUrl();
    QUrl endpoint() const { return serviceEndpoint; }
    static QString getLocalIP();

    // The endpoint for a service setting: "http://host[:port]/auth.php",
    // or empty for an empty or unusable setting.
    static QUrl endpointFor(const QString& server);
    // The receiver address from an answer body; empty when the answer is
    // not usable (not an object, "status" not "OK", no dotted IPv4 address).
    static QString addressFromAnswer(const QByteArray& body);

    static int answerLimitMs;  // 6000
    static int probeLimitMs;   // 4000
    static quint16 probePort;  // 8121

signals:
    void pincode_status(int status);

public slots:
    void doWork();
    void checkFinish(QNetworkReply* reply);
    void AbortPost();

private:
    void releaseProbe();

    QThread* probe = nullptr;
    QString pinCode;
    QString receiverIp;
    QNetworkAccessManager* manager;
    bool pending = false;
    QNetworkReply* current = nullptr;
    QTimer* answerTimer;
    QUrl serviceEndpoint;
};

// Address codes: an IPv4 address as a number and as short base-16 or
// base-32 codes (digits "0-9A-V", at least seven, most significant first).
quint64 ipToNumber(const QString& text);
QString numberToBase16(quint32 value);
QString numberToBase32(quint32 value);
qint64 base32ToNumber(const QByteArray& code);
QString numberToIp(qint64 value);
