/*
 * Delivers log lines to a file, the console or a callback, and rotates the file by size. For a
 * file, each line is first cut to the strategy's limit; if it would not fit, the file is closed,
 * rotated and reopened before the line is counted and written. The strategy keeps a running byte
 * count, which startFrom() must reset after each open. Nothing here locks: calls that come through
 * Logger::write() are serialized by its mutex.
 */
#include "app/QsLogDest.h"

#include <QTextCodec>
#include <cstdio>
#include <iostream>

namespace QsLogging {

// Goes to stderr because a log statement made during a destination's write would wait on the
// logger's mutex, which is already held.
static void complain(const QString& text)
{
    std::cerr << text.toLocal8Bit().constData();
}

// ---- size rotation ----

void SizeRotationStrategy::startFrom(const QFile& file)
{
    fileName = file.fileName();
    currentSize = file.size();
}

void SizeRotationStrategy::startFrom(const QString& path, int size)
{
    fileName = path;
    currentSize = size;
}

void SizeRotationStrategy::countMessage(const QString& line)
{
    currentSize += line.toUtf8().size();
}

// Looks back at what was counted, while wouldExceed() looks ahead: with a maximum of 100 and 90
// counted, 10 more bytes fit and 11 do not.
bool SizeRotationStrategy::needsRotation() const
{
    return currentSize > maximumSize;
}

bool SizeRotationStrategy::wouldExceed(qint64 bytes) const
{
    // An empty file takes any line: lines are cut to the limit beforehand.
    return currentSize > 0 && currentSize + bytes > maximumSize;
}

bool SizeRotationStrategy::removeFile(const QString& path) { return QFile::remove(path); }
bool SizeRotationStrategy::fileExists(const QString& path) { return QFile::exists(path); }
bool SizeRotationStrategy::renameFile(const QString& from, const QString& to)
{
    return QFile::rename(from, to);
}

// The caller must have closed the live file, and reopens it under the same name afterwards. With
// three backups present and a limit of 3, ".2" replaces ".3", ".1" becomes ".2" and the live file
// becomes ".1".
void SizeRotationStrategy::rotate()
{
    if (backupCount == 0) {
        if (!removeFile(fileName))
            complain(QStringLiteral("QsLog: backup delete failed ") + fileName);
        return;
    }
    const QString pattern = fileName + QStringLiteral(".%1");
    int last = 0;
    for (int i = 1; i <= backupCount; ++i) {
        if (!fileExists(pattern.arg(i)))
            break;
        // Capped one below the limit, so the oldest backup is overwritten instead of moving on to
        // a number past the limit.
        last = qMin(i, backupCount - 1);
    }
    // Runs from the highest number down, so that each backup moves away before the one below it
    // takes its name.
    for (int i = last; i >= 1; --i) {
        const QString oldName = pattern.arg(i);
        const QString newName = pattern.arg(i + 1);
        // QFile::rename() does not overwrite, so the target has to go first.
        removeFile(newName);
        if (!renameFile(oldName, newName))
            complain(QStringLiteral("QsLog: could not rename backup ") + oldName +
                     QStringLiteral(" to ") + newName);
    }
    const QString first = pattern.arg(1);
    // With a limit of 1 the loop above moves nothing, and the old ".1" is still in the way.
    if (fileExists(first))
        removeFile(first);
    if (!renameFile(fileName, first))
        complain(QStringLiteral("QsLog: could not rename log ") + fileName +
                 QStringLiteral(" to ") + first);
}

// ---- debug output ----

void DebugOutputDestination::write(const QString& line, LogLevel)
{
    // No debugger channel on this platform: the console copy is what remains.
    std::printf("%s\n", line.toLatin1().constData());
    std::fflush(stdout);
}

// ---- file ----

FileDestination::FileDestination(const QString& path, RotationStrategyPtr rotation)
    : rotationStrategy(rotation)
{
    file.setFileName(path);
    // Append keeps the text of earlier runs under size rotation; Truncate starts afresh without
    // it. After a failed open, isValid() returns false.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | rotationStrategy->openModeFlag()))
        complain(QStringLiteral("QsLog: could not open log file ") + path);
    rotationStrategy->startFrom(file);
}

QByteArray FileDestination::fitLine(const QString& line, qint64 limit)
{
    QByteArray bytes = line.toUtf8();
    if (limit <= 0 || bytes.size() + 1 <= limit)
        return bytes + '\n';
    const QByteArray note = QStringLiteral(" [%1 bytes cut]").arg(bytes.size()).toUtf8();
    // The 1 is for the line end. A 100-byte ASCII line with a limit of 40 has a 16-byte note, so
    // 23 bytes are kept and 23 + 16 + 1 = 40. If the limit leaves no room for text beside the
    // note, the note is dropped.
    qint64 keep = limit - 1 - note.size();
    const bool withNote = keep > 0;
    if (!withNote)
        keep = qMax<qint64>(limit - 1, 0);
    // Never end inside a multi-byte character.
    while (keep > 0 && (uchar(bytes.at(int(keep))) & 0xC0) == 0x80)
        --keep;
    // The byte at keep is the first one dropped. Bytes 0x80 to 0xBF continue a character, so a cut
    // between C3 and A9 moves back to before C3.
    bytes.truncate(int(keep));
    if (withNote)
        bytes += note;
    return bytes + '\n';
}

void FileDestination::write(const QString& line, LogLevel)
{
    const QByteArray bytes = fitLine(line, rotationStrategy->fileLimit());
    if (rotationStrategy->wouldExceed(bytes.size())) {
        file.close();
        rotationStrategy->rotate();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text | rotationStrategy->openModeFlag()))
            complain(QStringLiteral("QsLog: could not reopen log file ") + file.fileName());
        rotationStrategy->startFrom(file);
    }
    // The line that led to a rotation counts in the new file.
    rotationStrategy->countBytes(bytes.size());
    file.write(bytes);
    // Hands the line to the system at once, so it survives if the process dies right after.
    file.flush();
}

// ---- functor ----

FunctorDestination::FunctorDestination(LogFunction f) : logFunction(f) {}

// The queued connection runs the slot later in the receiver's thread, outside the logger's mutex.
// The level travels as int, a type queued signals can carry without registration.
FunctorDestination::FunctorDestination(QObject* receiver, const char* member)
{
    connect(this, SIGNAL(logMessageReady(QString, int)), receiver, member, Qt::QueuedConnection);
}

void FunctorDestination::write(const QString& line, LogLevel level)
{
    // Runs directly on the logging thread with the logger's mutex held, so the function must not
    // log. Unlike the signal, it also gets trace lines.
    if (logFunction)
        logFunction(line, level);
    if (level > TraceLevel)
        emit logMessageReady(line, level);
}

// ---- factory ----

DestinationPtr DestinationFactory::makeFileDestination(const QString& path, int rotation,
                                                       qint64 maxSize, int backups)
{
    // Any value other than EnableLogRotation gives a file without rotation, and maxSize and
    // backups are then ignored.
    if (rotation == EnableLogRotation) {
        auto logRotation = QSharedPointer<SizeRotationStrategy>::create();
        logRotation->setMaximumSize(maxSize);
        logRotation->setBackupLimit(backups);
        return DestinationPtr(new FileDestination(path, logRotation));
    }
    return DestinationPtr(new FileDestination(path, RotationStrategyPtr(new NullRotationStrategy)));
}

DestinationPtr DestinationFactory::makeDebugOutputDestination()
{
    return DestinationPtr(new DebugOutputDestination);
}

DestinationPtr DestinationFactory::makeFunctorDestination(LogFunction f)
{
    return DestinationPtr(new FunctorDestination(f));
}

DestinationPtr DestinationFactory::makeFunctorDestination(QObject* receiver, const char* member)
{
    return DestinationPtr(new FunctorDestination(receiver, member));
}

}  // namespace QsLogging
