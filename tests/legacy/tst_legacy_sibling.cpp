// Installing the companion program and this program's copy: versions as
// texts, checked copies through a private folder, and a process ended only
// by the PID its own PID file names.
#include "legacy/siblinginstall.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Installs into a temporary data folder from a temporary medium and checks versions, permissions,
// contents and running processes afterwards. The tests build on each other in their order: the
// first installation is 3.1.0, the next test raises it to 3.2.0, and the failing companion test
// leaves the program's copy at 3.2.1 with the companion at 3.2.0. A new version is simulated by
// rewriting autorun.inf on the medium, after which installSiblingFiles decides what to replace.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

bool alive(qint64 pid)
{
    // On Linux this link names the program a process runs. Once the process is gone the link
    // cannot be read, and the result is empty.
    return !QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).isEmpty();
}
}  // namespace

class TestLegacySibling : public QObject {
    Q_OBJECT
    QTemporaryDir root;
    SiblingPaths paths;

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("medium"));
        // Only the medium folder is created here; the installer has to make the data folder
        // itself.
        paths.dataFolder = root.filePath(QStringLiteral("data"));
        paths.mediumFolder = root.filePath(QStringLiteral("medium"));
        paths.companionSource = root.filePath(QStringLiteral("medium/companion.sh"));
        writeFile(paths.companionSource, "#!/bin/sh\nexit 0\n");
        // "This program": a copy of sleep, so that the installed copy can run.
        paths.selfPath = root.filePath(QStringLiteral("medium/self"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), paths.selfPath));
        paths.selfVersion = QStringLiteral("3.0.12");
        paths.serviceName = QStringLiteral("lumivex-test-no-such-unit");
    }

    void versions()
    {
        QCOMPARE(readAutorunVersion(paths.mediumFolder), QString());
        writeFile(paths.mediumFolder + QStringLiteral("/autorun.inf"), "[AUTORUN]\nversion=3.1.0\n");
        QCOMPARE(readAutorunVersion(paths.mediumFolder), QStringLiteral("3.1.0"));
        // A file without a recorded version gives an empty text, even though the file exists.
        QCOMPARE(fileVersionString(paths.selfPath), QString());
    }

    void installsThenKeeps()
    {
        QCOMPARE(installSiblingFiles(paths), SiblingResult::CopyUpdated);
        const QString copy = paths.dataFolder + QStringLiteral("/Quarnstile");
        // The version comes from autorun.inf on the medium and not from selfVersion, which is
        // 3.0.12.
        QCOMPARE(fileVersionString(copy), QStringLiteral("3.1.0"));
        // Owner read, write, run; nothing for group and others.
        QCOMPARE(int(QFile::permissions(copy) & 0x7077), 0x7000);
        QFile a(copy), b(paths.selfPath);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
        QCOMPARE(fileVersionString(paths.dataFolder + QStringLiteral("/Fennowgleam")), QStringLiteral("3.1.0"));
        // No staging folder is left behind.
        QCOMPARE(QDir(paths.dataFolder).entryList({QStringLiteral(".install-*")}, QDir::AllEntries | QDir::Hidden).size(), 0);

        const QDateTime before = QFileInfo(copy).lastModified();
        // Lets the clock move on, so that a needless rewrite would show as a new modification
        // time.
        QTest::qWait(20);
        QCOMPARE(installSiblingFiles(paths), SiblingResult::UpToDate);
        QCOMPARE(QFileInfo(copy).lastModified(), before);
    }

    // A new medium version ends the running copy (by its own PID file) and
    // replaces it; a PID file naming another program ends nothing.
    void updateEndsOnlyTheInstalledCopy()
    {
        const QString copy = paths.dataFolder + QStringLiteral("/Quarnstile");
        QProcess running;
        running.start(copy, {QStringLiteral("30")});
        QVERIFY(running.waitForStarted(3000));
        QProcess other;
        other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted(3000));

        writeFile(copy + QStringLiteral(".pid"), QByteArray::number(other.processId()));
        // Both processes run the same bytes, as the copy was made from /bin/sleep. The refusal
        // therefore has to rest on which file the process runs, not on its contents.
        QVERIFY(!endInstalledProcess(copy));
        QVERIFY(alive(other.processId()));

        writeFile(copy + QStringLiteral(".pid"), QByteArray::number(running.processId()));
        writeFile(paths.mediumFolder + QStringLiteral("/autorun.inf"), "[AUTORUN]\nversion=3.2.0\n");
        QCOMPARE(installSiblingFiles(paths), SiblingResult::CopyUpdated);
        // Succeeds within the limit only if the installer ended the process, as it would otherwise
        // sleep for 30 seconds.
        QVERIFY(running.waitForFinished(3000));
        QCOMPARE(fileVersionString(copy), QStringLiteral("3.2.0"));
        QVERIFY(alive(other.processId()));
        other.kill();
        other.waitForFinished(2000);
    }

    void failedCopyKeepsTheOldFile()
    {
        const QString target = paths.dataFolder + QStringLiteral("/Fennowgleam");
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray old = f.readAll();
        f.close();
        // A missing source has to fail before the target is touched.
        QVERIFY(!copyChecked(root.filePath(QStringLiteral("missing")), target, QStringLiteral("9")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        // A companion that cannot be installed is reported, not hidden.
        SiblingPaths broken = paths;
        broken.companionSource = root.filePath(QStringLiteral("missing"));
        writeFile(paths.mediumFolder + QStringLiteral("/autorun.inf"), "[AUTORUN]\nversion=3.2.1\n");
        // The program's copy goes from 3.2.0 to 3.2.1, and that success is what the first call
        // returns although the companion failed. On the second call the copy is current, so the
        // companion's failure is the result.
        QCOMPARE(installSiblingFiles(broken), SiblingResult::CopyUpdated);
        QCOMPARE(fileVersionString(target), QStringLiteral("3.2.0"));
        QCOMPARE(installSiblingFiles(broken), SiblingResult::Failed);
    }

    void runningFromTheCopyOnlyChecksTheService()
    {
        SiblingPaths fromCopy = paths;
        fromCopy.selfPath = paths.dataFolder + QStringLiteral("/Quarnstile");
        writeFile(paths.mediumFolder + QStringLiteral("/autorun.inf"), "[AUTORUN]\nversion=3.2.0\n");
        const QDateTime before = QFileInfo(fromCopy.selfPath).lastModified();
        // The installed copy is at 3.2.1 while the medium now says 3.2.0. Despite the difference,
        // a program running from the copy must not replace itself.
        QCOMPARE(installSiblingFiles(fromCopy), SiblingResult::UpToDate);
        QCOMPARE(QFileInfo(fromCopy.selfPath).lastModified(), before);
    }
};

QTEST_GUILESS_MAIN(TestLegacySibling)
#include "tst_legacy_sibling.moc"
