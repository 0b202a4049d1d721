// The touchscreen of our own, against a recording stand-in of the uinput
// device file: the set-up it asks for, the exact events it writes for a
// series of contacts (slots, tracking ids, positions, BTN_TOUCH, reports),
// and the release of every contact when it goes.
#include "platform/uinput_touch.h"

#include <QTemporaryDir>
#include <QtTest>

#include <linux/input.h>
#include <linux/uinput.h>

namespace {

using platform::POINTER_DOWN;
using platform::POINTER_UP;
using platform::POINTER_UPDATE;

// Drives the touch device with a plain file in place of the device node and a callable in place of
// ioctl. Requests land in Recorder as text, events land in the file as input_event records, and
// written() turns those back into words such as "MT_X 100", which the tests compare as whole
// lists. standIn() empties the file first, so a list holds the output of one device. Where the
// expected events include the final lifts, the device has to be destroyed before the file is read.
struct Ev {
    int type, code, value;
    bool operator==(const Ev& o) const { return type == o.type && code == o.code && value == o.value; }
};

// An event outside the table keeps its numbers, so type 1, code 325, value 1 reads "1/325 1" and
// shows up as a difference instead of vanishing.
QString name(const Ev& e)
{
    static const QMap<QPair<int, int>, QString> names = {
        {{EV_SYN, SYN_REPORT}, "SYN"},          {{EV_KEY, BTN_TOUCH}, "BTN_TOUCH"},
        {{EV_ABS, ABS_X}, "X"},                 {{EV_ABS, ABS_Y}, "Y"},
        {{EV_ABS, ABS_MT_SLOT}, "SLOT"},        {{EV_ABS, ABS_MT_TRACKING_ID}, "ID"},
        {{EV_ABS, ABS_MT_POSITION_X}, "MT_X"}, {{EV_ABS, ABS_MT_POSITION_Y}, "MT_Y"},
    };
    const QString n = names.value({e.type, e.code}, QStringLiteral("%1/%2").arg(e.type).arg(e.code));
    return e.type == EV_SYN ? n : QStringLiteral("%1 %2").arg(n).arg(e.value);
}

// The events in the stand-in, as "NAME VALUE" words.
QStringList written(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    const QByteArray bytes = f.readAll();
    QStringList out;
    // A length that is no multiple of the record size means a cut write. The extra entry makes the
    // comparison fail, while the whole records are still decoded after it.
    if (bytes.size() % int(sizeof(input_event)) != 0)
        out << QStringLiteral("partial record");
    for (int at = 0; at + int(sizeof(input_event)) <= bytes.size(); at += int(sizeof(input_event))) {
        input_event ev;
        // Copied out because the byte array promises no alignment for an input_event. The time
        // stamp is not passed on, so the expected lists need not know it.
        memcpy(&ev, bytes.constData() + at, sizeof ev);
        out << name({ev.type, ev.code, ev.value});
    }
    return out;
}

// The callable from ioctl() keeps a pointer to this object, and the device makes one more request
// when it is destroyed. A Recorder therefore has to outlive its device, which the tests get by
// declaring it first.
struct Recorder {
    QStringList calls;
    // 0 equals none of the set-up requests, so by default all of them succeed.
    unsigned long failOn = 0;  // a request that fails

    platform::UinputIoctl ioctl()
    {
        return [this](int, unsigned long request, uintptr_t arg) {
            // This request and UI_DEV_SETUP pass the address of a struct, which is turned into
            // text during the call because it need not live longer. The other requests are logged
            // with their argument as a plain number.
            if (request == UI_ABS_SETUP) {
                const auto* a = reinterpret_cast<const uinput_abs_setup*>(arg);
                calls << QStringLiteral("abs %1 %2..%3").arg(a->code).arg(a->absinfo.minimum).arg(a->absinfo.maximum);
            } else if (request == UI_DEV_SETUP) {
                const auto* s = reinterpret_cast<const uinput_setup*>(arg);
                calls << QStringLiteral("setup %1 bus %2").arg(QString::fromLatin1(s->name)).arg(s->id.bustype);
            } else {
                calls << QStringLiteral("%1 %2").arg(request, 0, 16).arg(arg);
            }
            // The request is already logged at this point, so a refused one appears in calls too.
            return request == failOn ? -1 : 0;
        };
    }
};

// A lift built without a position carries 0, 0. The expected lists show that these coordinates are
// not written.
platform::TouchContact contact(uint32_t id, uint32_t flags, int x = 0, int y = 0)
{
    platform::TouchContact c;
    c.id = id;
    c.pointerFlags = flags;
    c.x = x;
    c.y = y;
    return c;
}

using Calls = QVector<QVector<platform::TouchContact>>;

}  // namespace

// Lets the nested vector travel through addColumn() and QFETCH. The macro specialises a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Calls)

class TestUinputTouch : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The same path serves every test, and truncating it drops the events of the one before.
    QString standIn()
    {
        const QString path = dir.path() + QStringLiteral("/uinput");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        return path;
    }

private slots:
    // A direct touchscreen over the whole screen, two slots.
    void setUpAsksForADirectTouchscreen()
    {
        Recorder rec;
        const QString path = standIn();
        auto touch = platform::UinputTouch::open({path, rec.ioctl()}, QSize(3840, 1080));
        QVERIFY(touch);
        const QString hex = QStringLiteral("%1 %2");
        auto bit = [&](unsigned long request, int value) { return hex.arg(request, 0, 16).arg(value); };
        // Comparing the whole list fixes the order as well: uinput takes capabilities and axes
        // before UI_DEV_CREATE, so that comes last. Axis maxima are one less than the size, 3840
        // giving 3839 and 1080 giving 1079, and two slots give 0..1.
        QCOMPARE(rec.calls, (QStringList{
            bit(UI_SET_PROPBIT, INPUT_PROP_DIRECT), bit(UI_SET_EVBIT, EV_SYN), bit(UI_SET_EVBIT, EV_KEY),
            bit(UI_SET_KEYBIT, BTN_TOUCH), bit(UI_SET_EVBIT, EV_ABS),
            bit(UI_SET_ABSBIT, ABS_X), QStringLiteral("abs %1 0..3839").arg(ABS_X),
            bit(UI_SET_ABSBIT, ABS_Y), QStringLiteral("abs %1 0..1079").arg(ABS_Y),
            bit(UI_SET_ABSBIT, ABS_MT_SLOT), QStringLiteral("abs %1 0..1").arg(ABS_MT_SLOT),
            bit(UI_SET_ABSBIT, ABS_MT_TRACKING_ID), QStringLiteral("abs %1 0..65535").arg(ABS_MT_TRACKING_ID),
            bit(UI_SET_ABSBIT, ABS_MT_POSITION_X), QStringLiteral("abs %1 0..3839").arg(ABS_MT_POSITION_X),
            bit(UI_SET_ABSBIT, ABS_MT_POSITION_Y), QStringLiteral("abs %1 0..1079").arg(ABS_MT_POSITION_Y),
            QStringLiteral("setup Lumivex receiver touch bus %1").arg(BUS_VIRTUAL), bit(UI_DEV_CREATE, 0)}));
        // Creating the device writes no events; they start with inject().
        QCOMPARE(written(path), QStringList());
        touch.reset();
        QCOMPARE(rec.calls.last(), bit(UI_DEV_DESTROY, 0));
    }

    void unusableDeviceGivesNone_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<unsigned long>("failOn");
        QTest::newRow("no device file") << true << 0ul;
        // The cast gives the value the exact type of the column, which Qt Test checks when a row
        // is filled. This row fails at the last set-up request, the next one at the first axis.
        QTest::newRow("set-up refused") << false << static_cast<unsigned long>(UI_DEV_CREATE);
        QTest::newRow("no multitouch") << false << static_cast<unsigned long>(UI_SET_ABSBIT);
    }
    void unusableDeviceGivesNone()
    {
        QFETCH(bool, missing);
        QFETCH(unsigned long, failOn);
        Recorder rec;
        rec.failOn = failOn;
        const QString path = missing ? dir.path() + QStringLiteral("/absent") : standIn();
        QString why;
        QVERIFY(!platform::UinputTouch::open({path, rec.ioctl()}, QSize(1920, 1080), &why));
        QVERIFY(why.contains(path));
        // With no file to open, the device gives up before making a single request.
        if (missing)
            QVERIFY(rec.calls.isEmpty());
    }

    // Each inner list is one inject() call, and a call that writes anything ends in one SYN. Only
    // changes are written: SLOT is left out while the same slot stays selected, and so is a
    // coordinate that keeps its value.
    void eventsWritten_data()
    {
        QTest::addColumn<Calls>("calls");
        QTest::addColumn<QStringList>("expected");  // after the device went
        const auto D = POINTER_DOWN, U = POINTER_UP, M = POINTER_UPDATE;
        // The move repeats 100, 200, so it adds no words, not even a SYN.
        QTest::newRow("tap") << Calls{{contact(0, D, 100, 200)}, {contact(0, M, 100, 200)}, {contact(0, U)}}
                             << QStringList{"SLOT 0", "ID 0", "MT_X 100", "MT_Y 200", "BTN_TOUCH 1", "X 100", "Y 200",
                                            "SYN", "ID -1", "BTN_TOUCH 0", "SYN"};
        // The first move changes x from 10 to 30 and leaves y at 20, so just MT_X and X are
        // written before the SYN.
        QTest::newRow("drag") << Calls{{contact(0, D, 10, 20)}, {contact(0, M, 30, 20)}, {contact(0, M, 30, 40)},
                                       {contact(0, U)}}
                              << QStringList{"SLOT 0", "ID 0", "MT_X 10", "MT_Y 20", "BTN_TOUCH 1", "X 10", "Y 20", "SYN",
                                             "MT_X 30", "X 30", "SYN", "MT_Y 40", "Y 40", "SYN",
                                             "ID -1", "BTN_TOUCH 0", "SYN"};
        // The slot is taken again with a new tracking id.
        QTest::newRow("slot reused") << Calls{{contact(0, D, 1, 2)}, {contact(0, U)}, {contact(0, D, 5, 6)}, {contact(0, U)}}
                                     << QStringList{"SLOT 0", "ID 0", "MT_X 1", "MT_Y 2", "BTN_TOUCH 1", "X 1", "Y 2", "SYN",
                                                    "ID -1", "BTN_TOUCH 0", "SYN",
                                                    "ID 1", "MT_X 5", "MT_Y 6", "BTN_TOUCH 1", "X 5", "Y 6", "SYN",
                                                    "ID -1", "BTN_TOUCH 0", "SYN"};
        // Two fingers: the second gets slot 1; the first one's lift leaves
        // the touch down; the single-touch axes follow the first contact down.
        QTest::newRow("two contacts")
            << Calls{{contact(0, D, 100, 100)},
                     {contact(0, M, 100, 100), contact(1, D, 300, 400)},
                     {contact(0, M, 100, 100), contact(1, M, 310, 400)},
                     {contact(0, U)},
                     {contact(1, U)}}
            << QStringList{"SLOT 0", "ID 0", "MT_X 100", "MT_Y 100", "BTN_TOUCH 1", "X 100", "Y 100", "SYN",
                           "SLOT 1", "ID 1", "MT_X 300", "MT_Y 400", "SYN",
                           "MT_X 310", "SYN",
                           "SLOT 0", "ID -1", "X 310", "Y 400", "SYN",
                           "SLOT 1", "ID -1", "BTN_TOUCH 0", "SYN"};
        // The device goes with both contacts down: both are lifted.
        QTest::newRow("released on close")
            << Calls{{contact(0, D, 7, 8)}, {contact(0, M, 7, 8), contact(1, D, 9, 10)}}
            << QStringList{"SLOT 0", "ID 0", "MT_X 7", "MT_Y 8", "BTN_TOUCH 1", "X 7", "Y 8", "SYN",
                           "SLOT 1", "ID 1", "MT_X 9", "MT_Y 10", "SYN",
                           "SLOT 0", "ID -1", "SLOT 1", "ID -1", "BTN_TOUCH 0", "SYN"};
        // Lifts and moves of contacts that are not down, and contacts
        // beyond the two slots, write nothing.
        QTest::newRow("nothing down") << Calls{{contact(0, U)}, {contact(1, M, 5, 5)}, {contact(2, D, 5, 5)}}
                                      << QStringList{};
        // With a width of 3840, x 5000 becomes 3839, and y -3 becomes 0. No call lifts the
        // contact, so the last three words come from closing the device.
        QTest::newRow("clamped to the screen") << Calls{{contact(0, D, 5000, -3)}}
                                               << QStringList{"SLOT 0", "ID 0", "MT_X 3839", "MT_Y 0", "BTN_TOUCH 1",
                                                              "X 3839", "Y 0", "SYN", "ID -1", "BTN_TOUCH 0", "SYN"};
    }
    void eventsWritten()
    {
        QFETCH(Calls, calls);
        QFETCH(QStringList, expected);
        Recorder rec;
        const QString path = standIn();
        {
            auto touch = platform::UinputTouch::open({path, rec.ioctl()}, QSize(3840, 1080));
            QVERIFY(touch);
            for (const auto& call : calls)
                touch->inject(call.constData(), call.size());
        }
        // Read after the block above has destroyed the device, so lifts written on closing are
        // part of the list.
        QCOMPARE(written(path), expected);
    }

    // Tracking ids wrap within their declared range.
    void trackingIdsWrap()
    {
        Recorder rec;
        const QString path = standIn();
        auto touch = platform::UinputTouch::open({path, rec.ioctl()}, QSize(100, 100));
        const auto down = contact(0, POINTER_DOWN, 1, 1), up = contact(0, POINTER_UP);
        // The bound is inclusive, so the loop makes kMaxTrackingId + 2 contacts: ids 0 to 65535,
        // then one more that has to start again at 0.
        for (int i = 0; i <= platform::UinputTouch::kMaxTrackingId + 1; ++i) {
            touch->inject(&down, 1);
            touch->inject(&up, 1);
        }
        // The digit in the pattern leaves out the "ID -1" of each lift. The device is still open
        // here, so its events must reach the file without waiting for it to close.
        const QStringList ids = written(path).filter(QRegularExpression(QStringLiteral("^ID \\d")));
        QCOMPARE(ids.size(), platform::UinputTouch::kMaxTrackingId + 2);
        QCOMPARE(ids.at(platform::UinputTouch::kMaxTrackingId), QStringLiteral("ID 65535"));
        QCOMPARE(ids.last(), QStringLiteral("ID 0"));
    }
};

QTEST_GUILESS_MAIN(TestUinputTouch)
#include "tst_uinput_touch.moc"
