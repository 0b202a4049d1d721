// Reverse control with a recording injector: what each receiver message
// asks of the desktop, forwarding to the companion service, the keyboard
// toggle and bad streams.
#include "app/settings.h"
#include "fake_receiver/reverse_writer.h"
#include "link/pointercontrl.h"
#include "recording_injector.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <QtTest>
#include <csignal>

namespace {
const QString kPeer = QStringLiteral("127.0.61.21");
const QString kService = QStringLiteral("127.0.61.22");  // stands in for the companion service

using W = ReverseWriter;

// A recorded call that lets something go and presses nothing.
bool isRelease(const QString& call)
{
    // Key calls end in "press" or "release", as in "vk 11 ext press", so the last word decides.
    if (call.startsWith(QLatin1String("char ")) || call.startsWith(QLatin1String("vk ")))
        return call.endsWith(QLatin1String("release"));
    // The second word holds the flags in hex. "mouse 0014 0 0 0" has no down bit and no wheel bit
    // and counts as a release; "mouse 8006 0 0 0" contains a press as well and does not.
    if (call.startsWith(QLatin1String("mouse "))) {
        const uint flags = call.section(' ', 1, 1).toUInt(nullptr, 16);
        const uint downs = platform::MOUSE_LEFTDOWN | platform::MOUSE_RIGHTDOWN | platform::MOUSE_MIDDLEDOWN;
        return (flags & downs) == 0 && (flags & platform::MOUSE_WHEEL) == 0;
    }
    return false;
}

// The defaults describe one 1920x1080 screen without touch; a null `second` means there is no
// second screen.
struct Screens {
    QSize primary = QSize(1920, 1080);
    QRect second;
    bool touch = false;
};

// One cast's reverse control against a writer, with a recording injector.
struct Rig {
    // Shared with the injector, so the recorded calls can still be read after `control` has been
    // destroyed, as heldInputLetGo() does.
    std::shared_ptr<InjectionLog> log = std::make_shared<InjectionLog>();
    ReverseWriter writer;
    // Declared after the log and the writer and therefore destroyed before them, so the control is
    // gone before the things it works with.
    std::unique_ptr<pointercontrl> control;

    QString peer = kPeer;
    QString failure;  // why start() said no

    // The writer has to listen before the control is created, because the control is the side that
    // connects. On false, `failure` holds the text for the caller's QVERIFY2.
    bool start(Screens screens = Screens(), bool appMode = false, bool service = false,
               const QString& keyboard = QStringLiteral("true"))
    {
        if (!writer.listen(QHostAddress(peer))) {
            failure = writer.errorString();
            return false;
        }
        pointercontrl::Backends b;
        // A local copy lets the lambda below capture the shared pointer itself instead of `this`.
        auto log = this->log;
        b.makeInjector = [log, screens] {
            return std::make_unique<RecordingInjector>(log, screens.primary, screens.second, screens.touch);
        };
        b.serviceRunning = [service] { return service; };
        b.keyboardCommand = keyboard;
        b.forwardHost = kService;
        control = std::make_unique<pointercontrl>(peer, appMode, 0, b);
        // Waits for the connection, since bytes written earlier would have no receiver. The wait
        // also processes the events through which the writer accepts it.
        if (QTest::qWaitFor([this] { return writer.clientCount() == 1; }, 3000))
            return true;
        failure = QStringLiteral("%1 senders connected to %2 within 3 s, not one").arg(writer.clientCount()).arg(peer);
        return false;
    }
    // Sends and waits until `calls` injections were recorded (and a little
    // longer, so that extra ones would show).
    QStringList send(const QByteArray& bytes, int calls)
    {
        // `calls` is the total since the Rig started, not the number this message adds, because
        // take() leaves the recorded calls in the log. touch() therefore passes 3, 4, 5 and so on,
        // and cuts off the older calls with mid().
        writer.send(bytes);
        (void)QTest::qWaitFor([&] { return log->size() >= calls; }, 3000);
        // With 0 expected calls the wait above ends at once, so the longer pause is what gives
        // unwanted calls time to show up.
        QTest::qWait(calls == 0 ? 300 : 50);
        return log->take();
    }
};
}  // namespace

class TestReverse : public QObject {
    Q_OBJECT
private slots:
    void init();
    void keysymTable();
    void pointer_data();
    void pointer();
    void keys_data();
    void keys();
    void applicationWindowMode();
    void forwarding_data();
    void forwarding();
    void partialAndBadStreams();
    void touch();
    void mousePause();
    void keyboardToggle();
    void heldInputLetGo_data();
    void heldInputLetGo();
    void wheelFlood();
    void wheelLimiter_data();
    void wheelLimiter();
};

void TestReverse::init()
{
    // The switch is a saved setting that pointer() and forwarding() change, so it is put back
    // before each test and row.
    saveExtendScreenEnable(0);
}

void TestReverse::keysymTable()
{
    int n = 0;
    const KeysymMapEntry* t = pointercontrl::keysymTable(&n);
    QCOMPARE(n, 88);
    QSet<unsigned> seen;
    for (int i = 0; i < n; ++i)
        seen.insert(t[i].keysym);
    // As many different keysyms as entries means that no keysym is listed twice, so a lookup
    // cannot depend on the order of the table.
    QCOMPARE(seen.size(), 88);
}

void TestReverse::pointer_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QSize>("primary");
    QTest::addColumn<QRect>("second");
    QTest::addColumn<int>("extend");
    QTest::addColumn<QStringList>("calls");
    const QSize hd(1920, 1080);
    // 960*65535/1919 = 32784, 540*65535/1079 = 32797
    QTest::newRow("BE move centre") << W::mouseBigEndian(3, 960, 540) << hd << QRect() << 0
                                    << QStringList{"mouse 8001 32784 32797 0"};
    QTest::newRow("LE move centre") << W::mouseLittleEndian(2, 960, 540) << hd << QRect() << 0
                                    << QStringList{"mouse 8001 32784 32797 0"};
    // The result may exceed 65535: 1920*65535/1919 = 65569 and 1080*65535/1079 = 65595.
    // Coordinates one past the last pixel are passed on unclamped.
    QTest::newRow("BE corner") << W::mouseBigEndian(3, 1920, 1080) << hd << QRect() << 0
                               << QStringList{"mouse 8001 65569 65595 0"};
    // 7*1366/1920 = 4.98: truncated to 4 (BE), rounded to 5 (LE).
    QTest::newRow("BE truncates") << W::mouseBigEndian(3, 7, 0) << QSize(1366, 768) << QRect() << 0
                                  << QStringList{"mouse 8001 192 0 0"};
    // The pixel is then scaled by 65535/1365: pixel 4 gives 192 and pixel 5 gives 240, so the
    // one-pixel difference in rounding stays visible in the call.
    QTest::newRow("LE rounds") << W::mouseLittleEndian(2, 7, 0) << QSize(1366, 768) << QRect() << 0
                               << QStringList{"mouse 8001 240 0 0"};
    // Coordinates arrive on a 1920x1080 grid and are scaled to the screen first: 960*1280/1920 =
    // 640 px, then 640*65535/1279 = 32793. Vertically, 540 becomes 360 px and then 32813.
    QTest::newRow("smaller screen") << W::mouseBigEndian(3, 960, 540) << QSize(1280, 720) << QRect() << 0
                                    << QStringList{"mouse 8001 32793 32813 0"};
    // In this format an amount is multiplied by 25, so 2 becomes 50; action 8 gives a positive
    // value and action 16 a negative one.
    QTest::newRow("BE wheel forward") << W::mouseBigEndian(8, 960, 540, 2) << hd << QRect() << 0
                                      << QStringList{"mouse 8800 32784 32797 50"};
    QTest::newRow("BE wheel back") << W::mouseBigEndian(16, 960, 540, 2) << hd << QRect() << 0
                                   << QStringList{"mouse 8800 32784 32797 -50"};
    // The little-endian format passes the amount on unscaled, and here action 3 is the negative
    // direction and action 16 the positive one.
    QTest::newRow("LE wheel 3") << W::mouseLittleEndian(3, 960, 540, 3) << hd << QRect() << 0
                                << QStringList{"mouse 8801 32784 32797 -3"};
    QTest::newRow("LE wheel 16") << W::mouseLittleEndian(16, 960, 540, 3) << hd << QRect() << 0
                                 << QStringList{"mouse 8801 32784 32797 3"};
    // One message gives one call even where it covers a press and a release: action 5 becomes
    // 8006, which holds the left button's down bit (2) and up bit (4) together.
    QTest::newRow("BE actions") << W::mouseBigEndian(0, 0, 0) + W::mouseBigEndian(1, 0, 0) +
                                       W::mouseBigEndian(2, 0, 0) + W::mouseBigEndian(4, 0, 0) +
                                       W::mouseBigEndian(5, 0, 0)
                                << hd << QRect() << 0
                                << QStringList{"mouse 8005 0 0 0", "mouse 8002 0 0 0", "mouse 8060 0 0 0",
                                               "mouse 8018 0 0 0", "mouse 8006 0 0 0"};
    // Action numbers do not carry over between the formats: 1 presses the left button in the
    // big-endian one (8002) and releases it in this one (8005).
    QTest::newRow("LE actions") << W::mouseLittleEndian(0, 0, 0) + W::mouseLittleEndian(1, 0, 0) +
                                       W::mouseLittleEndian(4, 0, 0) + W::mouseLittleEndian(8, 0, 0)
                                << hd << QRect() << 0
                                << QStringList{"mouse 8003 0 0 0", "mouse 8005 0 0 0", "mouse 8009 0 0 0",
                                               "mouse 8011 0 0 0"};
    QTest::newRow("unknown actions") << W::mouseBigEndian(7, 0, 0) + W::mouseBigEndian(6, 0, 0) +
                                            W::mouseLittleEndian(5, 0, 0) + W::mouseLittleEndian(9, 0, 0)
                                     << hd << QRect() << 0 << QStringList{};
    // Extended screen right of the primary: 960*1280/1920 + 1920 = 2560 px,
    // 540*720/1080 = 360 px; 2560*65535/1919 = 87425, 360*65535/1079 = 21865.
    QTest::newRow("extended screen") << W::mouseBigEndian(3, 960, 540) << hd << QRect(1920, 0, 1280, 720) << 1
                                     << QStringList{"mouse 8001 87425 21865 0"};
    // Without a second screen the position falls back to the primary one, so the result equals the
    // plain centre row.
    QTest::newRow("extend switch without a second screen") << W::mouseBigEndian(3, 960, 540) << hd << QRect() << 1
                                                           << QStringList{"mouse 8001 32784 32797 0"};
}

void TestReverse::pointer()
{
    QFETCH(QByteArray, message);
    QFETCH(QSize, primary);
    QFETCH(QRect, second);
    QFETCH(int, extend);
    QFETCH(QStringList, calls);
    // Saved before the control exists, so it finds the row's value whenever it reads the setting.
    saveExtendScreenEnable(extend);
    Rig rig;
    Screens s;
    s.primary = primary;
    s.second = second;
    QVERIFY2(rig.start(s), qPrintable(rig.failure));
    QCOMPARE(rig.send(message, calls.size()), calls);
}

void TestReverse::keys_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("letter press") << W::key(true, 0x41) << QStringList{"char 41 press"};
    QTest::newRow("letter release") << W::key(false, 0x61) << QStringList{"char 61 release"};
    QTest::newRow("Latin-1 letter") << W::key(true, 0xE9) << QStringList{"char e9 press"};
    // Both control keys share key code 11; the extended mark alone tells right from left. Enter
    // and keypad Enter differ in the same way.
    QTest::newRow("right control is extended") << W::key(true, 0xFFE4) << QStringList{"vk 11 ext press"};
    QTest::newRow("left control") << W::key(false, 0xFFE3) << QStringList{"vk 11 release"};
    QTest::newRow("return") << W::key(true, 0xFF0D) << QStringList{"vk 0d press"};
    QTest::newRow("keypad enter") << W::key(true, 0xFF8D) << QStringList{"vk 0d ext press"};
    // Here the mark is the other way round: the separate Home key is extended and the one on the
    // keypad is not.
    QTest::newRow("home vs keypad home") << W::key(true, 0xFF50) + W::key(true, 0xFF95)
                                         << QStringList{"vk 24 ext press", "vk 24 press"};
    // The two ends of the function key range: the keysyms are 0x17 apart, and so are the key codes
    // 70 and 87.
    QTest::newRow("F1 and F24") << W::key(true, 0xFFBE) + W::key(true, 0xFFD5)
                                << QStringList{"vk 70 press", "vk 87 press"};
    // 0x7F and 0x9F lie in the gap between printable ASCII and printable Latin-1, so they are
    // neither sent as characters nor looked up with success.
    QTest::newRow("unknown keysym") << W::key(true, 0x1234) + W::key(true, 0x7F) + W::key(true, 0x9F)
                                    << QStringList{};
    QTest::newRow("euro sign") << W::unicode(0x20AC) << QStringList{"unicode 20ac"};
    // 0x1F600 & 0xFFFF = 0xF600: the upper bits are dropped and no surrogate pair is made.
    QTest::newRow("low 16 bits used") << W::unicode(0x1F600) << QStringList{"unicode f600"};
}

void TestReverse::keys()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, calls);
    Rig rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    QCOMPARE(rig.send(message, calls.size()), calls);
}

void TestReverse::applicationWindowMode()
{
    Rig rig;
    Screens s;
    s.touch = true;
    // Mouse and touch stay with the receiver's view; keys still type here.
    QVERIFY2(rig.start(s, true, true), qPrintable(rig.failure));
    const QByteArray all = W::mouseBigEndian(3, 960, 540) + W::mouseLittleEndian(2, 1, 1) + W::touch(0, 5, 5) +
                           W::key(true, 0x41) + W::unicode(0x20AC);
    // Five messages give two calls. The service is reported as running, yet the keys are injected
    // here, so this mode also turns forwarding off.
    QCOMPARE(rig.send(all, 2), QStringList({"char 41 press", "unicode 20ac"}));
}

void TestReverse::forwarding_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("extend");
    QTest::addColumn<bool>("appMode");
    QTest::addColumn<bool>("forwarded");
    QTest::newRow("service runs") << true << 0 << false << true;
    QTest::newRow("service not running") << false << 0 << false << false;
    QTest::newRow("extended screen") << true << 1 << false << false;
    QTest::newRow("application window") << true << 0 << true << false;
}

void TestReverse::forwarding()
{
    QFETCH(bool, service);
    QFETCH(int, extend);
    QFETCH(bool, appMode);
    QFETCH(bool, forwarded);
    saveExtendScreenEnable(extend);
    QUdpSocket first, second;
    // Both sockets are bound before the Rig starts, since a datagram sent to an unbound port would
    // be lost.
    QVERIFY2(first.bind(QHostAddress(kService), PORT_INPUT_SERVICE_FIRST), qPrintable(first.errorString()));
    QVERIFY2(second.bind(QHostAddress(kService), PORT_INPUT_SERVICE_SECOND), qPrintable(second.errorString()));
    QList<QPair<int, QByteArray>> arrivals;  // (port, datagram) in arrival order
    // Reads until the socket is empty because one readyRead can stand for several datagrams. Both
    // sockets append to one list, which is what makes their relative order testable.
    auto drain = [&arrivals](QUdpSocket* s, int port) {
        while (s->hasPendingDatagrams()) {
            QByteArray d(int(s->pendingDatagramSize()), '\0');
            s->readDatagram(d.data(), d.size());
            arrivals.append({port, d});
        }
    };
    connect(&first, &QUdpSocket::readyRead, this, [&] { drain(&first, 51060); });
    connect(&second, &QUdpSocket::readyRead, this, [&] { drain(&second, 51050); });

    Rig rig;
    QVERIFY2(rig.start(Screens(), appMode, service), qPrintable(rig.failure));
    QTest::qWait(100);  // the service check is made right after the thread starts
    // Despite its name this is a Return key press, chosen because it gives exactly one call when
    // it is handled here.
    const QByteArray move = W::key(true, 0xFF0D);
    const QByteArray toggle = W::key(true, pointercontrl::kKeyboardToggleKeysym);
    rig.writer.send(move + toggle);
    // A fixed wait, because the rows without forwarding have no arrival to wait for.
    QTest::qWait(400);
    if (forwarded) {
        // The Return message goes unchanged to both ports, first 51060 and then 51050. The toggle
        // is kept back, otherwise there would be four arrivals.
        QCOMPARE(arrivals.size(), 2);
        QCOMPARE(arrivals.at(0), qMakePair(51060, move));
        QCOMPARE(arrivals.at(1), qMakePair(51050, move));
        QCOMPARE(rig.log->size(), 0);
    } else {
        QCOMPARE(arrivals.size(), 0);
        QCOMPARE(rig.log->take(), QStringList{"vk 0d press"});
    }
}

void TestReverse::partialAndBadStreams()
{
    Rig rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    const QByteArray a = W::mouseBigEndian(3, 960, 540);
    const QByteArray b = W::key(true, 0x41);
    // 13 bytes: one message and five of the next.
    QCOMPARE(rig.send(a + b.left(5), 1), QStringList{"mouse 8001 32784 32797 0"});
    // The last three bytes complete the key message. It is the second call in the log, hence index
    // 1, and value() gives an empty string instead of asserting if it is absent.
    QCOMPARE(rig.send(b.mid(5), 1).value(1), QStringLiteral("char 41 press"));
    // Unknown types and a message cut by the end of the stream do nothing.
    QByteArray junk;
    // An unknown type must still use up its full 8 bytes; otherwise the 0xff filler would be read
    // as the start of further messages.
    for (int t : {0, 1, 7, 9, 0x7f, 0xff}) {
        QByteArray m(8, char(0xff));
        m[0] = char(t);
        junk += m;
    }
    // The three bytes of `a` at the end stay pending; the noise below has to allow for them.
    QCOMPARE(rig.send(junk + a.left(3), 0).size(), 2);
    // Random bytes (whole messages, so the stream stays aligned) do no
    // harm, and the next real message is handled as usual.
    QRandomGenerator random(1234);
    // 3 pending bytes and 4093 new ones make 4096, which is 512 whole messages, so the real
    // message afterwards starts on a boundary. The fixed seed gives the same noise in each run.
    QByteArray noise(4096 - 3, '\0');  // completes the cut message first
    for (char& c : noise)
        c = char(random.bounded(256));
    rig.writer.send(noise);
    rig.writer.send(W::mouseBigEndian(3, 1919, 0));
    // The noise may inject any number of calls, so only the last one is compared: x = 1919 is the
    // last pixel and maps to exactly 65535.
    QTRY_COMPARE(rig.log->take().value(rig.log->size() - 1), QStringLiteral("mouse 8001 65535 0 0"));
    const int before = rig.log->size();
    rig.writer.dropClients();
    QTest::qWait(200);
    // The noise may have left keys or buttons down: a closed channel only
    // lets them go.
    const QStringList after = rig.log->take().mid(before);
    for (const QString& call : after)
        QVERIFY2(isRelease(call), qPrintable(call));
    QElapsedTimer t;
    t.start();
    // Destroying the control after its channel has closed must finish promptly and not hang on the
    // lost connection.
    rig.control.reset();
    QVERIFY(t.elapsed() < 2000);
}

void TestReverse::touch()
{
    Rig rig;
    Screens s;
    s.touch = true;
    QVERIFY2(rig.start(s), qPrintable(rig.failure));
    // First finger down at (100,200): lift the old contact, down, update.
    QCOMPARE(rig.send(W::touch(0, 100, 200), 3),
             QStringList({"touch 0:40000@0,0", "touch 0:10006@100,200", "touch 0:20006@100,200"}));
    {
        // The injector may write from the control's thread, so the contact is read under the log's
        // lock. The block releases it before the next message needs the log.
        QMutexLocker l(&rig.log->mutex);
        const platform::TouchContact& c = rig.log->lastTouch[0];
        // The contact area reaches 2 px from the point on each side. QRect's corner points are
        // inclusive, so 98..102 is 5 px wide.
        QCOMPARE(c.area, QRect(QPoint(98, 198), QPoint(102, 202)));
        QCOMPARE(c.touchMask, 7u);
        QCOMPARE(c.orientation, 90u);
        QCOMPARE(c.pressure, 32000u);
    }
    // Second finger down, then only it moves.
    QCOMPARE(rig.send(W::touch(2, 300, 400), 4).mid(3), QStringList({"touch 0:20006@100,200 1:10006@300,400"}));
    // A call describes both contacts, so the resting first finger is repeated at its old position
    // as an update.
    QCOMPARE(rig.send(W::touch(5, 310, 410), 5).mid(4), QStringList({"touch 0:20006@100,200 1:20006@310,410"}));
    // First finger moves while two are down: nothing is injected.
    QCOMPARE(rig.send(W::touch(4, 120, 220), 5).size(), 5);
    // First finger up while two are down: nothing, and back to one contact.
    QCOMPARE(rig.send(W::touch(1, 0, 0), 5).size(), 5);
    // The position is taken from this message; the ignored move to (120,220) has left no trace.
    QCOMPARE(rig.send(W::touch(4, 130, 230), 6).mid(5), QStringList({"touch 0:20006@130,230"}));
    // Action 3 lifts both contacts in one call, each at its last injected position, although the
    // first-finger-up message had already reduced the count to one.
    QCOMPARE(rig.send(W::touch(3, 0, 0), 7).mid(6), QStringList({"touch 0:40000@130,230 1:40000@310,410"}));
    // 9 is not a known action, and the seven calls recorded so far stay as they are.
    QCOMPARE(rig.send(W::touch(9, 0, 0), 0).size(), 7);

    // Without a touch backend every touch message is ignored.
    Rig plain;
    // The first Rig is still listening on kPeer, so the second one needs an address of its own.
    plain.peer = QStringLiteral("127.0.61.23");
    QVERIFY2(plain.start(), qPrintable(plain.failure));
    QCOMPARE(plain.send(W::touch(0, 100, 200) + W::touch(2, 1, 1) + W::touch(3, 1, 1), 0), QStringList());
}

void TestReverse::mousePause()
{
    // The control may call this from its own thread, so both the callback and the final comparison
    // lock the list.
    struct Pauses : MousePauseTarget {
        QMutex m;
        QStringList seen;
        void pauseSendMouse(bool p) override
        {
            QMutexLocker l(&m);
            seen << (p ? "pause" : "resume");
        }
    } pauses;
    Rig rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    rig.control->setMouseObject(&pauses);
    // The click (5) pauses, the left press (1) resumes and the move (3) pauses again. Waiting for
    // the three injections also shows that the messages were processed.
    rig.send(W::mouseBigEndian(5, 1, 1) + W::mouseBigEndian(1, 1, 1) + W::mouseBigEndian(3, 1, 1), 3);
    // `pauses` is a local object, so the control must let go of the pointer before the object goes
    // out of scope.
    rig.control->setMouseObject(nullptr);
    QMutexLocker l(&pauses.m);
    QCOMPARE(pauses.seen, QStringList({"pause", "resume", "pause"}));
}

void TestReverse::keyboardToggle()
{
    const QString pids = QDir(qEnvironmentVariable("LUMIVEX_TEST_TMP", QDir::tempPath())).filePath("osk-pids");
    // A file left by an earlier run would add its process ids to the count.
    QFile::remove(pids);
    // Program and arguments are split shell-style; double quotes group.
    const QString command = QStringLiteral("sh -c \"echo $$ >> %1; exec sleep 30\"").arg(pids);
    auto readPids = [&pids] {
        QFile f(pids);
        if (!f.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
    };
    // Signal 0 delivers nothing and only tests whether the process exists. An ended child still
    // exists until its parent has collected it, so the check below needs that too.
    auto alive = [](const QString& pid) { return ::kill(pid.toInt(), 0) == 0; };

    Rig rig;
    // The toggle acts here even while everything else is forwarded.
    QVERIFY2(rig.start(Screens(), false, true, command), qPrintable(rig.failure));
    const QByteArray press = W::key(true, pointercontrl::kKeyboardToggleKeysym);
    const QByteArray release = W::key(false, pointercontrl::kKeyboardToggleKeysym);
    rig.writer.send(press + release);
    QTRY_COMPARE(readPids().size(), 1);
    QTest::qWait(300);
    QCOMPARE(readPids().size(), 1);  // the release right after the press starts no second one
    const QString pid = readPids().first();
    QVERIFY(alive(pid));
    // The toggle keysym is used up by the control and never becomes a key press on the desktop.
    QCOMPARE(rig.log->size(), 0);

    // Keeps the second press well apart from the first one, so that it counts as a new toggle.
    QTest::qWait(2100);
    rig.writer.send(press + release);
    QTRY_VERIFY(!alive(pid));
    // The second press ended the running program and started no other, so there is still one
    // recorded id.
    QCOMPARE(readPids().size(), 1);
}

void TestReverse::heldInputLetGo_data()
{
    QTest::addColumn<QByteArray>("presses");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("releases");
    const QByteArray shiftCtrlA = W::key(true, 0xFFE1) + W::key(true, 0xFFE3) + W::key(true, 0x61);
    // Listed in sorted order because heldInputLetGo() sorts what it got; the order of the releases
    // themselves is not tested.
    const QStringList keysUp{"char 61 release", "vk 10 release", "vk 11 release"};
    // The same five cases run for each of the three endings, which makes 15 rows.
    for (const QString& ending :
         {QStringLiteral("channel closes"), QStringLiteral("cast stops"), QStringLiteral("input switched off")}) {
        QTest::newRow(qPrintable(ending + ": keys")) << shiftCtrlA << ending << keysUp;
        // The release carries neither the absolute nor the move bit seen in 8001, so the zero
        // coordinates do not move the pointer to the corner.
        QTest::newRow(qPrintable(ending + ": left button, big-endian"))
            << W::mouseBigEndian(1, 100, 100) << ending << QStringList{"mouse 0004 0 0 0"};
        // Two held buttons are let go in a single call: left up (4) and right up (0x10) combine to
        // 0014.
        QTest::newRow(qPrintable(ending + ": right and left, little-endian"))
            << W::mouseLittleEndian(4, 5, 5) + W::mouseLittleEndian(0, 5, 5) << ending
            << QStringList{"mouse 0014 0 0 0"};
        QTest::newRow(qPrintable(ending + ": released before")) << shiftCtrlA + W::key(false, 0x61) +
                                                                       W::key(false, 0xFFE1) + W::key(false, 0xFFE3)
                                                                << ending << QStringList{};
        // Action 5 presses and releases in one message, and action 0 undoes the press by action 1,
        // so nothing is held at the end.
        QTest::newRow(qPrintable(ending + ": a click holds nothing"))
            << W::mouseBigEndian(5, 1, 1) + W::mouseBigEndian(1, 1, 1) + W::mouseBigEndian(0, 1, 1) << ending
            << QStringList{};
    }
}

void TestReverse::heldInputLetGo()
{
    QFETCH(QByteArray, presses);
    QFETCH(QString, ending);
    QFETCH(QStringList, releases);
    Rig rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    // Messages are 8 bytes long and each one in these rows gives one call, so the length tells how
    // many calls come before the releases.
    const int pressCalls = presses.size() / 8;
    QCOMPARE(rig.send(presses, pressCalls).size(), pressCalls);
    if (ending == QLatin1String("channel closes")) {
        rig.writer.dropClients();
        // An empty list gives nothing to wait for; the fixed pause below then catches unwanted
        // calls.
        if (!releases.isEmpty())
            QTRY_COMPARE(rig.log->size(), pressCalls + releases.size());
        QTest::qWait(200);
    } else if (ending == QLatin1String("input switched off")) {
        // The next message finds input off: what is held goes, nothing new comes.
        rig.control->setInputDisabled(true);
        // The switch alone sends nothing, so a message is needed for the control to notice it. Its
        // key and button presses must not appear in the log.
        rig.writer.send(W::key(true, 0x62) + W::mouseBigEndian(1, 5, 5));
        if (!releases.isEmpty())
            QTRY_COMPARE(rig.log->size(), pressCalls + releases.size());
        QTest::qWait(200);
    } else {
        // Destroying the control lets go of what is held before it returns, so this branch needs
        // no wait.
        rig.control.reset();
    }
    QStringList got = rig.log->take().mid(pressCalls);
    got.sort();
    QCOMPARE(got, releases);
    // Nothing is released twice when the cast then stops.
    rig.control.reset();
    // After "cast stops" the pointer is already null and the reset does nothing; for the other
    // endings it shows that the held state was cleared with the first release.
    QCOMPARE(rig.log->size(), pressCalls + releases.size());
}

void TestReverse::wheelFlood()
{
    Rig rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    // Started before the flood is built, so the measured time is no shorter than the time in which
    // the budget could refill.
    QElapsedTimer t;
    t.start();
    QByteArray flood;
    // Every seventh message, starting with the first, scrolls back, and all carry the largest
    // 16-bit amount.
    for (int i = 0; i < 3000; ++i)
        flood += W::mouseBigEndian(i % 7 == 0 ? 16 : 8, 960, 540, 0xFFFF);
    rig.writer.send(flood);
    // A message is still injected when the budget is used up, with a wheel value of 0, so the
    // number of calls equals the number of messages.
    QTRY_COMPARE(rig.log->size(), 3000);
    const qint64 elapsed = t.elapsed();
    qint64 total = 0;
    for (const QString& call : rig.log->take()) {
        const int wheel = call.section(' ', 4, 4).toInt();
        QVERIFY2(qAbs(wheel) <= WheelLimiter::kMaxNotchesPerMessage * WheelLimiter::kNotch, qPrintable(call));
        // Absolute values are added up because both directions draw on one budget; signed ones
        // would cancel out and hide an excess.
        total += qAbs(wheel);
    }
    // One second's worth to begin with, then the refill over the time taken.
    const qint64 perSecond = qint64(WheelLimiter::kMaxNotchesPerSecond) * WheelLimiter::kNotch;
    // The extra millisecond covers the rounding of the timer. With 7200 units per second and 500
    // ms, the bound is 7200 + 7200*501/1000 = 10807.
    QVERIFY2(total <= perSecond + perSecond * (elapsed + 1) / 1000,
             qPrintable(QStringLiteral("%1 units in %2 ms").arg(total).arg(elapsed)));
    // Rules out a limiter that meets the bound by letting nothing through.
    QVERIFY(total > 0);
}

void TestReverse::wheelLimiter_data()
{
    QTest::addColumn<QList<int>>("amounts");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<int>>("allowed");
    QTest::newRow("small amounts pass") << QList<int>{120, -50, 240} << QList<int>{0, 10, 20}
                                        << QList<int>{120, -50, 240};
    // 1638375 is 65535 * 25, the most a big-endian wheel message can ask for. It is cut to 1200
    // and keeps its sign.
    QTest::newRow("one message is capped") << QList<int>{1638375, -1638375} << QList<int>{0, 1000}
                                           << QList<int>{1200, -1200};
    // Six times 1200 uses up the 7200 units available at the start; with no time passing, the rest
    // gets 0.
    QTest::newRow("a second's budget runs out")
        << QList<int>{1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0}
        << QList<int>{1200, 1200, 1200, 1200, 1200, 1200, 0, 0};
    // 100 ms bring back a tenth of 7200, so 720 of the 1200 asked for pass. After another full
    // second the cap per message is the limit again.
    QTest::newRow("the budget refills with time")
        << QList<int>{1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200} << QList<int>{0, 0, 0, 0, 0, 0, 100, 1100}
        << QList<int>{1200, 1200, 1200, 1200, 1200, 1200, 720, 1200};
    // The magnitude of INT_MIN does not fit into an int, so the limiter cannot simply negate the
    // amount before capping it.
    QTest::newRow("extreme values") << QList<int>{INT_MIN, INT_MAX} << QList<int>{0, 0} << QList<int>{-1200, 1200};
    // -10 becomes 4294967286 as a uint32_t, ten before the wrap. The step to 90 is then 100 ms in
    // unsigned arithmetic, which refills 720 units; a signed or wider difference would see a jump
    // back in time.
    QTest::newRow("the clock wraps") << QList<int>{7200, 7200, 7200, 7200, 7200, 7200, 1200}
                                     << QList<int>{-10, -10, -10, -10, -10, -10, 90} << QList<int>{1200, 1200, 1200, 1200, 1200, 1200, 720};
}

void TestReverse::wheelLimiter()
{
    QFETCH(QList<int>, amounts);
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, allowed);
    // One limiter serves the whole row, so the budget carries over from one amount to the next.
    WheelLimiter limiter;
    QList<int> got;
    for (int i = 0; i < amounts.size(); ++i)
        got << limiter.allow(amounts.at(i), uint32_t(times.at(i)));
    QCOMPARE(got, allowed);
}

// Runs with a QCoreApplication, so these tests need no display; the desktop's part is played by
// the recording injector.
QTEST_GUILESS_MAIN(TestReverse)
#include "tst_reverse.moc"
