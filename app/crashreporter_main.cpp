// lumivex-crashreport: started by the crash handler with the crash log on
// standard input. Uploads it when a crash-log server is set, waiting at
// most 2000 ms for the server, then ends.
#include "app/crashinfor.h"
#include "app/crashsettings.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    const QStringList args = QCoreApplication::arguments();
    const int s = args.indexOf(QStringLiteral("--settings"));
    const int c = args.indexOf(QStringLiteral("--code"));
    const QString settings = s > 0 ? args.value(s + 1) : crashSettingsPath();
    const QString code = c > 0 ? args.value(c + 1) : QStringLiteral("101");

    const QUrl url = crashUploadUrl(readCrashLogServer(settings));
    if (url.isEmpty())
        return 0;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    const QString message = QString::fromUtf8(in.readAll());

    CrashInfor report(url);
    report.sendCrashMessage(code, message);
    report.waitForUpload(2000);
    return 0;
}
