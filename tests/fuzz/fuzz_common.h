#pragma once
// Shared by the fuzz harnesses: a Qt core application for code that wants
// one, and the input split into pieces the way a network would deliver it.
#include "app/QsLog.h"
#include "app/QsLogDest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <cstddef>
#include <cstdint>

namespace fuzz {
inline bool& logWanted()
{
    static bool wanted = false;
    return wanted;
}

// Log statements are formatted only above the level: off here, for speed,
// unless the harness asked for the full log.
inline void quietLog()
{
    if (logWanted())
        return;
    static const bool once = [] {
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
        return true;
    }();
    (void)once;
}

// Every statement formatted and written, to a sink that keeps nothing: for
// the harness that fuzzes how hostile text is put into the log.
inline void fullLogToNullSink()
{
    logWanted() = true;
    static const bool once = [] {
        QsLogging::Logger& log = QsLogging::Logger::instance();
        log.setLoggingLevel(QsLogging::TraceLevel);
        log.addDestination(QsLogging::DestinationFactory::makeFileDestination(QStringLiteral("/dev/null")));
        return true;
    }();
    (void)once;
}

inline void ensureApplication(bool withLog = false)
{
    if (withLog)
        fullLogToNullSink();
    else
        quietLog();
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The first byte chooses where the rest is cut into (at most 8) pieces.
inline QList<QByteArray> pieces(const uint8_t* data, size_t size)
{
    quietLog();
    QList<QByteArray> out;
    if (size == 0)
        return out;
    const unsigned cuts = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), int(size - 1));
    int from = 0;
    for (int bit = 0; bit < 8 && from < rest.size(); ++bit) {
        if (!(cuts & (1u << bit)))
            continue;
        const int at = from + (rest.size() - from) / 2;
        out << rest.mid(from, at - from);
        from = at;
    }
    out << rest.mid(from);
    return out;
}
}  // namespace fuzz
