#pragma once
// Process-wide leveled logger. A statement below the threshold costs one
// comparison: the stream operands are never evaluated.
#include <QDebug>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <vector>

namespace QsLogging {

enum LogLevel {
    TraceLevel = 0,
    DebugLevel,
    InfoLevel,
    WarnLevel,
    ErrorLevel,
    FatalLevel,
    OffLevel
};

class Destination;
using DestinationPtr = QSharedPointer<Destination>;

// Level text as it appears in a line; out-of-range values read as "INFO ".
QString LevelToText(int level);

class Logger {
public:
    static Logger& instance();
    static void releaseInstance();

    void setLoggingLevel(LogLevel level);
    LogLevel loggingLevel() const;

    void addDestination(DestinationPtr destination);
    void dropDestination(DestinationPtr destination);
    void write(const QString& line, LogLevel level);

    // Level whose exact text the line starts with; Off and false otherwise.
    static LogLevel parseLevelPrefix(const QString& line, bool* success);

    // One statement under construction: items stream into a buffer and the
    // destructor stamps and writes the line.
    class Helper {
    public:
        explicit Helper(LogLevel level);
        ~Helper();
        QDebug& stream() { return qtDebug; }

    private:
        void writeToLog();
        LogLevel level;
        QString buffer;
        QDebug qtDebug;
    };

private:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    struct Private;
    Private* d;
};

}  // namespace QsLogging

#define QLOG_AT(lvl)                                                          \
    if (QsLogging::Logger::instance().loggingLevel() > (lvl)) {               \
    } else                                                                    \
        QsLogging::Logger::Helper(lvl).stream()

#define QLOG_TRACE() QLOG_AT(QsLogging::TraceLevel)
#define QLOG_DEBUG() QLOG_AT(QsLogging::DebugLevel)
#define QLOG_INFO() QLOG_AT(QsLogging::InfoLevel)
#define QLOG_WARN() QLOG_AT(QsLogging::WarnLevel)
#define QLOG_ERROR() QLOG_AT(QsLogging::ErrorLevel)
#define QLOG_FATAL() QLOG_AT(QsLogging::FatalLevel)
