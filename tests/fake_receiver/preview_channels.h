#pragma once
// Wiring of the receiver's preview channels into the fake-receiver program:
// the getScreenCap responder (UDP 48689/48695, sharing discovery's sockets
// when discovery runs) and the screenshot service (HTTP 8000).
#include <QCommandLineOption>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <functional>

class QCommandLineParser;
class QObject;
class DiscoveryResponder;

QList<QCommandLineOption> previewOptions();

// Starts what the options and the channel list ask for. False (after a line
// through `say`) when an option is bad or a port is busy.
bool startPreviewChannels(QObject* owner, const QCommandLineParser& parser, const QStringList& channels,
                          const QHostAddress& where, DiscoveryResponder* discovery,
                          const std::function<void(const QString&)>& say);
