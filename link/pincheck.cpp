/*
 * Turns a PIN into candidate addresses and tries them in order over one command channel. The first
 * address whose reply holds "success" keeps its connection, and the feature query and the greeting
 * go out on it. PinCheckRunner does this on a separate thread and hands the parts of the result to
 * finished().
 */
#include "link/pincheck.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "link/pincode.h"

#include <QThread>

namespace {
// A reply is judged once it holds the word we look for, the peer closes,
// 4000 ms pass, or it pauses this long after its last byte.
constexpr int kReplyPauseMs = 500;
}

QStringList PinCheck::candidates(const QStringList& localAddresses, const QString& pin)
{
    QStringList out;
    for (const QString& local : localAddresses) {
        const QString c = pincode::candidate(local, pin);
        if (c.isEmpty()) {
            QLOG_DEBUG() << "no PIN candidate beside" << local;
            continue;
        }
        QLOG_DEBUG() << "ip::" << c;
        out << c;
    }
    return out;
}

// Later matches overwrite earlier ones: "ok sn=12 sn=34" gives "34". Without a match *out is left
// as it was.
bool PinCheck::featureText(const QString& reply, QString* out)
{
    bool found = false;
    for (const QString& piece : reply.split(QLatin1Char(' '))) {
        if (!piece.contains(QLatin1String("sn=")))
            continue;
        *out = piece.mid(piece.indexOf(QLatin1String("sn")) + 3);
        QLOG_DEBUG() << "sn: " << *out;
        found = true;
    }
    return found;
}

PinCheckResult PinCheck::run(const QStringList& candidates, const QString& pin, quint16 port)
{
    debugTraceText(QStringLiteral("checkPSW"));
    PinCheckResult result;
    // A malformed PIN gives the default failed result before any connection is tried.
    if (!pincode::isValidPin(pin))
        return result;
    CommandChannel channel(port);
    bool accepted = false;
    for (const QString& address : candidates) {
        if (!channel.connectTo(address))
            continue;
        if (!channel.send(CommandChannel::pinCheck(pin))) {
            channel.close();
            continue;
        }
        bool got = false;
        const QString reply = channel.readReply(
            [](const QString& t) { return t.contains(QLatin1String("success")); }, CommandChannel::kTimeoutMs,
            &got, kReplyPauseMs);
        QLOG_DEBUG() << "ret: " << (got ? "true" : "false");
        QLOG_DEBUG() << reply;
        // The reply text alone decides; got is only logged.
        if (reply.contains(QLatin1String("success"))) {
            QLOG_DEBUG() << "ret_content.contains(success)";
            accepted = true;
            result.address = address;
            break;
        }
        // Closed before the next candidate is tried. The break above skips this, so the accepted
        // connection stays open.
        channel.close();
    }
    if (!accepted)
        return result;

    const QString name = CommandChannel::greetingName();
    // A failed feature query does not undo the acceptance; haveFeatures just stays false.
    if (channel.send(CommandChannel::featureQuery(pin))) {
        bool got = false;
        const QString reply = channel.readReply(nullptr, CommandChannel::kTimeoutMs, &got, kReplyPauseMs);
        QLOG_DEBUG() << "ret: " << (got ? "true" : "false");
        QLOG_DEBUG() << reply;
        result.haveFeatures = featureText(reply, &result.featureText);
        QLOG_DEBUG() << "ret_feature_content: " << reply;
    }
    // Accepted only once the greeting is out on a live connection.
    if (name.isEmpty() || !channel.send(CommandChannel::greeting(name))) {
        QLOG_ERROR() << "PIN accepted but the greeting could not be sent";
        // A fresh result drops the address and features already stored in the other one.
        return PinCheckResult();
    }
    result.status = CommandExchanges::ST_CONNECTED;
    return result;
}

PinCheckRunner::PinCheckRunner(QStringList candidates, QString p, quint16 port_)
    : list(std::move(candidates)), pin(std::move(p)), port(port_)
{
}

void PinCheckRunner::start()
{
    auto* thread = new QThread();
    moveToThread(thread);
    // started is emitted from the new thread, so a direct connection runs the check there.
    connect(thread, &QThread::started, this, &PinCheckRunner::run, Qt::DirectConnection);
    // Qt still handles deferred deletions in a thread after finished, so the runner is freed
    // although its event loop has ended.
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void PinCheckRunner::run()
{
    const PinCheckResult r = PinCheck::run(list, pin, port);
    emit finished(r.status, r.address, r.featureText, r.haveFeatures);
    thread()->quit();
}
