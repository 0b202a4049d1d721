#pragma once
// Installs the companion program and a copy of this program into the
// per-user data folder when their versions differ from the medium's, and
// starts the companion when its service is not running. Versions are texts:
// the medium's from "autorun.inf" ([AUTORUN] version=...), an installed
// file's from the "<file>.version" note written beside it at install time.
// Nothing is run with other rights, and a process is ended only by the PID
// that its own PID file names, and only when that PID runs the installed
// copy. Nothing in the running program calls this.
#include <QString>

struct SiblingPaths {
    QString dataFolder;      // per-user data folder
    QString mediumFolder;    // where "autorun.inf" lies
    QString companionSource;  // the companion program to install
    QString selfPath;        // this program's file
    QString selfVersion;     // this program's version text
    QString serviceName = QStringLiteral("Brandelhost");
};

namespace SiblingNames {
extern const char* const kCompanion;  // "Fennowgleam"
extern const char* const kCopy;       // "Quarnstile"
extern const char* const kService;    // "Brandelhost"
}  // namespace SiblingNames

enum class SiblingResult { CopyUpdated, UpToDate, Failed };

QString readAutorunVersion(const QString& folder);
// The version note beside an installed file; empty when there is none.
QString fileVersionString(const QString& path);
// Copies through a private 0700 folder beside the target, compares the
// bytes, then moves the copy into place with mode 0700. False on any error;
// the old target is then left as it was.
bool copyChecked(const QString& source, const QString& target, const QString& version);
// Ends the process that "<installedPath>.pid" names, if it runs exactly that
// file; waits at most 2 s. False when nothing was ended.
bool endInstalledProcess(const QString& installedPath);

SiblingResult installSiblingFiles(const SiblingPaths& paths);
