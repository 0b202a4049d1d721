// The receiver screenshot against the fake receiver's HTTP service on a
// loopback address of its own: the saved file, the toast, and every way a
// shot can fail (error status, short body, too much, too slow, bad address,
// no folder), each leaving no file behind.
#include "fake_receiver/screencap_responder.h"
#include "fake_receiver/screenshot_server.h"
#include "ui/windows/desktop_screenshot.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWidget>
#include <QtTest>

namespace {
const QString kReceiver = QStringLiteral("127.0.0.123");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT
private:
    QString folder;
    std::unique_ptr<QWidget> preview;
    desktop_screenshot* shot = nullptr;
    std::unique_ptr<ScreenshotServer> server;

    // Everything in the pictures folder, hidden files included.
    QStringList files() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Clicks the button and waits for the one result. Returns it.
    QPair<bool, QString> click(int timeoutMs = 10000)
    {
        QSignalSpy done(shot, &desktop_screenshot::screenShotFinished);
        shot->button()->click();
        // Failures found before any request report at once.
        if (done.isEmpty() && !done.wait(timeoutMs))
            return {false, QStringLiteral("no result")};
        return {done.at(0).at(0).toBool(), done.at(0).at(1).toString()};
    }

private slots:
    void init()
    {
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(folder.startsWith(QDir::homePath()));
        QDir(folder).removeRecursively();
        preview = std::make_unique<QWidget>();
        preview->setGeometry(100, 100, 960, 540);
        shot = new desktop_screenshot(preview.get());
        shot->setReceiverAddress(kReceiver);
        server = std::make_unique<ScreenshotServer>();
        QVERIFY2(server->listen(QHostAddress(kReceiver), 8000), qPrintable(server->errorString()));
    }

    void cleanup()
    {
        server.reset();
        preview.reset();
    }

    void widgets()
    {
        QCOMPARE(shot->buttonWindow()->size(), QSize(32, 32));
        QCOMPARE(shot->toastWindow()->size(), QSize(300, 40));
        QCOMPARE(shot->button()->toolTip(), QStringLiteral("The screenshot will be saved to ") + folder);
        QVERIFY(!shot->isButtonVisible());
        shot->upScreenShotWidgetSlot();  // a hidden button stays hidden
        QVERIFY(!shot->isButtonVisible());
        preview->show();
        shot->showButton();
        QVERIFY(shot->isButtonVisible());
        shot->upScreenShotWidgetSlot();
        QVERIFY(shot->isButtonVisible());
        QCOMPARE(shot->buttonWindow()->geometry().bottomRight(),
                 preview->mapToGlobal(QPoint(preview->width() - 1, preview->height() - 1)));
        shot->hideButton();
        QVERIFY(!shot->isButtonVisible());
    }

    void saves_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunk");
        QTest::newRow("picture") << 0 << 0;
        QTest::newRow("picture in pieces") << 0 << 4000;
        QTest::newRow("1025 bytes") << 1025 << 0;
    }

    // The body, byte for byte, under the pictures folder (created), with the
    // success toast.
    void saves()
    {
        QFETCH(int, size);
        QFETCH(int, chunk);
        QByteArray picture = ScreenCapResponder::pattern(1280, 720, 7);
        if (size)
            picture = picture.left(size);
        server->setPicture(picture);
        server->setChunking(chunk, 30);
        QVERIFY(!QDir(folder).exists());
        const auto [saved, path] = click();
        QVERIFY(saved);
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        QVERIFY(QRegularExpression(QStringLiteral("^LumivexServer_ScreenShot_\\d{14}\\.png$"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch());
        QCOMPARE(readFile(path), picture);
        QCOMPARE(files(), QStringList{QFileInfo(path).fileName()});
        QVERIFY(QFileInfo(path).permissions() & QFile::ReadOther);
        QVERIFY(shot->toastWindow()->isVisible());
        QCOMPARE(shot->toastLabel()->text(), QStringLiteral("Screenshot saved"));
        QVERIFY(shot->toastLabel()->styleSheet().contains(QStringLiteral("#019CDE")));
        QVERIFY(!shot->isDownloading());
        // The toast goes after 1500 ms.
        QTest::qWait(1200);
        QVERIFY(shot->toastWindow()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!shot->toastWindow()->isVisible(), 1000);
    }

    void fails_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("maxMs");
        QTest::addColumn<int>("withinMs");
        QTest::addColumn<bool>("sizeCut");  // stopped by the size limit
        QTest::newRow("404 with a page") << "404" << 0 << 5000 << false;
        QTest::newRow("1024 bytes") << "short" << 0 << 5000 << false;
        QTest::newRow("50 MB") << "big" << 0 << 15000 << true;
        QTest::newRow("never ends") << "endless" << 0 << 15000 << true;
        QTest::newRow("trickles forever") << "trickle" << 1500 << 4000 << false;
        QTest::newRow("never answers") << "silent" << 1500 << 4000 << false;
    }

    // Failure toast, no file and no partial file, within the limits.
    void fails()
    {
        QFETCH(QString, mode);
        QFETCH(int, maxMs);
        QFETCH(int, withinMs);
        QFETCH(bool, sizeCut);
        ScreenshotServer::Mode m;
        QVERIFY(ScreenshotServer::parseMode(mode, &m));
        server->setMode(m);
        server->setPicture(ScreenCapResponder::pattern(1280, 720, 7));
        if (maxMs)
            shot->setLimits(desktop_screenshot::kMaxBytes, maxMs);
        QElapsedTimer t;
        t.start();
        const auto [saved, path] = click(withinMs);
        QVERIFY(!saved);
        QVERIFY(path.isEmpty());
        QVERIFY(t.elapsed() < withinMs);
        QVERIFY2(files().isEmpty(), qPrintable(files().join(',')));
        QVERIFY(shot->toastWindow()->isVisible());
        QCOMPARE(shot->toastLabel()->text(), QStringLiteral("The screenshot could not be saved"));
        QVERIFY(shot->toastLabel()->styleSheet().contains(QStringLiteral("#dc4b29")));
        // The transfer was cut off near the size limit, not run to its end.
        QVERIFY2(server->bodyBytesSent() < desktop_screenshot::kMaxBytes + 8 * 1024 * 1024,
                 qPrintable(QString::number(server->bodyBytesSent())));
        if (sizeCut)
            QVERIFY(server->bodyBytesSent() >= desktop_screenshot::kMaxBytes);
        else if (maxMs)
            QVERIFY(t.elapsed() >= maxMs);
        QTRY_COMPARE(server->openConnections(), 0);
    }

    // Two shots in one second: two whole files; a file already there with
    // the shot's name is never touched.
    void sameSecond()
    {
        const QByteArray first = ScreenCapResponder::pattern(640, 360, 1);
        const QByteArray second = ScreenCapResponder::pattern(640, 360, 2);
        QVERIFY(QDir().mkpath(folder));
        // Files of this second and the next two, as another program left them.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList kept;
        for (int s = 0; s < 3; ++s) {
            QFile f(folder + QLatin1Char('/') + desktop_screenshot::fileNameFor(now.addSecs(s)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
            kept << f.fileName();
        }
        server->setPicture(first);
        const auto a = click();
        server->setPicture(second);
        const auto b = click();
        QVERIFY(a.first && b.first);
        QVERIFY(a.second != b.second);
        QCOMPARE(readFile(a.second), first);
        QCOMPARE(readFile(b.second), second);
        for (const QString& k : kept)
            QCOMPARE(readFile(k), QByteArray("keep me"));
        QCOMPARE(files().size(), 5);
    }

    // A click while a shot runs replaces it: only the new one reports, and
    // the old one leaves nothing behind.
    void clickWhileRunning()
    {
        const QByteArray picture = ScreenCapResponder::pattern(640, 360, 3);
        server->setPicture(picture);
        server->setChunking(2000, 100);
        QSignalSpy done(shot, &desktop_screenshot::screenShotFinished);
        shot->button()->click();
        QTRY_VERIFY(server->bodyBytesSent() > 0);
        QVERIFY(shot->isDownloading());
        server->setChunking(0, 0);
        shot->button()->click();
        QTRY_COMPARE(done.size(), 1);
        QTest::qWait(300);
        QCOMPARE(done.size(), 1);
        QVERIFY(done.at(0).at(0).toBool());
        QCOMPARE(readFile(done.at(0).at(1).toString()), picture);
        QCOMPARE(files().size(), 1);
    }

    void badAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("host name") << "localhost";
        QTest::newRow("with a port") << "127.0.0.123:80";
        QTest::newRow("with a path") << "127.0.0.123/x";
        QTest::newRow("user part") << "a@127.0.0.123";
        QTest::newRow("short form") << "127.1";
        QTest::newRow("IPv6") << "::1";
    }

    // Only a dotted IPv4 address becomes a request.
    void badAddress()
    {
        QFETCH(QString, address);
        QVERIFY(!desktop_screenshot::screenShotUrl(address).isValid());
        shot->setReceiverAddress(address);
        const auto [saved, path] = click();
        QVERIFY(!saved);
        QCOMPARE(server->requestCount(), 0);
        QCOMPARE(shot->toastLabel()->text(), QStringLiteral("The screenshot could not be saved"));
        QCOMPARE(desktop_screenshot::screenShotUrl(kReceiver).toString(),
                 QStringLiteral("http://127.0.0.123:8000/remote/screencapture"));
    }

    // No receiver on the port, and a pictures folder that cannot be made.
    void nothingToSaveTo()
    {
        server.reset();
        auto r = click();
        QVERIFY(!r.first);
        QVERIFY(files().isEmpty());

        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        r = click();
        QVERIFY(!r.first);
        QCOMPARE(shot->toastLabel()->text(), QStringLiteral("The screenshot could not be saved"));
        QFile::remove(folder);
    }

    void fileName()
    {
        QCOMPARE(desktop_screenshot::fileNameFor(QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9))),
                 QStringLiteral("LumivexServer_ScreenShot_20240303140509.png"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // English texts come from the program's own table.
    QTranslator tr;
    if (tr.load(QStringLiteral(":/res/en.qm")))
        app.installTranslator(&tr);
    ScreenshotTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_screenshot.moc"
