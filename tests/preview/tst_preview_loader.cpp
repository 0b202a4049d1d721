// The preview loader against the fake receiver's getScreenCap responder on
// a loopback address of its own: which pictures come through a fragment
// stream with faults, byte for byte and pixel for pixel, and that a silent
// or absent receiver costs neither a core nor unbounded memory.
#include "fake_receiver/screencap_responder.h"
#include "link/imageloader.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>
#include <ctime>

namespace {
const QHostAddress kReceiver(QStringLiteral("127.0.0.121"));

QList<QByteArray> pictures(int n)
{
    QList<QByteArray> out;
    for (int i = 0; i < n; ++i)
        out << ScreenCapResponder::pattern(640, 360, 10 + i);
    return out;
}

// PNG chunk checksum, so that a forged header reads as valid.
quint32 crc32(const QByteArray& data)
{
    quint32 c = 0xffffffffu;
    for (const char ch : data) {
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// 44-byte header and payload, as the receiver sends a fragment.
QByteArray fragment(qint32 type, qint32 total, qint32 index, qint32 count, qint32 length, const QByteArray& payload)
{
    QByteArray d(44, '\0');
    auto put = [&d](int at, qint32 v) { qToBigEndian<qint32>(v, reinterpret_cast<uchar*>(d.data()) + at); };
    put(0, type);
    put(16, total);
    put(20, index);
    put(24, count);
    put(36, length);
    return d + payload;
}
}  // namespace

class PreviewLoaderTest : public QObject {
    Q_OBJECT
private:
    QList<QByteArray> emitted;

    // Runs a loader until the responder has seen `requests` requests.
    void runLoader(ScreenCapResponder* responder, int requests, int versionCode = 0)
    {
        ImageLoader loader(kReceiver.toString());
        loader.setServerVersionCode(versionCode);
        connect(&loader, &ImageLoader::imageLoadSuccess, this, [this](QByteArray b) { emitted << b; });
        loader.startThread();
        QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount() >= requests, 10000);
        QElapsedTimer t;
        t.start();
        loader.stop();
        QVERIFY2(t.elapsed() < 500, "stop took too long");
        QCoreApplication::processEvents();
    }

private slots:
    void init() { emitted.clear(); }

    void request_data()
    {
        QTest::addColumn<int>("versionCode");
        QTest::addColumn<int>("port");
        QTest::newRow("no version code") << 0 << 48689;
        QTest::newRow("negative version code") << -3 << 48689;
        QTest::newRow("version code 5") << 5 << 48695;
    }

    // The request goes out at once and then about every 200 ms, to the port
    // the version code picks.
    void request()
    {
        QFETCH(int, versionCode);
        QFETCH(int, port);
        ScreenCapResponder responder;
        QVERIFY(responder.start(kReceiver));
        QList<int> ports;
        connect(&responder, &ScreenCapResponder::requestReceived, this,
                [&ports](quint16 p, QHostAddress, int) { ports << p; });
        QElapsedTimer t;
        t.start();
        ImageLoader loader(kReceiver.toString());
        loader.setServerVersionCode(versionCode);
        loader.startThread();
        QTRY_VERIFY_WITH_TIMEOUT(ports.size() >= 1, 2000);
        QVERIFY(t.elapsed() < 150);
        QTest::qWait(1000);
        loader.stop();
        QVERIFY2(ports.size() >= 5 && ports.size() <= 7, qPrintable(QString::number(ports.size())));
        for (int p : ports)
            QCOMPARE(p, port);
        QVERIFY(ScreenCapResponder::isRequest(ImageLoader::screenCapRequest()));
    }

    void reassembly_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<QList<int>>("shown");  // answers (1-based) whose picture comes through

        // Four answers, then the receiver falls silent. The first answer of a
        // run is never shown: the loader may have joined in its middle.
        QTest::newRow("in order") << "silent@5" << 1 << QList<int>{2, 3, 4};
        QTest::newRow("numbered from 0") << "silent@5" << 0 << QList<int>{2, 3, 4};
        QTest::newRow("one lost") << "lose=1@2,silent@5" << 1 << QList<int>{3, 4};
        QTest::newRow("first lost") << "lose=0@3,silent@5" << 1 << QList<int>{2, 4};
        // The end never comes, and the next picture's start is out of order.
        QTest::newRow("last lost") << "lose=LAST@2,silent@5" << 1 << QList<int>{4};
        QTest::newRow("duplicated") << "dup=3@2,silent@5" << 1 << QList<int>{3, 4};
        QTest::newRow("swapped") << "swap=2@3,silent@5" << 1 << QList<int>{2, 4};
        QTest::newRow("negative length") << "neglen=1@2,silent@5" << 1 << QList<int>{3, 4};
        QTest::newRow("length past the end") << "biglen=4@3,silent@5" << 1 << QList<int>{2, 4};
        QTest::newRow("other type") << "type=2@4,silent@5" << 1 << QList<int>{2, 3};
        QTest::newRow("short datagram") << "short@3,silent@5" << 1 << QList<int>{2, 3, 4};
        // Passed on as they are; the decoder refuses it (checked below).
        QTest::newRow("corrupt picture") << "corrupt@3,silent@5" << 1 << QList<int>{2, 3, 4};
        QTest::newRow("receiver falls silent") << "silent@3" << 1 << QList<int>{2};
    }

    void reassembly()
    {
        QFETCH(QString, faults);
        QFETCH(int, firstIndex);
        QFETCH(QList<int>, shown);
        ScreenCapResponder responder;
        QVERIFY(responder.start(kReceiver));
        const QList<QByteArray> served = pictures(4);
        responder.setPictures(served);
        responder.setFirstIndex(firstIndex);
        QList<ScreenCapResponder::Fault> list;
        faults.replace(QLatin1String("LAST"), QString::number((served.at(1).size() - 1) / 1400));
        QVERIFY(ScreenCapResponder::parseFaults(faults, &list));
        responder.setFaults(list);

        runLoader(&responder, 7);

        // Which answer each emitted image is: a served picture, or answer
        // 3's garbled one.
        QByteArray garbled;
        if (faults.startsWith(QLatin1String("corrupt"))) {
            for (const QByteArray& d : responder.fragments(served.at(2), 3))
                garbled += d.mid(44);
        }
        QList<int> got;
        for (const QByteArray& b : emitted)
            got << (b == garbled ? 3 : served.indexOf(b) + 1);
        QCOMPARE(got, shown);

        // What came through shows pixel for pixel the picture drawn for its
        // answer, except the garbled one.
        for (int i = 0; i < emitted.size(); ++i) {
            const int answer = got.at(i);
            QImage decoded;
            const bool ok = decodePreviewImage(emitted.at(i), &decoded);
            if (!garbled.isEmpty() && emitted.at(i) == garbled) {
                QVERIFY(!ok);
                continue;
            }
            QVERIFY(ok);
            const QImage drawn = ScreenCapResponder::patternImage(640, 360, 10 + answer - 1);
            QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
        }
        if (faults.startsWith(QLatin1String("corrupt"))) {
            QVERIFY(garbled != served.at(2));
            QImage decoded(7, 7, QImage::Format_RGB32);
            QVERIFY(!decodePreviewImage(garbled, &decoded));
            QCOMPARE(decoded.size(), QSize(7, 7));
        }
    }

    // A picture larger than the receive buffer is dropped, and the loader
    // goes on with the next one.
    void oversizePicture()
    {
        ScreenCapResponder responder;
        QVERIFY(responder.start(kReceiver));
        QList<QByteArray> served = pictures(4);
        served[1] = QByteArray(PreviewReassembler::kMaxImageBytes + 5000, 'z');
        responder.setPictures(served);
        responder.setFragmentSize(8000);
        QList<ScreenCapResponder::Fault> list;
        QVERIFY(ScreenCapResponder::parseFaults(QStringLiteral("silent@5"), &list));
        responder.setFaults(list);
        runLoader(&responder, 7);
        QCOMPARE(emitted, (QList<QByteArray>{served.at(2), served.at(3)}));
    }

    // A new run starts clean: nothing the previous run left half-done is
    // finished with the new run's fragments or shown by it.
    void newRunStartsClean()
    {
        ScreenCapResponder responder;
        QVERIFY(responder.start(kReceiver));
        const QList<QByteArray> served = pictures(4);
        responder.setPictures(served);
        QList<ScreenCapResponder::Fault> list;
        // Answer 2 ends without its last fragment: an image is left in progress.
        const QString last = QString::number((served.at(1).size() - 1) / 1400);
        QVERIFY(ScreenCapResponder::parseFaults(QStringLiteral("lose=%1@2,silent@3").arg(last), &list));
        responder.setFaults(list);
        runLoader(&responder, 4);
        QVERIFY(emitted.isEmpty());

        // The second run: four answers; its first is dropped, the rest come.
        const int before = responder.requestCount();
        QVERIFY(ScreenCapResponder::parseFaults(QStringLiteral("silent@%1").arg(before + 5), &list));
        responder.setFaults(list);
        runLoader(&responder, before + 7);
        QList<QByteArray> expected;
        for (int answer = before + 2; answer <= before + 4; ++answer)
            expected << served.at((answer - 1) % served.size());
        QCOMPARE(emitted, expected);
    }

    // Without answers the loop waits instead of spinning, keeps asking, and
    // picks up a receiver that (re)appears; stop stays prompt.
    void silentOrAbsentReceiver()
    {
        ImageLoader loader(kReceiver.toString());
        connect(&loader, &ImageLoader::imageLoadSuccess, this, [this](QByteArray b) { emitted << b; });
        loader.startThread();
        // Nothing listens: every request comes back refused.
        const double cpu0 = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(1500);
        const double cpuShare = (processCpuMs() - cpu0) / wall.elapsed();
        QVERIFY2(cpuShare < 0.2, qPrintable(QString::number(cpuShare)));

        ScreenCapResponder responder;
        QVERIFY(responder.start(kReceiver));
        responder.setPictures(pictures(2));
        QTRY_VERIFY_WITH_TIMEOUT(emitted.size() >= 2, 5000);

        // Silent from now on.
        QList<ScreenCapResponder::Fault> list;
        QVERIFY(ScreenCapResponder::parseFaults(QStringLiteral("silent"), &list));
        responder.setFaults(list);
        const int requests = responder.requestCount();
        const double cpu1 = processCpuMs();
        wall.restart();
        QTest::qWait(1500);
        const double share = (processCpuMs() - cpu1) / wall.elapsed();
        QVERIFY2(share < 0.2, qPrintable(QString::number(share)));
        QVERIFY(responder.requestCount() >= requests + 5);
        QElapsedTimer t;
        t.start();
        loader.stop();
        QVERIFY(t.elapsed() < 500);
    }

    // Direct feeds of what a socket could deliver.
    void boundedBuffer()
    {
        PreviewReassembler r;
        QByteArray image;
        const QByteArray payload(1400, 'p');
        // Fragments numbered 0 with no image in progress keep adding up.
        for (int i = 0; i < 1000; ++i) {
            QVERIFY(!r.take(fragment(1, 999999, 0, 5, payload.size(), payload), &image));
            QVERIFY(r.bufferedBytes() <= PreviewReassembler::kMaxImageBytes);
        }
        // Lengths that do not fit the datagram are refused without reading.
        QVERIFY(!r.take(fragment(1, 10, 1, 2, -2000, payload), &image));
        QVERIFY(!r.take(fragment(1, 10, 1, 2, INT_MAX, payload), &image));
        QVERIFY(!r.take(fragment(1, 10, 1, 2, payload.size() + 1, payload), &image));
        QVERIFY(!r.take(QByteArray(30, '\1'), &image));
        // Extreme numbers: no overflow in the order checks.
        QVERIFY(!r.take(fragment(1, INT_MIN, INT_MAX, INT_MAX, 1, "x"), &image));
        QVERIFY(!r.take(fragment(1, INT_MIN, INT_MIN, INT_MIN, 1, "x"), &image));
    }

    // The rules as given, fed directly: the cases a stream test cannot pin down.
    void rules()
    {
        PreviewReassembler r;
        QByteArray image;
        auto whole = [&](int first, const QList<QByteArray>& parts, int total, QByteArray* out) {
            bool done = false;
            const int count = first + parts.size() - 1;
            for (int i = 0; i < parts.size(); ++i)
                done = r.take(fragment(1, total, first + i, count, parts.at(i).size(), parts.at(i)), out) || done;
            return done;
        };
        const QList<QByteArray> abc{"aaaa", "bbbb", "cc"};
        QVERIFY(!whole(1, abc, 10, &image));  // the first image is never shown
        QVERIFY(whole(1, abc, 10, &image));
        QCOMPARE(image, QByteArray("aaaabbbbcc"));
        QVERIFY(!whole(1, abc, 11, &image));  // size differs from totalSize
        QVERIFY(whole(1, abc, 10, &image));
        // Type 2 changes nothing.
        QVERIFY(!r.take(fragment(2, 10, 1, 3, 4, "zzzz"), &image));
        QVERIFY(whole(1, abc, 10, &image));
        // A single-fragment image never ends by itself.
        QVERIFY(!whole(1, {"solo"}, 4, &image));
        r.reset();
        // A start (index 0) while an image is in progress shows what was
        // gathered when it exceeds the previous totalSize by over 2500 bytes.
        const QByteArray big(3000, 'q');
        QVERIFY(!whole(1, abc, 10, &image));  // intact from now on
        QVERIFY(!r.take(fragment(1, 100, 1, 9, big.size(), big), &image));
        QVERIFY(!r.take(fragment(1, 100, 2, 9, 4, "rest"), &image));
        QVERIFY(r.take(fragment(1, 100, 0, 9, 4, "next"), &image));
        QCOMPARE(image, big + "rest");
    }

    // The decoder reads the size first and refuses pictures beyond its limits.
    void decoderLimits()
    {
        QImage huge(kPreviewMaxSide + 1, 8, QImage::Format_RGB32);
        huge.fill(Qt::red);
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        QVERIFY(huge.save(&b, "PNG"));
        QImage out;
        QVERIFY(!decodePreviewImage(bytes, &out));
        QVERIFY(out.isNull());

        // A PNG header that claims 30000 x 30000 pixels.
        QByteArray fake = ScreenCapResponder::pattern(16, 16, 1);
        qToBigEndian<quint32>(30000, reinterpret_cast<uchar*>(fake.data()) + 16);
        qToBigEndian<quint32>(30000, reinterpret_cast<uchar*>(fake.data()) + 20);
        qToBigEndian<quint32>(crc32(fake.mid(12, 17)), reinterpret_cast<uchar*>(fake.data()) + 29);
        QVERIFY(!decodePreviewImage(fake, &out));
        QVERIFY(!decodePreviewImage(QByteArray(), &out));
        QVERIFY(!decodePreviewImage(QByteArray("\xff\xd8\xff\xd9", 4), &out));

        QVERIFY(decodePreviewImage(ScreenCapResponder::pattern(1280, 720, 3), &out));
        QCOMPARE(out.size(), QSize(1280, 720));
    }
};

QTEST_MAIN(PreviewLoaderTest)
#include "tst_preview_loader.moc"
