/*
 * Turns the configured server text into the upload address: readCrashLogServer fetches it trimmed,
 * then crashUploadUrl checks and rebuilds it.
 */
#include "app/crashsettings.h"

#include "app/settings.h"

#include <QSettings>

QString crashSettingsPath()
{
    return mediaSettingsPath();
}

QString readCrashLogServer(const QString& iniPath)
{
    QSettings settings(iniPath, QSettings::IniFormat);
    return settings.value(QStringLiteral("crash_log_server"), QString()).toString().trimmed();
}

QUrl crashUploadUrl(const QString& server)
{
    if (server.isEmpty())
        return QUrl();
    // Without a scheme in front, "host:8080" could be parsed with "host" as the scheme.
    const QString text = server.contains(QLatin1String("://")) ? server : QStringLiteral("http://") + server;
    const QUrl given(text, QUrl::StrictMode);
    if (!given.isValid() || given.scheme() != QLatin1String("http") || given.host().isEmpty() ||
        !given.userInfo().isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(given.host());
    url.setPort(given.port());
    url.setPath(QStringLiteral("/log.php"));
    return url;
}
