#include "ui/windows/desktop_screenshot.h"

#include "app/QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

namespace {
const char* const kSuccessStyle =
    "border:0px groove gray;color: rgb(255, 255, 255);background-color: #019CDE;border-color: "
    "#019CDE;border-radius:18px;";
const char* const kFailureStyle =
    "border:0px groove gray;color: rgb(255, 255, 255);background-color: #dc4b29;border-color: "
    "#dc4b29;border-radius:18px;";
const char* const kButtonStyle =
    "QPushButton{background-color:transparent;border-image: "
    "url(:/res/ic_desktopMirror_screenshot.png);}QPushButton:hover{background-color: rgba(78,78,78,0.5);}";

QString previewText(const char* text)
{
    return QCoreApplication::translate("desktop_preview", text);
}

// The permissions a file created by the user's programs gets: the temporary
// file starts private, the saved picture should not.
QFile::Permissions savedPermissions()
{
    uint mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = m;
            }
        }
    }
    QFile::Permissions p;
    if (!(mask & 0400)) p |= QFile::ReadOwner | QFile::ReadUser;
    if (!(mask & 0200)) p |= QFile::WriteOwner | QFile::WriteUser;
    if (!(mask & 0040)) p |= QFile::ReadGroup;
    if (!(mask & 0020)) p |= QFile::WriteGroup;
    if (!(mask & 0004)) p |= QFile::ReadOther;
    if (!(mask & 0002)) p |= QFile::WriteOther;
    return p;
}
}  // namespace

desktop_screenshot::desktop_screenshot(QWidget* preview) : QObject(preview), preview(preview)
{
    const QSize size = preview->size();

    btnWindow = new QWidget(preview, Qt::Tool | Qt::FramelessWindowHint);
    btnWindow->setAttribute(Qt::WA_TranslucentBackground);
    btnWindow->resize(32, 32);
    btnWindow->move(preview->mapToGlobal(QPoint(size.width() - 32, size.height() - 32)));

    btn = new QPushButton(btnWindow);
    btn->setObjectName(QStringLiteral("screenShotButton"));
    btn->resize(32, 32);
    btn->setStyleSheet(QString::fromLatin1(kButtonStyle));
    const QString tip = previewText("str_screenShot_toolTip").replace(QLatin1String("%1"), picturesFolder());
    QLOG_DEBUG() << "tooltipStr = " << tip;
    btn->setToolTip(tip);
    connect(btn, &QPushButton::clicked, this, &desktop_screenshot::screenShotClickSlot);

    // Placed once, under the bottom centre of the preview's normal geometry.
    toast = new QWidget(preview, Qt::Tool | Qt::FramelessWindowHint);
    toast->setAttribute(Qt::WA_TranslucentBackground);
    toast->resize(300, 40);
    toast->move(preview->mapToGlobal(QPoint(size.width() / 2 - 150, size.height() - 50)));

    toastText = new QLabel(toast);
    toastText->setObjectName(QStringLiteral("screenShotToast"));
    toastText->resize(300, 40);
    toastText->setStyleSheet(QString::fromLatin1(kSuccessStyle));
    toastText->setAlignment(Qt::AlignCenter);
    toastText->setTextFormat(Qt::PlainText);

    toastTimer = new QTimer(this);
    toastTimer->setSingleShot(true);
    connect(toastTimer, &QTimer::timeout, this, &desktop_screenshot::hideToast);

    transferTimer = new QTimer(this);
    transferTimer->setSingleShot(true);
    transferTimer->setTimerType(Qt::PreciseTimer);
    connect(transferTimer, &QTimer::timeout, this, &desktop_screenshot::transferTimedOut);

    manager = new QNetworkAccessManager(this);
    // The receiver is on the local network: its picture never goes through
    // a proxy named in the environment.
    manager->setProxy(QNetworkProxy::NoProxy);
}

desktop_screenshot::~desktop_screenshot()
{
    abandonCurrent();
}

QUrl desktop_screenshot::screenShotUrl(const QString& ip)
{
    // Only a dotted IPv4 address: nothing from the network may add a user,
    // a path or a host name to the request.
    QHostAddress address;
    if (!address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol ||
        address.toString() != ip)
        return QUrl();
    return QUrl(QStringLiteral("http://%1:%2/remote/screencapture").arg(address.toString()).arg(kPort));
}

QString desktop_screenshot::fileNameFor(const QDateTime& when)
{
    return QStringLiteral("LumivexServer_ScreenShot_") + when.toString(QStringLiteral("yyyyMMddhhmmss")) +
           QStringLiteral(".png");
}

QString desktop_screenshot::picturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void desktop_screenshot::showButton()
{
    btnWindow->show();
    placeButton();
}

void desktop_screenshot::hideButton()
{
    btnWindow->hide();
}

bool desktop_screenshot::isButtonVisible() const
{
    return btnWindow->isVisible();
}

void desktop_screenshot::placeButton()
{
    if (!btnWindow->isVisible())
        return;
    btnWindow->move(preview->mapToGlobal(QPoint(preview->width() - 32, preview->height() - 32)));
}

void desktop_screenshot::upScreenShotWidgetSlot()
{
    // Back above the annotation overlay, which a stroke or a clear raised.
    // A raise only: mapping or activating a transient again makes the window
    // manager bring back a preview the user has just minimised (Qt activates
    // once the map is confirmed, which can come after the minimise).
    if (!btnWindow->isVisible() || preview->isMinimized())
        return;
    btnWindow->raise();
}

void desktop_screenshot::hideToast()
{
    if (toast->isVisible())
        toast->hide();
}

void desktop_screenshot::showToast(bool success)
{
    toastText->setStyleSheet(QString::fromLatin1(success ? kSuccessStyle : kFailureStyle));
    toastText->setText(previewText(success ? "str_save_succeed" : "str_save_failed"));
    toast->show();
    toast->raise();
    toastTimer->start(kToastMs);
}

void desktop_screenshot::endShot(bool saved, const QString& path)
{
    showToast(saved);
    emit screenShotFinished(saved, path);
}

// Drops the running shot without a word: its reply is no longer acted on
// and its partial file goes.
void desktop_screenshot::abandonCurrent()
{
    transferTimer->stop();
    if (QNetworkReply* reply = currentReply.data()) {
        currentReply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    delete part;  // removes the temporary file
    part = nullptr;
    filePath.clear();
}

void desktop_screenshot::screenShotClickSlot()
{
    if (currentReply) {
        QLOG_DEBUG() << "screen shot: a new click replaces the running one";
        abandonCurrent();
    }

    const QUrl url = screenShotUrl(address);
    if (!url.isValid()) {
        QLOG_DEBUG() << "screen shot: no receiver address to ask" << address;
        endShot(false, QString());
        return;
    }
    const QString folder = picturesFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        QLOG_DEBUG() << "screen shot: cannot create the pictures folder" << folder;
        endShot(false, QString());
        return;
    }
    // The body goes into a temporary file beside the target; only a whole,
    // good picture is renamed into place, never over an existing file.
    part = new QTemporaryFile(folder + QStringLiteral("/.LumivexServer_ScreenShot_XXXXXX.part"));
    if (!part->open()) {
        QLOG_DEBUG() << "do process read read error:file open file" << part->errorString();
        delete part;
        part = nullptr;
        endShot(false, QString());
        return;
    }

    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    if (!reply) {
        QLOG_DEBUG() << "screen shot click slot error:reply fail!";
        delete part;
        part = nullptr;
        return;
    }
    currentReply = reply;
    received = 0;
    failed = false;
    connect(reply, &QNetworkReply::readyRead, this, &desktop_screenshot::doProcessReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &desktop_screenshot::logError);
    connect(reply, &QNetworkReply::finished, this, &desktop_screenshot::doProceesFinished);
    filePath = folder + QLatin1Char('/') + fileNameFor(QDateTime::currentDateTime());
    transferTimer->start(maxMs_);
}

void desktop_screenshot::doProcessReadyRead()
{
    QLOG_DEBUG() << "------enter do process ready read-------";
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        reply = currentReply.data();
    if (!reply || reply != currentReply)
        return;  // a reply that is no longer the current one
    if (filePath.isEmpty() || !part) {
        QLOG_DEBUG() << "do process ready read error:path is error!";
        return;
    }
    // Everything is read, also what is not kept, so that nothing piles up
    // inside the reply; all of it counts against the size limit.
    const QByteArray bytes = reply->readAll();
    received += bytes.size();
    if (received > maxBytes_) {
        QLOG_DEBUG() << "screen shot: body larger than" << maxBytes_ << "bytes, stopped";
        failed = true;
        reply->abort();
        return;
    }
    if (failed)
        return;
    // Only a picture is kept: an error page is not written at all.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        QLOG_DEBUG() << "screen shot: the receiver answered status" << status.toInt();
        failed = true;
        return;
    }
    if (part->write(bytes) != bytes.size()) {
        QLOG_DEBUG() << "do process read read error:file open file" << part->errorString();
        failed = true;
        reply->abort();
    }
}

void desktop_screenshot::logError(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        QLOG_DEBUG() << "request be reject by server!";
        break;
    case QNetworkReply::HostNotFoundError:
        QLOG_DEBUG() << "cann't find server!";
        break;
    case QNetworkReply::TimeoutError:
        QLOG_DEBUG() << "connect with server time out!";
        break;
    default:
        break;
    }
}

void desktop_screenshot::transferTimedOut()
{
    if (QNetworkReply* reply = currentReply.data()) {
        QLOG_DEBUG() << "screen shot: no complete picture within" << maxMs_ << "ms, stopped";
        failed = true;
        reply->abort();
    }
}

// Renames the finished temporary file to the shot's name, or to the first
// free name after it ("..._2.png", ...) when a shot of the same second
// exists. Empty when it cannot be placed.
QString desktop_screenshot::commitFile()
{
    if (!part->flush())
        return QString();
    part->close();
    part->setPermissions(savedPermissions());
    const QString base = filePath.left(filePath.size() - 4);  // without ".png"
    for (int n = 1; n <= 100; ++n) {
        const QString name = n == 1 ? filePath : QStringLiteral("%1_%2.png").arg(base).arg(n);
        // QFile::rename never replaces an existing file.
        if (QFile::exists(name))
            continue;
        if (part->rename(name)) {
            part->setAutoRemove(false);
            return name;
        }
    }
    return QString();
}

void desktop_screenshot::doProceesFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        reply = currentReply.data();
    if (!reply)
        return;
    if (reply != currentReply) {
        reply->deleteLater();
        return;
    }
    QLOG_DEBUG() << "http request to get server screen shot ending~~~" << filePath;
    transferTimer->stop();
    if (!failed && reply->bytesAvailable() > 0)
        doProcessReadyRead();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString saved;
    if (!failed && part && !filePath.isEmpty() && reply->error() == QNetworkReply::NoError && status == 200 &&
        received > kMinBytes)
        saved = commitFile();
    if (saved.isEmpty()) {
        QLOG_DEBUG() << "screen shot not saved: status" << status << "bytes" << received << reply->errorString();
    }

    // The reply is released after its own notification has been handled.
    currentReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    delete part;
    part = nullptr;
    filePath.clear();
    endShot(!saved.isEmpty(), saved);
}
