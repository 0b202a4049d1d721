/*
 * Sends a short text to the desktop's notification service with an asynchronous D-Bus call and
 * falls back to a tray message when there is no bus or the call fails. The id returned by one
 * notice goes into the next call, which is how a notice replaces its predecessor. For a text that
 * isn't empty, the outcome is reported through delivered.
 */
#include "ui/windows/desktopnotifier.h"

#include "app/QsLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::notify(const QString& text)
{
    if (text.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        showInTray(text);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                      QLatin1String(kService), QStringLiteral("Notify"));
    // The types must match the service's signature, so lastId goes as an unsigned integer; 0 asks
    // for a new notice.
    call << QCoreApplication::applicationName() << lastId << QString() << QCoreApplication::applicationName()
         << text << QStringList() << QVariantMap() << int(kShowMs);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    // Passing this as context drops the callback if the notifier is destroyed first. The watcher
    // is released with deleteLater because its own signal is still running.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, text] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            // No service on this desktop, or it failed: the tray instead.
            QLOG_DEBUG() << "notice: no notification service:" << reply.error().name();
            showInTray(text);
            return;
        }
        lastId = reply.value();
        emit delivered(QStringLiteral("notification service"));
    });
}

void DesktopNotifier::showInTray(const QString& text)
{
    if (tray && tray->isVisible() && QSystemTrayIcon::supportsMessages()) {
        tray->showMessage(QCoreApplication::applicationName(), text, QSystemTrayIcon::Information, kShowMs);
        emit delivered(QStringLiteral("tray"));
        return;
    }
    emit delivered(QStringLiteral("nowhere"));
}
