#pragma once
#include "app/QsLog.h"

#include <QFile>
#include <QIODevice>
#include <QObject>
#include <QTextStream>

namespace QsLogging {

class Destination {
public:
    virtual ~Destination() = default;
    virtual void write(const QString& line, LogLevel level) = 0;
    virtual bool isValid() = 0;
};

class RotationStrategy {
public:
    virtual ~RotationStrategy() = default;
    virtual void startFrom(const QFile& file) = 0;
    virtual void countMessage(const QString& line) = 0;
    virtual bool needsRotation() const = 0;
    virtual void rotate() = 0;
    virtual QIODevice::OpenMode openModeFlag() const = 0;
    // Bytes a file may hold; 0 for no limit. A line (with its end) that
    // would pass the limit rotates first, and a line longer than the limit
    // is cut, so that no file ever grows past it.
    virtual qint64 fileLimit() const { return 0; }
    // Whether `bytes` more would pass the limit.
    virtual bool wouldExceed(qint64 bytes) const { return false; }
    virtual void countBytes(qint64 bytes) {}
};
using RotationStrategyPtr = QSharedPointer<RotationStrategy>;

class NullRotationStrategy : public RotationStrategy {
public:
    void startFrom(const QFile&) override {}
    void countMessage(const QString&) override {}
    bool needsRotation() const override { return false; }
    void rotate() override {}
    QIODevice::OpenMode openModeFlag() const override { return QIODevice::Truncate; }
};

// Keeps the live file plus up to backupCount numbered backups (".1" newest).
class SizeRotationStrategy : public RotationStrategy {
public:
    void startFrom(const QFile& file) override;
    void startFrom(const QString& path, int size);
    void countMessage(const QString& line) override;
    bool needsRotation() const override;
    void rotate() override;
    QIODevice::OpenMode openModeFlag() const override { return QIODevice::Append; }
    qint64 fileLimit() const override { return maximumSize; }
    bool wouldExceed(qint64 bytes) const override;
    void countBytes(qint64 bytes) override { currentSize += bytes; }

    void setMaximumSize(qint64 size) { maximumSize = size; }
    void setBackupLimit(int backups) { backupCount = qMin(backups, 10); }

protected:
    virtual bool removeFile(const QString& path);
    virtual bool fileExists(const QString& path);
    virtual bool renameFile(const QString& from, const QString& to);

private:
    QString fileName;
    qint64 currentSize = 0;
    qint64 maximumSize = 0;
    int backupCount = 0;
};

class DebugOutputDestination : public Destination {
public:
    void write(const QString& line, LogLevel level) override;
    bool isValid() override { return true; }
};

class FileDestination : public Destination {
public:
    FileDestination(const QString& path, RotationStrategyPtr rotation);
    void write(const QString& line, LogLevel level) override;
    bool isValid() override { return file.isOpen(); }

    // The line's UTF-8 bytes with the end of line, cut (at a character
    // boundary, with a note of how much went) to at most `limit` bytes.
    static QByteArray fitLine(const QString& line, qint64 limit);

private:
    QFile file;
    RotationStrategyPtr rotationStrategy;
};

using LogFunction = void (*)(const QString& line, LogLevel level);

class FunctorDestination : public QObject, public Destination {
    Q_OBJECT
public:
    explicit FunctorDestination(LogFunction f);
    FunctorDestination(QObject* receiver, const char* member);
    void write(const QString& line, LogLevel level) override;
    bool isValid() override { return true; }

signals:
    void logMessageReady(const QString& message, int level);

private:
    LogFunction logFunction = nullptr;
};

enum LogRotationOption { DisableLogRotation = 0, EnableLogRotation = 1 };

struct DestinationFactory {
    static DestinationPtr makeFileDestination(const QString& path,
                                              int rotation = DisableLogRotation,
                                              qint64 maxSize = 0, int backups = 0);
    static DestinationPtr makeDebugOutputDestination();
    static DestinationPtr makeFunctorDestination(LogFunction f);
    static DestinationPtr makeFunctorDestination(QObject* receiver, const char* member);
};

}  // namespace QsLogging
