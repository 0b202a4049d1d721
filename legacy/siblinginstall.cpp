/*
 * Installs a companion program and a copy of the running program into a data folder and keeps them
 * at the version named on a medium. installSiblingFiles compares the wanted version with a
 * .version note beside each file and replaces what differs through copyChecked, after
 * endInstalledProcess has tried to stop a running copy. The companion comes first because the
 * later steps may start it. The notes are the only version record, so a program without one counts
 * as not installed.
 */
#include "legacy/siblinginstall.h"

#include "app/QsLog.h"
#include "app/servicecontroller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace SiblingNames {
// File names inside the data folder. The note and pid file paths are built from them, so after a
// rename an existing installation is no longer found.
const char* const kCompanion = "Fennowgleam";
const char* const kCopy = "Quarnstile";
const char* const kService = "Brandelhost";
}  // namespace SiblingNames

namespace {
constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A file that cannot be opened counts as different. Sizes are compared first, so both files then
// run out at the same 64 KiB step.
bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

void startIfPresent(const QString& program)
{
    const QFileInfo info(program);
    if (info.isFile() && info.isExecutable() && QProcess::startDetached(program, {}))
        QLOG_DEBUG() << " openUrl " << program;
}
}  // namespace

QString readAutorunVersion(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("autorun.inf"));
    if (!QFileInfo::exists(path))
        return QString();
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(QStringLiteral("AUTORUN/version")).toString().trimmed();
}

// The program must exist too: a note left behind by a deleted file gives an empty version and so
// leads to a new install.
QString fileVersionString(const QString& path)
{
    QFile note(path + QStringLiteral(".version"));
    if (!QFileInfo::exists(path) || !note.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(note.readAll()).trimmed();
}

bool copyChecked(const QString& source, const QString& target, const QString& version)
{
    const QFileInfo t(target);
    // Staging sits in the target's own folder so that the rename stays on one file system; the
    // temporary folder is removed on every way out.
    QTemporaryDir staging(t.absolutePath() + QStringLiteral("/.install-XXXXXX"));  // created 0700
    if (!staging.isValid())
        return false;
    const QString staged = staging.filePath(t.fileName());
    if (!QFile::copy(source, staged) || !sameBytes(source, staged))
        return false;
    QFile::setPermissions(staged, kOwnerOnly);
    // QFile::rename does not overwrite, so the old file has to go first. By now the staged copy
    // has been compared with its source.
    QFile::remove(target);
    if (!QFile::rename(staged, target))
        return false;
    // Written last, so a version is not recorded before its file is in place. If the note cannot
    // be opened, an old one still names the old version and the next run copies again.
    QFile note(target + QStringLiteral(".version"));
    if (!note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    note.write(version.toUtf8());
    QLOG_DEBUG() << "write file " << target;
    return true;
}

// True means that the signal was sent, not that the process is gone: the wait gives up after 2 s.
bool endInstalledProcess(const QString& installedPath)
{
    QFile pidFile(installedPath + QStringLiteral(".pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const qint64 pid = QString::fromLatin1(pidFile.readAll()).trimmed().toLongLong(&ok);
    // kill() treats 0 and negative numbers as process groups, and 1 is the init process, so none
    // of these may get through.
    if (!ok || pid <= 1)
        return false;
    // The PID must run exactly the installed file, not whatever reuses it.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (exe != QFileInfo(installedPath).canonicalFilePath())
        return false;
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return false;
    QElapsedTimer t;
    t.start();
    // An ended process that has not been reaped keeps its /proc entry but has no readable exe
    // target, so an empty target also ends the wait.
    while (t.elapsed() < 2000 && QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)) &&
           !QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).isEmpty())
        QThread::msleep(20);
    return true;
}

SiblingResult installSiblingFiles(const SiblingPaths& p)
{
    QDir data(p.dataFolder);
    if (!data.exists() && !QDir().mkpath(p.dataFolder))
        return SiblingResult::Failed;
    const QString medium = readAutorunVersion(p.mediumFolder);
    const QString companion = data.filePath(QString::fromLatin1(SiblingNames::kCompanion));
    const QString copy = data.filePath(QString::fromLatin1(SiblingNames::kCopy));
    const QString service = data.filePath(QString::fromLatin1(SiblingNames::kService));

    bool failed = false;
    const QString companionVersion = fileVersionString(companion);
    if (companionVersion.isEmpty() || companionVersion != medium) {
        if (!copyChecked(p.companionSource, companion, medium)) {
            QLOG_WARN() << "companion program could not be installed from" << p.companionSource;
            // Remembered rather than returned, so the program's own copy is still brought up to
            // date.
            failed = true;
        }
    }

    const QString local = fileVersionString(copy);
    // Without a version on the medium the running program's own one decides: an empty medium and
    // selfVersion 3.2 ask for 3.2.
    const QString wanted = medium.isEmpty() ? p.selfVersion : medium;
    // Canonical paths see through symbolic links. They are empty for missing files, and two empty
    // ones would match, hence the exists test. When running from the copy, the program must not
    // end or replace itself.
    const bool runningFromCopy = QFileInfo(p.selfPath).canonicalFilePath() == QFileInfo(copy).canonicalFilePath() &&
                                 QFileInfo::exists(copy);
    if (!runningFromCopy) {
        QLOG_DEBUG() << " CDVersion " << wanted << " localVersion " << local;
        if (local.isEmpty() || local != wanted) {
            // The result is not needed, since having no running copy is a normal case.
            endInstalledProcess(copy);
            const bool copied = copyChecked(p.selfPath, copy, wanted);
            QLOG_DEBUG() << "copy file " << copy << (copied ? "true" : "false");
            if (!copied)
                return SiblingResult::Failed;
            // Started with the user's own rights; nothing is elevated.
            startIfPresent(companion);
            // The service is not looked at on this path; that happens on a later run, once the
            // copy is current.
            return SiblingResult::CopyUpdated;
        }
    }

    const QString serviceVersion = fileVersionString(service);
    QtServiceController controller(p.serviceName);
    const bool running = controller.isRunning();
    QLOG_DEBUG() << "controller.isRunning " << (running ? "true" : "false") << "localSystemServiceVersion "
                 << serviceVersion << "localVersion " << local;
    // The service is measured against the installed copy, not the medium: service 1.0 beside copy
    // 1.1 starts the companion even while the service runs.
    if (!running || serviceVersion != local)
        startIfPresent(companion);
    return failed ? SiblingResult::Failed : SiblingResult::UpToDate;
}
