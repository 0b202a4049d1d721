/*
 * Stamps finished log statements and hands each line to the registered destinations. A Helper
 * gathers the streamed text, and its destructor builds the line and passes it to the Logger
 * singleton, which calls the destinations in the order they were added. One mutex stays locked
 * through all their writes, so lines from different threads do not mix, and a destination that
 * logged from its own write would deadlock. The threshold is tested in the logging macros, not in
 * write().
 */
#include "app/QsLog.h"

#include "app/QsLogDest.h"

#include <QDateTime>
#include <atomic>

namespace QsLogging {

static const QString logTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// Names from Trace to Fatal are five characters wide, so the time stamps after them line up.
QString LevelToText(int level)
{
    switch (level) {
    case TraceLevel: return QStringLiteral("TRACE");
    case DebugLevel: return QStringLiteral("DEBUG");
    case InfoLevel: return QStringLiteral("INFO ");
    case WarnLevel: return QStringLiteral("WARN ");
    case ErrorLevel: return QStringLiteral("ERROR");
    case FatalLevel: return QStringLiteral("FATAL");
    case OffLevel: return QString();
    default: return QStringLiteral("INFO ");
    }
}

struct Logger::Private {
    QMutex mutex;
    // Written once at start-up, read by every statement on any thread.
    std::atomic<int> level{InfoLevel};
    std::vector<DestinationPtr> destinations;
};

static Logger* sInstance = nullptr;

Logger& Logger::instance()
{
    if (!sInstance)
        sInstance = new Logger;
    return *sInstance;
}

// The next instance() call builds a new logger at InfoLevel with no destinations; references taken
// earlier dangle.
void Logger::releaseInstance()
{
    delete sInstance;
    sInstance = nullptr;
}

Logger::Logger() : d(new Private)
{
    d->destinations.reserve(2);
}

Logger::~Logger()
{
    delete d;
}

void Logger::setLoggingLevel(LogLevel level)
{
    d->level.store(level, std::memory_order_relaxed);
}

LogLevel Logger::loggingLevel() const
{
    return static_cast<LogLevel>(d->level.load(std::memory_order_relaxed));
}

void Logger::addDestination(DestinationPtr destination)
{
    QMutexLocker lock(&d->mutex);
    d->destinations.push_back(destination);
}

void Logger::dropDestination(DestinationPtr destination)
{
    QMutexLocker lock(&d->mutex);
    for (auto it = d->destinations.begin(); it != d->destinations.end(); ++it) {
        // Matches by object address and removes one entry, so a destination added twice needs two
        // drops.
        if (it->data() == destination.data()) {
            d->destinations.erase(it);
            return;
        }
    }
}

void Logger::write(const QString& line, LogLevel level)
{
    QMutexLocker lock(&d->mutex);
    for (const DestinationPtr& dest : d->destinations)
        dest->write(line, level);
}

LogLevel Logger::parseLevelPrefix(const QString& line, bool* success)
{
    // The padding counts: a line starting "INFO x" matches, one starting "INFO: x" does not.
    for (int l = TraceLevel; l <= FatalLevel; ++l) {
        if (line.startsWith(LevelToText(l))) {
            if (success)
                *success = true;
            return static_cast<LogLevel>(l);
        }
    }
    if (success)
        *success = false;
    return OffLevel;
}

Logger::Helper::Helper(LogLevel lvl) : level(lvl), qtDebug(&buffer) {}

Logger::Helper::~Helper()
{
    try {
        writeToLog();
    } catch (...) {
        // A log statement never fails for its caller.
    }
}

void Logger::Helper::writeToLog()
{
    const QString levelText = LevelToText(level);
    const QString timeText = QDateTime::currentDateTime().toString(logTimeFormat);
    // The three-argument arg() substitutes in one pass, so a "%1" inside the message stays as
    // written.
    const QString line = QStringLiteral("%1 %2 %3").arg(levelText, timeText, buffer);
    Logger::instance().write(line, level);
}

}  // namespace QsLogging
