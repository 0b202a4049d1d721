// Crash handling end to end: a test-only program crashes in several ways
// and must leave the crash log and the dump; with a crash-log server set
// (a loopback HTTP server here) the log must arrive as the expected form,
// also bounded in time when the server never answers.
#include "app/crashhandler.h"
#include "app/crashinfor.h"
#include "app/crashreport.h"
#include "app/crashsettings.h"
#include "platform/crashdump.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// Takes a stack line apart into function, module, file and line number.
// "N/A():[lumivex](File:N/A@LineN/A)" gives N/A, lumivex, N/A and N/A.
const QRegularExpression kFrameLine(QStringLiteral("^(.+)\\(\\):\\[(.+)\\]\\(File:(.+)@Line(.+)\\)$"));
// Without anchors, because its pattern is also built into the longer file name patterns. The time
// is written with dashes, as in "2026-01-02 03-04-05".
const QRegularExpression kStamp(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d"));

QString logDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Trelvo_Log");
}

// This path contains the application name. initTestCase() sets the same name as the probe, so both
// look in the same folder.
QString dumpDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Full paths in name order. A folder that does not exist gives an empty list, so the size checks
// of the callers report it.
QStringList filesIn(const QString& dir, const QString& pattern)
{
    QStringList out;
    for (const QString& f : QDir(dir).entryList({pattern}, QDir::Files, QDir::Name))
        out << dir + QLatin1Char('/') + f;
    return out;
}

// A loopback HTTP server that records requests; it answers 200 unless told
// to stay silent.
class FormServer : public QObject {
public:
    // A silent server still reads and records requests; it just holds the connection open without
    // an answer.
    bool silent = false;
    // Counted on connecting, so a client that connects and sends nothing shows up here though not
    // in the list of requests.
    int connections = 0;
    QList<QByteArray> requests;  // complete requests: head + body

    QString errorString() const { return m_server.errorString(); }
    bool listen(const char* address)
    {
        // The slots run on the test's own thread. Nothing is accepted or answered unless that
        // thread keeps its event loop going.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                // TCP may split a request anywhere, so each connection gathers its bytes in its
                // own buffer. It is freed together with the socket.
                auto* buffer = new QByteArray;
                connect(s, &QObject::destroyed, [buffer] { delete buffer; });
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const int headEnd = buffer->indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    const QRegularExpressionMatch m =
                        QRegularExpression(QStringLiteral("(?i)content-length:\\s*(\\d+)"))
                            .match(QString::fromLatin1(buffer->left(headEnd)));
                    const int length = m.hasMatch() ? m.captured(1).toInt() : 0;
                    // Complete when the head, the blank line of 4 bytes and the announced body are
                    // there: a head of 200 bytes and a length of 50 need 254 bytes. Until then the
                    // next readyRead continues the work. Without a length header the body counts
                    // as empty.
                    if (buffer->size() < headEnd + 4 + length)
                        return;
                    requests << *buffer;
                    // Emptied so that a further request on this connection would start from
                    // nothing.
                    buffer->clear();
                    if (!silent) {
                        // The announced length of 2 matches the "ok". Closing afterwards still
                        // sends what has been written.
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                        s->disconnectFromHost();
                    }
                });
            }
        });
        // Port 0 lets the system pick a free one, so serverSetting() makes sense only after this
        // call.
        return m_server.listen(QHostAddress(QString::fromLatin1(address)), 0);
    }
    QString serverSetting() const
    {
        return m_server.serverAddress().toString() + QLatin1Char(':') + QString::number(m_server.serverPort());
    }

private:
    QTcpServer m_server;
};

// The default status is a normal exit. If the probe cannot be started, the tests' check for a
// crash therefore fails.
struct ProbeRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    qint64 elapsedMs = 0;
    QString stderrText;
};

// Runs the crashing program while this thread keeps serving events.
ProbeRun runProbe(const QString& mode)
{
    ProbeRun run;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/crashprobe"), {mode});
    if (!p.waitForStarted(5000))
        return run;
    // Waits with qWait() and not waitForFinished(), because the server of the upload tests lives
    // on this thread and must answer while the probe is still reporting.
    while (p.state() != QProcess::NotRunning && t.elapsed() < kReportLimitMs + 10000)
        QTest::qWait(10);
    run.elapsedMs = t.elapsed();
    if (p.state() != QProcess::NotRunning) {
        // A probe killed here ends as a crash too. The elapsed time is what tells a hang from a
        // real crash.
        p.kill();
        p.waitForFinished(3000);
    }
    run.status = p.exitStatus();
    run.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

void setServer(const QString& value)
{
    QDir().mkpath(QFileInfo(crashSettingsPath()).path());
    // The value reaches the disk at the latest when this object goes out of scope, which is before
    // the probe starts and reads the file.
    QSettings s(crashSettingsPath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("crash_log_server"), value);
}

// Keeps the order of the fields and splits before decoding, so an encoded '&' or '=' stays inside
// its value. For "log_code=101" the '=' is at 8, which gives "log_code" and "101". A plus sign is
// not turned into a space; the sender must write %20.
QList<QPair<QString, QString>> formFields(const QByteArray& request)
{
    const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
    QList<QPair<QString, QString>> out;
    for (const QByteArray& pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        out.append({QString::fromLatin1(pair.left(eq)), QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)))});
    }
    return out;
}

}  // namespace

// The end-to-end tests run the probe, let it crash and then read what it left: one log, one dump
// and perhaps a request at the local server. The later tests call the building blocks directly,
// without a crash. Log folder, dump folder and settings file are shared with the probe, so each
// test starts from a clean state and the runs must not overlap.
class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
        // The reporter is not started from here, but both programs are needed; checking early
        // gives a clear failure instead of many puzzling ones.
        QVERIFY(QFile::exists(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/crashprobe")));
        QVERIFY(QFile::exists(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/lumivex-crashreport")));
    }

    void init()
    {
        // The tests expect exactly one log and one dump, so leftovers of earlier runs must go.
        // This also happens before each data row.
        QDir(logDir()).removeRecursively();
        for (const QString& f : filesIn(dumpDir(), QStringLiteral("*.dmp")))
            QFile::remove(f);
        // An empty setting switches the upload off until a test names its own server.
        setServer(QString());
    }

    void crashLeavesLogAndDump_data()
    {
        // The null dereference and the stack overflow arrive as the same signal, 11, and differ
        // just in the code. Abort and the uncaught exception carry flag 1; the exception has
        // signal 0, as no signal caused it.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("function");
        QTest::newRow("null dereference") << "null" << "C0000005" << "00000000" << 11 << "crashprobe::crashNullDereference";
        QTest::newRow("abort") << "abort" << "40000015" << "00000001" << 6 << "crashprobe::crashAbort";
        QTest::newRow("uncaught exception") << "throw" << "E06D7363" << "00000001" << 0 << "crashprobe::crashThrow";
        QTest::newRow("stack overflow") << "overflow" << "C00000FD" << "00000000" << 11 << "crashprobe::overflow";
        QTest::newRow("stack overflow in a worker") << "thread-overflow" << "C00000FD" << "00000000" << 11
                                                    << "crashprobe::overflow";
        QTest::newRow("worker thread") << "thread" << "C0000005" << "00000000" << 11 << "crashprobe::crashNullDereference";
    }
    void crashLeavesLogAndDump()
    {
        QFETCH(QString, mode);
        QFETCH(QString, code);
        QFETCH(QString, flags);
        QFETCH(int, signal);
        QFETCH(QString, function);

        const ProbeRun run = runProbe(mode);
        // Handling the crash must not hide it: seen from outside, the process still has to die of
        // it.
        QVERIFY2(run.status == QProcess::CrashExit, qPrintable(run.stderrText));
        QVERIFY2(run.elapsedMs < kReportLimitMs, qPrintable(QString::number(run.elapsedMs)));

        const QStringList logs = filesIn(logDir(), QStringLiteral("*"));
        QCOMPARE(logs.size(), 1);
        const QString logName = QFileInfo(logs[0]).fileName();
        QVERIFY2(QRegularExpression(QStringLiteral("^crash-") + kStamp.pattern() + QStringLiteral("\\.log$"))
                     .match(logName).hasMatch(), qPrintable(logName));
        QFile logFile(logs[0]);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(logFile.readAll());
        QVERIFY(text.endsWith(QLatin1String("\r\n")));
        // The last line ends with CR LF as well. Cutting these two characters first keeps the
        // split from adding an empty line at the end.
        const QStringList lines = text.left(text.size() - 2).split(QStringLiteral("\r\n"));
        // Five head lines and at least one stack frame.
        QVERIFY2(lines.size() > 5, qPrintable(text));
        QCOMPARE(lines[0], QStringLiteral("ErrorCode:") + code);
        QVERIFY2(QRegularExpression(QStringLiteral("^Address:[0-9A-F]{8,16}$")).match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("Flags:") + flags);
        QCOMPARE(lines[3], QStringLiteral("Version:v3.0.04"));
        QCOMPARE(lines[4], QStringLiteral("CallStack:"));
        // Index of the first frame that names the expected function. It is searched for because
        // abort() and a throw put library frames on top of it.
        int ours = -1;
        for (int i = 5; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = kFrameLine.match(lines[i]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
            // Just the first hit is examined further, since a recursion repeats the name many
            // times. The line format is checked for all frames.
            if (ours < 0 && m.captured(1) == function) {
                ours = i;
                QCOMPARE(m.captured(2), QStringLiteral("crashprobe"));
                QVERIFY2(m.captured(3).endsWith(QLatin1String("crashprobe.cpp")), qPrintable(lines[i]));
                // A line number that could not be found is written as N/A, which converts to 0 and
                // fails here.
                QVERIFY2(m.captured(4).toInt() > 0, qPrintable(lines[i]));
            }
        }
        QVERIFY2(ours >= 5, qPrintable(text));
        QVERIFY(lines.size() - 5 <= 100);
        if (mode == QLatin1String("null") || mode.endsWith(QLatin1String("overflow")))
            QCOMPARE(ours, 5);  // the stack starts at the faulting instruction
        // Both overflow modes fill the log up to its limit of 100 frames.
        if (mode.endsWith(QLatin1String("overflow")))
            QCOMPARE(lines.size() - 5, 100);

        const QStringList dumps = filesIn(dumpDir(), QStringLiteral("*.dmp"));
        QCOMPARE(dumps.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^Lumivex_") + kStamp.pattern() + QStringLiteral("\\.dmp$"))
                     .match(QFileInfo(dumps[0]).fileName()).hasMatch(), qPrintable(dumps[0]));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(dumps[0]).constData(), &st), 0);
        // The dump holds memory and registers of the process, so nobody but its owner may read it.
        // The mask leaves just the permission bits.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        platform::CrashDump dump;
        QVERIFY(platform::readCrashDump(dumps[0], &dump));
        QCOMPARE(dump.firstLine, QStringLiteral("LUMIVEX CRASH DUMP 1"));
        QCOMPARE(dump.header.value(QStringLiteral("ErrorCode")), code);
        QCOMPARE(dump.header.value(QStringLiteral("Flags")), flags);
        QCOMPARE(dump.header.value(QStringLiteral("Signal")).toInt(), signal);
        // "Address:" has 8 characters, so mid(8) is the bare number. Comparing numbers instead of
        // text makes the padding irrelevant.
        QCOMPARE(dump.header.value(QStringLiteral("Address")).toULongLong(nullptr, 16),
                 lines[1].mid(8).toULongLong(nullptr, 16));
        QCOMPARE(dump.header.value(QStringLiteral("Frames")).toInt(), dump.frames.size());
        // The dump is not bound by the log's limit and may hold more frames, but it must not hold
        // fewer.
        QVERIFY(dump.frames.size() >= lines.size() - 5);
        // The walk begins at the address of the crash itself, so the first frame and the address
        // in the log must agree.
        QCOMPARE(dump.frames.first(), lines[1].mid(8).toULongLong(nullptr, 16));
        QCOMPARE(dump.registers.size(), 23 * 8);
        QVERIFY(dump.stack.size() > 0);
        QVERIFY(dump.maps.contains("crashprobe"));
    }

    void deepRecursionGivesHundredFrames()
    {
        const ProbeRun run = runProbe(QStringLiteral("deep"));
        QCOMPARE(run.status, QProcess::CrashExit);
        const QStringList logs = filesIn(logDir(), QStringLiteral("*"));
        QCOMPARE(logs.size(), 1);
        QFile f(logs[0]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // SkipEmptyParts drops the empty piece after the final CR LF, which leaves five head lines
        // and the frames.
        QCOMPARE(lines.size() - 5, 100);
        QVERIFY(lines[5].startsWith(QLatin1String("crashprobe::crashNullDereference():[crashprobe]")));
        QVERIFY(lines[6].startsWith(QLatin1String("crashprobe::recurse():[crashprobe]")));
        // Index 104 is the hundredth and last frame. The recursion is 301 deep, so the cut falls
        // in the middle of it, and the dump checked below goes further.
        QVERIFY(lines[104].startsWith(QLatin1String("crashprobe::recurse():[crashprobe]")));
        platform::CrashDump dump;
        QVERIFY(platform::readCrashDump(filesIn(dumpDir(), QStringLiteral("*.dmp")).value(0), &dump));
        QVERIFY(dump.frames.size() > 100);
    }

    void uploadSendsTheForm()
    {
        FormServer server;
        // The order matters: the port is known only after listening, and the setting must be
        // stored before the probe starts. Each server test uses a loopback address of its own.
        QVERIFY2(server.listen("127.0.0.61"), qPrintable(server.errorString()));
        setServer(server.serverSetting());
        const ProbeRun run = runProbe(QStringLiteral("null"));
        QCOMPARE(run.status, QProcess::CrashExit);
        // Exactly one: a crash must not be reported twice.
        QCOMPARE(server.requests.size(), 1);
        const QByteArray request = server.requests[0];
        QVERIFY2(request.startsWith("POST /log.php HTTP/1.1\r\n"), request.left(200).constData());
        // Names of HTTP headers may come in either case, so the head is compared in lower case.
        QVERIFY(request.left(request.indexOf("\r\n\r\n"))
                    .toLower()
                    .contains("\r\ncontent-type: application/x-www-form-urlencoded\r\n"));
        const auto fields = formFields(request);
        QStringList names;
        for (const auto& f : fields)
            names << f.first;
        // The list is compared as a whole, so the order of the fields counts as well.
        QCOMPARE(names, (QStringList{"tv_mac_address", "tv_ip_address", "tv_device_name", "tv_check_table", "log_code",
                                     "log_message"}));
        // Probe and test run on the same machine, so the expected address values can be computed
        // here.
        HardInfoManager info;
        QCOMPARE(fields[0].second, info.getMacAddress());
        QCOMPARE(fields[1].second, info.getLocalIp());
        QCOMPARE(fields[2].second, QHostInfo::localHostName());
        QCOMPARE(fields[3].second, QStringLiteral("1"));
        QCOMPARE(fields[4].second, QStringLiteral("101"));
        QFile log(filesIn(logDir(), QStringLiteral("*")).value(0));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The message must equal the log file to the last byte, including its line ends, after
        // encoding and decoding.
        QCOMPARE(fields[5].second, QString::fromUtf8(log.readAll()));
        QVERIFY(fields[5].second.startsWith(QLatin1String("ErrorCode:C0000005\r\n")));
    }

    void silentServerIsBounded()
    {
        FormServer server;
        server.silent = true;
        QVERIFY2(server.listen("127.0.0.62"), qPrintable(server.errorString()));
        setServer(server.serverSetting());
        const ProbeRun run = runProbe(QStringLiteral("abort"));
        QCOMPARE(run.status, QProcess::CrashExit);
        // The request arrived complete; what is missing is the answer.
        QCOMPARE(server.requests.size(), 1);
        // The lower bound shows that the reporter did wait for the answer; the upper one leaves 3
        // seconds for the crash handling around that wait of 2 seconds.
        QVERIFY2(run.elapsedMs >= 2000, qPrintable(QString::number(run.elapsedMs)));
        QVERIFY2(run.elapsedMs < 2000 + 3000, qPrintable(QString::number(run.elapsedMs)));
        // The log must be on disk whether or not the upload succeeds.
        QCOMPARE(filesIn(logDir(), QStringLiteral("*")).size(), 1);
    }

    void nothingSentWithoutServer()
    {
        FormServer server;
        QVERIFY2(server.listen("127.0.0.63"), qPrintable(server.errorString()));
        // The default: no setting at all.
        QFile::remove(crashSettingsPath());
        const ProbeRun run = runProbe(QStringLiteral("null"));
        QCOMPARE(run.status, QProcess::CrashExit);
        // Serves events a little longer, so that a late connection would still be accepted and
        // counted.
        QTest::qWait(300);
        QCOMPARE(server.connections, 0);
        QCOMPARE(filesIn(logDir(), QStringLiteral("*")).size(), 1);
    }

    void oneUploadInFlight()
    {
        FormServer server;
        server.silent = true;
        QVERIFY2(server.listen("127.0.0.64"), qPrintable(server.errorString()));
        CrashInfor report(crashUploadUrl(server.serverSetting()));
        report.sendCrashMessage(QStringLiteral("101"), QStringLiteral("first"));
        // Sent while the first is still unanswered: it must be dropped, not queued or sent side by
        // side.
        report.sendCrashMessage(QStringLiteral("101"), QStringLiteral("second"));
        // The server shares this thread, so the wait has to let events run; otherwise the request
        // could not be recorded. It returns false because no answer comes within 500 ms.
        QVERIFY(!report.waitForUpload(500));
        QCOMPARE(server.connections, 1);
        QCOMPARE(server.requests.size(), 1);
        // Field 5 is log_message and proves that it was the first report that went out.
        QCOMPARE(formFields(server.requests[0]).value(5).second, QStringLiteral("first"));
    }

    void uploadUrl_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("url");
        // Host and port are kept, the path is replaced by /log.php, and a missing scheme becomes
        // http. Another scheme or a user name in the setting gives an empty address instead of a
        // corrected one.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("host and port") << "127.0.0.9:8080" << "http://127.0.0.9:8080/log.php";
        QTest::newRow("host only") << "logs.example" << "http://logs.example/log.php";
        QTest::newRow("http url, path replaced") << "http://logs.example:81/x" << "http://logs.example:81/log.php";
        QTest::newRow("other scheme refused") << "https://logs.example" << "";
        QTest::newRow("credentials refused") << "http://user:pw@logs.example" << "";
    }
    void uploadUrl()
    {
        QFETCH(QString, setting);
        QFETCH(QString, url);
        QCOMPARE(crashUploadUrl(setting).toString(), url);
    }

    void formEncoding()
    {
        // Five values go in and six fields come out, as tv_check_table is fixed at 1. Characters
        // that would break up the form are escaped: '&' becomes %26, '=' becomes %3D and '+'
        // becomes %2B. A space becomes %20, not a plus, which is what formFields() relies on.
        const QByteArray body = CrashInfor::formBody(QStringLiteral("UNKNOWN MAC"), QStringLiteral("198.19.0.1"),
                                                     QStringLiteral("pc"), QStringLiteral("101"),
                                                     QStringLiteral("a+b c&d=e\r\nf"));
        QCOMPARE(body, QByteArray("tv_mac_address=UNKNOWN%20MAC&tv_ip_address=198.19.0.1&tv_device_name=pc"
                                  "&tv_check_table=1&log_code=101&log_message=a%2Bb%20c%26d%3De%0D%0Af"));
    }

    void functionNames_data()
    {
        QTest::addColumn<QString>("demangled");
        QTest::addColumn<QString>("name");
        // Parameters, a trailing const and a clone suffix are cut off, while template arguments
        // stay. Some brackets belong to the name: cutting at the first one would turn
        // "Functor::operator()(int)" into "Functor::operator" and leave nothing at all of the
        // anonymous namespace row.
        QTest::newRow("plain") << "ns::f(int, char const*)" << "ns::f";
        QTest::newRow("const method") << "A::get() const" << "A::get";
        QTest::newRow("call operator") << "Functor::operator()(int)" << "Functor::operator()";
        QTest::newRow("template args") << "std::vector<int, std::allocator<int> >::push_back(int const&)"
                                       << "std::vector<int, std::allocator<int> >::push_back";
        QTest::newRow("clone suffix") << "f(int) [clone .cold]" << "f";
        QTest::newRow("c function") << "main" << "main";
        QTest::newRow("anonymous namespace") << "(anonymous namespace)::g()" << "(anonymous namespace)::g";
    }
    void functionNames()
    {
        QFETCH(QString, demangled);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(functionNameOnly(demangled.toStdString())), name);
    }

    void crashTextFormat()
    {
        // 120 frames go in so that the limit of 100 shows. They are empty apart from one module
        // name, and what is unknown is written as N/A.
        std::vector<StackFrameRecord> frames(120);
        frames[0].module = "lumivex";
        const std::string text = crashText(formatExceptionSummary(0xC0000005u, 0x1234, 0), frames);
        const QStringList lines = QString::fromStdString(text).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.mid(0, 6), (QStringList{"ErrorCode:C0000005", "Address:00001234", "Flags:00000000",
                                               "Version:v3.0.04", "CallStack:", "N/A():[lumivex](File:N/A@LineN/A)"}));
        // Five head lines, 100 frames and the empty piece behind the last line end make 106.
        QCOMPARE(lines.size(), 5 + 100 + 1);  // the last line ends with CR LF
        // Addresses are padded to eight digits, as 00001234 above, but longer ones are not cut:
        // this one keeps its twelve.
        QCOMPARE(QString::fromStdString(formatExceptionSummary(1, 0x7f12345678ab, 1).address),
                 QStringLiteral("7F12345678AB"));
    }

    void crashLogAppendsAndCreatesFolders()
    {
        QTemporaryDir tmp;
        const std::string folder = (tmp.path() + QStringLiteral("/a/b/Trelvo_Log")).toStdString();
        // The missing parent folders are created on the way, and the path used is returned.
        const std::string path = appendCrashLog(folder, "2026-01-02 03-04-05", "one\r\n");
        QCOMPARE(QString::fromStdString(path), tmp.path() + QStringLiteral("/a/b/Trelvo_Log/crash-2026-01-02 03-04-05.log"));
        // The same stamp means the same file, and the second text must be added behind the first
        // instead of replacing it.
        QCOMPARE(appendCrashLog(folder, "2026-01-02 03-04-05", "two\r\n"), path);
        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("one\r\ntwo\r\n"));
        // A folder that cannot be made: nothing written, no crash.
        QCOMPARE(appendCrashLog("/proc/none/Trelvo_Log", "x", "t"), std::string());
    }

    void signalCodes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("overflow");
        // Unsigned because the expected codes are too big for a signed 32-bit number.
        QTest::addColumn<uint>("expected");
        QTest::newRow("segv") << SIGSEGV << int(SEGV_MAPERR) << false << 0xC0000005u;
        // The same signal and detail code as the row above; the overflow flag alone changes the
        // result.
        QTest::newRow("segv overflow") << SIGSEGV << int(SEGV_MAPERR) << true << 0xC00000FDu;
        QTest::newRow("bus") << SIGBUS << int(BUS_ADRERR) << false << 0xC0000006u;
        // The signal is not enough: two kinds of SIGBUS, and below two kinds of SIGILL, are told
        // apart by the detail code.
        QTest::newRow("bus misaligned") << SIGBUS << int(BUS_ADRALN) << false << 0x80000002u;
        QTest::newRow("divide by zero") << SIGFPE << int(FPE_INTDIV) << false << 0xC0000094u;
        QTest::newRow("illegal") << SIGILL << int(ILL_ILLOPC) << false << 0xC000001Du;
        QTest::newRow("privileged") << SIGILL << int(ILL_PRVOPC) << false << 0xC0000096u;
        QTest::newRow("abort") << SIGABRT << 0 << false << 0x40000015u;
    }
    void signalCodes()
    {
        QFETCH(int, signal);
        QFETCH(int, code);
        QFETCH(bool, overflow);
        QFETCH(uint, expected);
        QCOMPARE(crashCodeForSignal(signal, code, overflow), expected);
    }

    void localTimeStamp()
    {
        char out[64] = {};
        // One hour east of UTC moves this moment past midnight and from the leap day into March,
        // so day, month and leap year all have to be worked out correctly.
        platform::appendLocalTime(out, sizeof out, 1709251199, 3600);  // 2024-02-29 23:59:59 UTC
        QCOMPARE(QString::fromLatin1(out), QStringLiteral("2024-03-01 00-59-59"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The function appends to the text already in the buffer, so the first result must be
        // cleared.
        out[0] = '\0';
        platform::appendLocalTime(out, sizeof out, now, QDateTime::currentDateTime().offsetFromUtc());
        // The second check compares with Qt's own calendar for the present moment and the offset
        // of this machine.
        QCOMPARE(QString::fromLatin1(out), QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
