#pragma once
// Uploads a crash log as an HTTP form to the crash-log server. Runs in the
// separate uploader process (lumivex-crashreport), never in the crashed one.
#include "app/hardinfomanager.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

class CrashInfor : public QObject {
    Q_OBJECT
public:
    // uploadUrl: http://<server>/log.php (see crashsettings.h); an empty URL
    // sends nothing.
    explicit CrashInfor(const QUrl& uploadUrl, const platform::NetInfoSource* source = nullptr);
    ~CrashInfor() override;

    // Starts the upload; does nothing while an earlier one is in flight.
    void sendCrashMessage(const QString& code, const QString& message);
    // Processes events until the upload has finished or limitMs passed.
    // True when it finished.
    bool waitForUpload(int limitMs);

    // The form: tv_mac_address, tv_ip_address, tv_device_name,
    // tv_check_table, log_code, log_message, in that order, each value
    // percent-encoded (a "+" must not read as a space).
    static QByteArray formBody(const QString& mac, const QString& ip, const QString& host, const QString& code,
                               const QString& message);

private slots:
    void sendCrashMessage_Finish(QNetworkReply* reply);

private:
    QUrl m_uploadUrl;
    QPointer<QNetworkReply> m_reply;
    QNetworkAccessManager* m_manager = nullptr;
    HardInfoManager m_info;
};
