#pragma once
// The crash-log server. Key "crash_log_server" in the media settings file
// (<data>/Trelvo.ini, the file of the sound and aspect-ratio settings),
// value "host" or "host:port" (an "http://" in front is accepted). Empty,
// the default, means crash logs are never uploaded: there is no built-in
// server. Uploads are plain HTTP POSTs to "/log.php" on that server.
#include <QString>
#include <QUrl>

QString crashSettingsPath();
QString readCrashLogServer(const QString& iniPath = crashSettingsPath());
// http://host[:port]/log.php, or an empty URL when the value is empty or
// names anything but a plain HTTP host.
QUrl crashUploadUrl(const QString& server);
