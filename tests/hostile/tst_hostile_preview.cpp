// The preview window against a receiver that sends pictures it should not:
// other formats (some slow to draw, some naming local files or a FIFO), and
// a JPEG stream that the PC decodes slowly. The window keeps answering X
// pings, shows only JPEG and PNG, reads no local file, and drops older
// pictures instead of queueing them.
#include "fake_receiver/screencap_responder.h"
#include "hostile/xping.h"
#include "link/fake_receiver_process.h"
#include "link/imageloader.h"
#include "ui/windows/desktop_preview.h"

#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QImage shownImage(desktop_preview& p)
{
    return p.imageLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts every open or read of the watched paths.
class OpenWatch {
public:
    OpenWatch() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { close(fd); }
    bool watch(const QString& path)
    {
        return inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }
    int events()
    {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        ssize_t len;
        while ((len = read(fd, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + len;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                ++n;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return n;
    }

private:
    int fd;
};
}  // namespace

class TestHostilePreview : public QObject {
    Q_OBJECT
    QString ip, ns;
    QTemporaryDir dir;
    QString fifo, secret;

private slots:
    void initTestCase()
    {
        ip = qEnvironmentVariable("LUMIVEX_IP_PEER");
        ns = qEnvironmentVariable("LUMIVEX_NS_PEER");
        QVERIFY2(!ip.isEmpty(), "needs the namespace harness");
        QVERIFY(dir.isValid());
        fifo = dir.path() + QStringLiteral("/pipe");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A local picture a hostile SVG would show if it were drawn.
        secret = dir.path() + QStringLiteral("/secret.png");
        QFile f(secret);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ScreenCapResponder::pattern(640, 360, 77));
    }

    void refusedPicturesChangeNothing_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::newRow("svg") << "hostile:svg";
        QTest::newRow("250 kB slow svg") << "hostile:slow-svg";
        QTest::newRow("svg naming a fifo") << "hostile:svg-image:" + fifo;
        QTest::newRow("svg naming a local file") << "hostile:svg-image:" + secret;
        QTest::newRow("svg naming a file url") << "hostile:svg-image:file://" + secret;
        QTest::newRow("gif") << "hostile:gif";
        QTest::newRow("bmp") << "hostile:bmp";
        QTest::newRow("xpm") << "hostile:xpm";
        QTest::newRow("ppm") << "hostile:ppm";
    }
    void refusedPicturesChangeNothing()
    {
        QFETCH(QString, picture);
        OpenWatch opens;
        QVERIFY(opens.watch(fifo) && opens.watch(secret));
        FakeReceiverProcess peer;
        QVERIFY(peer.start({"--address", ip, "--screencap", picture}, ns));

        desktop_preview preview;
        preview.startPreview(ip, 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // The last good picture, which must stay.
        const QImage good = ScreenCapResponder::patternImage(320, 180, 4);
        emit preview.imageLoader()->imageLoadSuccess(ScreenCapResponder::pattern(320, 180, 4));
        QTRY_COMPARE(shownImage(preview), good);

        XPinger ping(preview.winId());
        ping.start();
        PreviewDecoder* decoder = preview.pictureDecoder();
        QTRY_VERIFY_WITH_TIMEOUT(decoder->refusedCount() >= 5, 8000);
        ping.finish();
        QVERIFY(ping.answered() >= 10);
        QString why;
        QVERIFY2(ping.keptAnswering(100, &why), qPrintable(why));
        QCOMPARE(shownImage(preview), good);
        QCOMPARE(decoder->decodedCount(), 1);
        preview.stopPreview();

        // Nothing opened the FIFO or the file: no reader waits on the FIFO,
        // and neither path saw an open.
        const int w = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        const int err = errno;
        if (w >= 0)
            close(w);
        QVERIFY(w < 0 && err == ENXIO);
        QCOMPARE(opens.events(), 0);
    }

    // Pictures at five a second, each taking 600 ms to decode: the window
    // keeps answering and keeps showing new pictures; the ones that arrive
    // while a decode runs are dropped, all but the newest.
    void slowDecodeKeepsTheStreamShowing()
    {
        FakeReceiverProcess peer;
        QVERIFY(peer.start({"--address", ip, "--screencap", "jpeg:640:360:1,jpeg:640:360:2,jpeg:640:360:3"}, ns));
        QList<QImage> served;
        for (int seed = 1; seed <= 3; ++seed)
            served << QImage::fromData(ScreenCapResponder::jpegPattern(640, 360, seed), "JPEG")
                          .convertToFormat(QImage::Format_RGB32);

        desktop_preview preview;
        PreviewDecoder* decoder = preview.pictureDecoder();
        decoder->setExtraDecodeMs(600);
        preview.startPreview(ip, 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        XPinger ping(preview.winId());
        ping.start();

        QElapsedTimer clock;
        clock.start();
        qint64 lastKey = 0;
        int changes = 0;
        while (clock.elapsed() < 5000) {
            QTest::qWait(20);
            const QPixmap shown = preview.imageLabel()->pixmap(Qt::ReturnByValue);
            if (!shown.isNull() && shown.cacheKey() != lastKey) {
                lastKey = shown.cacheKey();
                ++changes;
                QVERIFY(served.contains(shown.toImage().convertToFormat(QImage::Format_RGB32)));
            }
        }
        ping.finish();
        QVERIFY2(changes >= 4, qPrintable(QString::number(changes)));
        QVERIFY2(decoder->droppedCount() >= 5, qPrintable(QString::number(decoder->droppedCount())));
        // Decodes never fall behind by more than the one waiting picture.
        QVERIFY(decoder->decodedCount() <= 5000 / 600 + 1);
        QString why;
        QVERIFY2(ping.keptAnswering(100, &why), qPrintable(why));
        preview.stopPreview();
    }
};

QTEST_MAIN(TestHostilePreview)
#include "tst_hostile_preview.moc"
