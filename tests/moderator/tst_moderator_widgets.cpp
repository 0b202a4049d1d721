// The moderator's widgets on their own, with real clicks: the question and
// notice box, the client row and its actions, the striped client list, and
// the small notice.
#include "ui/windows/clientitem.h"
#include "ui/windows/clientlistview.h"
#include "ui/windows/dialogmaincontrol.h"
#include "ui/windows/moderatordocs.h"
#include "ui/windows/networktext.h"
#include "ui/windows/qwidgetmaincontrol.h"

#include "moderator_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>
#include <functional>

using namespace modtest;

namespace {
using Setter = std::function<void(DialogMainControl&)>;

// One setter together with the state it must leave on a freshly built box. A box that was used
// before can differ, since some setters keep the title they find.
struct SetterCase {
    const char* tag;
    Setter call;
    QString title;    // empty: "Permission", the form's own
    QString content;
    QString ok;
    bool cancelShown;
    QString cancel;   // when shown
    // False when the setter just fills the box and its caller has to show it.
    bool showsItself;
};

// fullScreen picks the wording of the full-screen confirmation: 1 asks the client to leave, 2
// offers to show it. The host confirmation takes the default 0.
ClientData named(const QString& name, int fullScreen = 0)
{
    ClientData c = client(name, QStringLiteral("198.18.0.7"));
    c.fullScreen = fullScreen;
    return c;
}

// The expected outcomes, built anew at each call. The lambdas outlive this function, so they
// capture the name by value; a reference to p would dangle. A new setter is covered by adding one
// row.
QList<SetterCase> setterCases()
{
    const QString p = QStringLiteral("Pad");
    const QString accept = QStringLiteral("ACCEPT"), refuse = QStringLiteral("REFUSE");
    const QString share = QStringLiteral("Screen Sharing");
    return {
        {"file", [p](DialogMainControl& d) { d.setFileRequest(p); }, {}, "Allow Pad to share documents?", accept, true, refuse, true},
        {"picture", [p](DialogMainControl& d) { d.setPictureRequest(p); }, {}, "Allow Pad to share images?", accept, true, refuse, true},
        {"music", [p](DialogMainControl& d) { d.setMusicRequest(p); }, {}, "Allow Pad to share audio?", accept, true, refuse, true},
        {"video", [p](DialogMainControl& d) { d.setVideoRequest(p); }, {}, "Allow Pad to share video?", accept, true, refuse, true},
        {"remote", [p](DialogMainControl& d) { d.setRemoteRequest(p); }, {}, "Allow Pad to start remote control?", accept, true, refuse, true},
        {"apk", [p](DialogMainControl& d) { d.setApkRequest(p); }, {}, "Allow Pad to install an APK?", accept, true, refuse, true},
        {"camera", [p](DialogMainControl& d) { d.setCameraRequest(p); }, {}, "Allow Pad to share the camera?", accept, true, refuse, true},
        {"cast", [p](DialogMainControl& d) { d.setCastRequest(p); }, {}, "Pad is asking to share the screen.", accept, true, refuse, true},
        {"fullscreen", [p](DialogMainControl& d) { d.setFullScreenRequest(p); }, share, QStringLiteral("Pad is asking to share the screen in full screen."), accept, true, refuse, false},
        {"cancelfullscreen", [p](DialogMainControl& d) { d.setCancelFullScreenRequest(p); }, share, "Allow Pad to leave full screen?", accept, true, refuse, false},
        {"control", [p](DialogMainControl& d) { d.setControlRequest(p); }, {}, "Allow Pad to control the receiver screen?", accept, true, refuse, true},
        {"annotate", [p](DialogMainControl& d) { d.setAnnotateRequest(p); }, {}, "Allow Pad to annotate?", accept, true, refuse, true},
        {"download", [p](DialogMainControl& d) { d.setDownloadFileRequest(p); }, {}, QStringLiteral("Allow Pad to share files?"), accept, true, refuse, true},
        {"sharescreen", [p](DialogMainControl& d) { d.setShareScreenRequest(p); }, {}, "Pad is asking to share the screen.", accept, true, refuse, false},
        {"sharefullscreen", [p](DialogMainControl& d) { d.setShareFullScreenRequest(p); }, {}, QStringLiteral("Pad is asking to share the screen in full screen."), accept, true, refuse, false},
        {"invitation", [p](DialogMainControl& d) { d.setCastInvitation(p); }, share, "Pad is asking you to share your screen.", accept, true, refuse, false},
        {"transferhost", [](DialogMainControl& d) { d.setTransferHostRequest(); }, {}, "Would you like to be the administrator?", "OK", true, refuse, false},
        {"assignhost", [p](DialogMainControl& d) { d.setAssignHostConfirm(named(p)); }, {}, "Make Pad the administrator?", "ASSIGN", true, refuse, false},
        {"assignfull", [p](DialogMainControl& d) { d.setAssignFullScreenConfirm(named(p, 2)); }, "Full screen", "Show Pad in full screen?", "OK", true, "CANCEL", false},
        {"assignfullstop", [p](DialogMainControl& d) { d.setAssignFullScreenConfirm(named(p, 1)); }, "Full screen", "Ask Pad to leave full screen?", "OK", true, "CANCEL", false},
        {"waitshare", [](DialogMainControl& d) { d.setWaitingScreenShare(); }, share, QString::fromUtf8("Waiting to share the screen…"), "CANCEL", false, {}, false},
        {"waitanno", [](DialogMainControl& d) { d.setWaitingAnnotate(); }, "Annotate", QString::fromUtf8("Waiting for the administrator to allow annotation…"), "CANCEL", false, {}, false},
        {"waitmirror", [](DialogMainControl& d) { d.setWaitingMirror(); }, "Receiver Screen", QString::fromUtf8("Waiting for the administrator to allow the receiver screen…"), "CANCEL", false, {}, false},
        {"waitdownloads", [](DialogMainControl& d) { d.setWaitingDownloads(); }, "Downloads", QString::fromUtf8("Waiting for permission to share files…"), "CANCEL", false, {}, false},
        {"waitfull", [](DialogMainControl& d) { d.setWaitingFullScreen(); }, {}, QString::fromUtf8("Waiting for confirmation…"), "CANCEL", false, {}, true},
        {"waitcancelfull", [](DialogMainControl& d) { d.setWaitingCancelFullScreen(); }, {}, QString::fromUtf8("Waiting to leave full screen…"), "CANCEL", false, {}, true},
        {"refused", [](DialogMainControl& d) { d.setRefused(); }, {}, "Request refused", "OK", false, {}, true},
        {"timeout", [](DialogMainControl& d) { QMetaObject::invokeMethod(&d, "setTimeOut"); }, {}, "The request timed out", "OK", false, {}, true},
        {"failed", [](DialogMainControl& d) { QMetaObject::invokeMethod(&d, "setWaitingfailed"); }, {}, "Request refused. Please try again.", "OK", false, {}, true},
        {"disconnected", [](DialogMainControl& d) { d.setDisconnected(); }, {}, "Disconnected", "OK", false, {}, true},
        {"fullnow", [](DialogMainControl& d) { d.setFullScreenNow(); }, {}, "You are in full screen now.", "OK", false, {}, true},
    };
}

// Which actions a row sends when its buttons are clicked.
struct Clicks {
    // One entry per signal in order of arrival, so a button that fires twice gives two entries and
    // not just a repeated value.
    QList<int> actions;
    ClientData last;
};

// Connects without a context object, so the connection lasts as long as the row. The lambda holds
// clicks by reference, which must therefore stay alive for as long as the row can still be
// clicked.
void record(ClientItem& row, Clicks& clicks)
{
    QObject::connect(&row, &ClientItem::ClickSingals, [&clicks](ClientData* d, int n) {
        clicks.actions << n;
        clicks.last = *d;
    });
}

// Builds the style sheet expected of a mode button. modeSheet("control", "en") names
// ic2_control_en_normal.png at rest and ic2_control_en_pressed.png while pressed. The two-argument
// arg() fills both places of each marker in one pass.
QString modeSheet(const char* kind, const char* state)
{
    return QStringLiteral("QPushButton{border-radius:0px;image:url(:/res/ic2_%1_%2_normal.png);}"
                          "QPushButton:pressed{image:url(:/res/ic2_%1_%2_pressed.png);}")
        .arg(QLatin1String(kind), QLatin1String(state));
}
}  // namespace

// Each test builds its own widgets, so none depends on what another left behind. The translator is
// the shared part: the application keeps just a pointer to it, so it is a member and lives as long
// as the test object.
class TestModeratorWidgets : public QObject {
    Q_OBJECT
    QTranslator english;

private slots:
    void initTestCase()
    {
        // The wordings expected below are those of en.qm. Without the translator tr() would return
        // the source texts, which can differ from them.
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
    }

    // ---- question and notice box ------------------------------------------

    void everySetterFillsItsTexts_data()
    {
        QTest::addColumn<int>("index");
        const QList<SetterCase> cases = setterCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).tag) << i;
    }

    void everySetterFillsItsTexts()
    {
        QFETCH(int, index);
        // Copied, because the list is a temporary that is gone after this line; a reference into
        // it would dangle.
        const SetterCase c = setterCases().at(index);
        DialogMainControl d;
        c.call(d);
        QCOMPARE(d.titleText(), c.title.isEmpty() ? QStringLiteral("Permission") : c.title);
        QCOMPARE(d.contentText(), c.content);
        QCOMPARE(child<QPushButton>(&d, "pushButton_ok")->text(), c.ok);
        // isVisibleTo() tells whether the button would show if the box did. isVisible() would be
        // false for the setters that leave the box hidden, even with the button in place.
        QCOMPARE(child<QPushButton>(&d, "pushButton_cancel")->isVisibleTo(&d), c.cancelShown);
        if (c.cancelShown)
            QCOMPARE(child<QPushButton>(&d, "pushButton_cancel")->text(), c.cancel);
        QCOMPARE(d.isVisible(), c.showsItself);
    }

    // Walks one box through three setters, as when it is reused: setWaitingScreenShare() writes
    // the title, setRefused() and setFileRequest() leave it alone. The title "Permission" in
    // setterCases() therefore holds for a fresh box only.
    void setterKeepsWhatItDoesNotName()
    {
        DialogMainControl d;
        // A notice after a waiting notice keeps its title; a question shows
        // Cancel again, a notice hides it.
        d.setWaitingScreenShare();
        d.setRefused();
        QCOMPARE(d.titleText(), QStringLiteral("Screen Sharing"));
        QVERIFY(!child<QPushButton>(&d, "pushButton_cancel")->isVisibleTo(&d));
        d.setFileRequest(QStringLiteral("Pad"));
        QVERIFY(child<QPushButton>(&d, "pushButton_cancel")->isVisibleTo(&d));
        QCOMPARE(d.titleText(), QStringLiteral("Screen Sharing"));
        // The box is frameless and modal while it shows.
        QVERIFY(d.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(d.testAttribute(Qt::WA_ShowModal));
    }

    // Fixes the order of hiding and signalling. A slot on ok finds the box already gone; a slot on
    // cancel finds it still on screen, and it is hidden once the click is over.
    void okHidesFirstCancelAnswersWhileShown()
    {
        DialogMainControl d;
        d.setFileRequest(QStringLiteral("Pad"));
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Each list gets one entry per signal, so its length counts the signals and its values
        // tell whether the box was visible at that moment.
        QList<bool> visibleAtOk, visibleAtCancel;
        connect(&d, &DialogMainControl::ok, [&] { visibleAtOk << d.isVisible(); });
        connect(&d, &DialogMainControl::cancel, [&] { visibleAtCancel << d.isVisible(); });
        click(&d, "pushButton_ok");
        QCOMPARE(visibleAtOk, QList<bool>{false});
        QVERIFY(visibleAtCancel.isEmpty());
        d.setFileRequest(QStringLiteral("Pad"));
        click(&d, "pushButton_cancel");
        QCOMPARE(visibleAtCancel, QList<bool>{true});
        QVERIFY(!d.isVisible());
        QCOMPARE(visibleAtOk.size(), 1);
    }

    void namesFromTheNetworkShowAsPlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("markup") << QStringLiteral("<b>Pad</b><img src=x>") << QStringLiteral("<b>Pad</b><img src=x>");
        // Place markers in a name must survive being put into the sentence; a further arg() call
        // on the result would replace them.
        QTest::newRow("percent marker") << QStringLiteral("%1 %2") << QStringLiteral("%1 %2");
        // A carriage return with its line feed becomes one blank and the bell is dropped, which
        // gives "Pad X".
        QTest::newRow("line break and bell") << QStringLiteral("Pad\r\nX\a") << QStringLiteral("Pad X");
        // U+202E makes the letters after it run from right to left, so this name would look like
        // "Padexe.jpg". The character is taken out and the rest keeps its order.
        QTest::newRow("turned around") << QString::fromUtf8("Pad\u202Egpj.exe") << QStringLiteral("Padgpj.exe");
        // U+0085 counts as a line break and becomes a blank; U+009B and DEL are removed and leave
        // no blank.
        QTest::newRow("next line, C1 and DEL") << QString::fromUtf8("P\u0085a\u009B\x7F") << QStringLiteral("P a");
    }

    void namesFromTheNetworkShowAsPlainText()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        DialogMainControl d;
        d.setControlRequest(name);
        // A single arg() puts the name in without scanning it again, so the expected text keeps a
        // "%1" that is part of the name.
        QCOMPARE(d.contentText(), QStringLiteral("Allow %1 to control the receiver screen?").arg(shown));
        QCOMPARE(child<QLabel>(&d, "label_content")->textFormat(), Qt::PlainText);
        QCOMPARE(child<QLabel>(&d, "label_title")->textFormat(), Qt::PlainText);

        ClientItem row;
        ClientData c = client(name, QStringLiteral("198.18.0.9"));
        row.setClient(c);
        auto* label = child<QLabel>(&row, "label_clientName");
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Checks single characters and not the whole text, because a row can cut a name to its
        // width.
        QVERIFY(!label->text().contains(QChar(0x202E)));
        for (QChar ch : label->text())
            QVERIFY2(ch.unicode() >= 0x20 && ch.unicode() != 0x7F, qPrintable(label->text()));
        c.requestCasting = true;
        row.setClient(c);
        QCOMPARE(child<QLabel>(&row, "reqLabel_clientName")->textFormat(), Qt::PlainText);
    }

    void longNamesAreCutToFit()
    {
        // Without blanks a name cannot wrap: it is cut to the width it has.
        const QString name = QString(200, QLatin1Char('W'));
        DialogMainControl d;
        d.setControlRequest(name);
        auto* content = child<QLabel>(&d, "label_content");
        // The content reads "Allow", the name, then "to control", so the word at index 1 is the
        // name as shown. It has no blanks, and the ellipsis is attached to it.
        const QString shown = d.contentText().section(QLatin1Char(' '), 1, 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(content->fontMetrics().horizontalAdvance(shown) <= content->width());
        QVERIFY(boxProblems(&d).isEmpty());

        ClientItem row;
        row.resize(600, 50);
        ClientData c = client(name, QStringLiteral("198.18.0.9"));
        row.setClient(c);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        auto* label = child<QLabel>(&row, "label_clientName");
        // The label gets its final width when the layout has run, so the cut can come a moment
        // after setClient(). QTRY_VERIFY polls until it has.
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        // The tip is cut too: 200 letters become the first 64 and an ellipsis. The qt tag makes Qt
        // treat it as rich text, which a tooltip can wrap.
        QCOMPARE(label->toolTip(), QStringLiteral("<qt>") + name.left(64) + QChar(0x2026) + QStringLiteral("</qt>"));
        // A short name is shown whole, without a tip.
        c.name = QStringLiteral("<b>Pad</b>");
        // The same row is filled again, so this also shows that the tip of the long name is
        // cleared and that tags in a name appear as typed.
        row.setClient(c);
        QCOMPARE(label->text(), QStringLiteral("<b>Pad</b>"));
        QVERIFY(label->toolTip().isEmpty());
    }

    // ---- client row --------------------------------------------------------

    void eachRowButtonSendsExactlyItsAction_data()
    {
        QTest::addColumn<int>("controlMode");
        QTest::addColumn<int>("annotationMode");
        QTest::addColumn<bool>("requesting");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("actions");
        const auto row = [](const char* tag, int c, int a, bool r, const char* b, QList<int> n) {
            QTest::newRow(tag) << c << a << r << QString::fromLatin1(b) << n;
        };
        row("cast", 0, 0, false, "pushButton_cast", {ACTION_CAST});
        row("disconnect", 0, 0, false, "pushButton_off", {ACTION_DISCONNECT});
        // Accept and decline sit on the request page, so these two rows need requesting to be
        // true.
        row("accept request", 0, 0, true, "pushButton_allow", {ACTION_ALLOW_REQUEST});
        row("decline request", 0, 0, true, "pushButton_refuse", {ACTION_REFUSE_REQUEST});
        // Modes -1 and 0 ask to allow control, 1 and 2 ask to revoke it. Mode 3 is outside that
        // range and sends nothing, so an unknown value changes no right.
        row("allow control -1", -1, 0, false, "pushButton_control", {ACTION_ALLOW_CONTROL});
        row("allow control 0", 0, 0, false, "pushButton_control", {ACTION_ALLOW_CONTROL});
        row("revoke control 1", 1, 0, false, "pushButton_control", {ACTION_REVOKE_CONTROL});
        row("revoke control 2", 2, 0, false, "pushButton_control", {ACTION_REVOKE_CONTROL});
        row("control 3 sends nothing", 3, 0, false, "pushButton_control", {});
        row("allow annotation", 0, 0, false, "pushButton_annotate", {ACTION_ALLOW_ANNOTATION});
        row("revoke annotation", 0, 2, false, "pushButton_annotate", {ACTION_REVOKE_ANNOTATION});
        row("annotation 7 sends nothing", 0, 7, false, "pushButton_annotate", {});
    }

    void eachRowButtonSendsExactlyItsAction()
    {
        QFETCH(int, controlMode);
        QFETCH(int, annotationMode);
        QFETCH(bool, requesting);
        QFETCH(QString, button);
        QFETCH(QList<int>, actions);
        ClientItem row;
        ClientData c = client(QStringLiteral("Tab"), QStringLiteral("198.18.0.4"), 1);
        c.controlMode = controlMode;
        c.annotationMode = annotationMode;
        c.requestCasting = requesting;
        c.castType = 8;
        row.setClient(c);
        row.resize(600, 50);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        Clicks clicks;
        record(row, clicks);
        click(&row, button.toLatin1().constData());
        QCOMPARE(clicks.actions, actions);
        if (!actions.isEmpty())
            QCOMPARE(clicks.last.ip, QStringLiteral("198.18.0.4"));
    }

    // The host and full-screen buttons first ask through boxes the row owns, and the action goes
    // out when OK is clicked there. Each OK must send its action exactly once.
    void confirmationsSendOncePerOk()
    {
        ClientItem row;
        ClientData c = client(QStringLiteral("Tab"), QStringLiteral("198.18.0.4"));
        // Without this the full-screen button would be disabled and its question further down
        // could not open.
        c.screening = true;
        row.setClient(c);
        row.show();
        Clicks clicks;
        record(row, clicks);
        // The host-role question twice, OK each time: two actions.
        for (int i = 0; i < 2; ++i) {
            // The second round matters: a handler connected anew at each question would send once
            // for the first OK and twice for the second, three actions in place of two.
            click(&row, "pushButton_authorize");
            QVERIFY(row.hostConfirmation()->isVisible());
            QCOMPARE(row.hostConfirmation()->contentText(), QStringLiteral("Make Tab the administrator?"));
            click(row.hostConfirmation(), "pushButton_ok");
        }
        QCOMPARE(clicks.actions, (QList<int>{ACTION_ASSIGN_HOST, ACTION_ASSIGN_HOST}));
        // Cancelled host question, then a confirmed full-screen one.
        clicks.actions.clear();
        // A cancelled question must leave nothing behind that a later OK in the other box would
        // send along.
        click(&row, "pushButton_authorize");
        click(row.hostConfirmation(), "pushButton_cancel");
        click(&row, "pushButton_exclusive");
        QCOMPARE(row.fullScreenConfirmation()->titleText(), QStringLiteral("Full screen"));
        click(row.fullScreenConfirmation(), "pushButton_ok");
        QCOMPARE(clicks.actions, QList<int>{ACTION_FULL_SCREEN});
    }

    void hostAndNotCastingRowsRefuseTheirButtons()
    {
        ClientItem row;
        ClientData c = client(QStringLiteral("Host"), QStringLiteral("198.18.0.2"));
        c.masterControl = true;
        c.fullScreen = 1;  // screening false: full screen stays disabled
        row.setClient(c);
        row.show();
        Clicks clicks;
        record(row, clicks);
        for (const char* b : {"pushButton_authorize", "pushButton_control", "pushButton_annotate", "pushButton_exclusive"}) {
            QVERIFY2(!child<QPushButton>(&row, b)->isEnabled(), b);
            click(&row, b);
        }
        QVERIFY(clicks.actions.isEmpty());
        QVERIFY(!row.hostConfirmation()->isVisible());
        QVERIFY(looksLike(&row, "pushButton_authorize",
                          QStringLiteral("QPushButton{border-radius:0px;image:url(:/res/ic_permission_normal.png);}"
                                         "QPushButton:pressed{image:url(:/res/ic_permission_pressed.png);}"
                                         "QPushButton:disabled{image:url(:/res/ic_permission_selected.png);}")));
        // The same sheet without its disabled rule must not match, which shows that looksLike()
        // can tell the two apart for a disabled button.
        QVERIFY(!looksLike(&row, "pushButton_authorize",
                           QStringLiteral("QPushButton{border-radius:0px;image:url(:/res/ic_permission_normal.png);}")));
        // With fullScreen 1 the button keeps its selected picture although it is disabled. With 0,
        // set below, the disabled picture takes its place.
        QVERIFY(looksLike(&row, "pushButton_exclusive", QStringLiteral("border-radius:0px;image:url(:/res/ic_full_selected.png);")));
        c.fullScreen = 0;
        row.setClient(c);
        QVERIFY(looksLike(&row, "pushButton_exclusive",
                          QStringLiteral("QPushButton:disabled{border-image:url(:/res/ic_full_02_disabled.png);}")));
    }

    void rowPicturesFollowTheRecord()
    {
        ClientItem row;
        // A new row shows no device picture for an unknown system.
        ClientData c = client(QStringLiteral("X"), QStringLiteral("198.18.0.3"), 7);
        c.controlMode = 2;
        c.annotationMode = 1;
        c.castMode = 1;
        row.setClient(c);
        QVERIFY(looksLike(&row, "label_clientType", QString()));
        // Control mode 2 gives the "en" picture, annotation mode 1 gives "nor" and cast mode 1
        // gives "dis". Cast modes 3 and 2 follow below with "en" and "req".
        QVERIFY(looksLike(&row, "pushButton_control", modeSheet("control", "en")));
        QVERIFY(looksLike(&row, "pushButton_annotate", modeSheet("annotate", "nor")));
        QVERIFY(looksLike(&row, "pushButton_cast", modeSheet("share", "dis")));
        c.osType = 1;
        c.castMode = 3;
        c.controlMode = 3;  // outside the table: the picture stays
        row.setClient(c);
        QVERIFY(looksLike(&row, "label_clientType", QStringLiteral("image:url(:/res/ic_mobile.png);")));
        QVERIFY(looksLike(&row, "pushButton_cast", modeSheet("share", "en")));
        // Mode 3 has no picture of its own, so the one set for mode 2 by the first record remains.
        QVERIFY(looksLike(&row, "pushButton_control", modeSheet("control", "en")));
        c.osType = 4;
        c.castMode = 2;
        row.setClient(c);
        QVERIFY(looksLike(&row, "label_clientType", QStringLiteral("image:url(:/res/ic_laptop.png);")));
        QVERIFY(looksLike(&row, "pushButton_cast", modeSheet("share", "req")));
        // Every picture the rows name is in the program.
        {
            // Walks through the urls of the shared style sheet, since a misspelt resource path
            // would otherwise just leave a widget without its picture.
            const QString s = ClientItem::sharedStyleSheet();
            int at = 0;
            while ((at = s.indexOf(QStringLiteral("url("), at)) >= 0) {
                const int end = s.indexOf(QLatin1Char(')'), at);
                // Skips the four characters of "url(" and stops before the bracket. For
                // "url(:/a.png)" found at 0 the bracket is at 11, and mid(4, 7) gives ":/a.png".
                const QString path = s.mid(at + 4, end - at - 4);
                QVERIFY2(QFile::exists(path), qPrintable(path));
                at = end;
            }
        }
    }

    void requestPageNamesTheKind_data()
    {
        QTest::addColumn<int>("castType");
        QTest::addColumn<QString>("text");
        // The position in this array is the castType, so the order must not change: 0 is the
        // document request, 7 the screen request and 12 the file request.
        const char* texts[] = {"Document sharing request", "Image sharing request", "Music sharing request",
                               "Video sharing request", "Remote control request", "APK installation request",
                               "Camera sharing request", "Screen sharing request", "Full screen request",
                               "Request to leave full screen", "Control request", "Annotation request",
                               "File sharing request"};
        for (int i = 0; i <= 12; ++i)
            QTest::newRow(texts[i]) << i << QString::fromLatin1(texts[i]);
        QTest::newRow("13") << 13 << QString();
        QTest::newRow("-1") << -1 << QString();
    }

    void requestPageNamesTheKind()
    {
        QFETCH(int, castType);
        QFETCH(QString, text);
        ClientItem row;
        ClientData c = client(QStringLiteral("Tab"), QStringLiteral("198.18.0.4"), 2);
        c.requestCasting = true;
        c.castType = castType;
        row.setClient(c);
        QCOMPARE(child<QStackedWidget>(&row, "stackedWidget_masterControl")->currentIndex(), 1);
        QCOMPARE(child<QLabel>(&row, "reqLabel_tip")->text(), text);
        QVERIFY(looksLike(&row, "reqLabel_clientType", QStringLiteral("image:url(:/res/ic_mobile.png);")));
    }

    // ---- client list -------------------------------------------------------

    void listIsStripedOneRowPerAddress()
    {
        ClientListView list;
        list.resize(700, 400);
        list.show();
        // One complete update: clear, add the records, then remove what was not added again. The
        // list comes in by value because AddDeviceList() is given pointers to records that are not
        // const.
        const auto update = [&list](QList<ClientData> clients) {
            list.clearClients();
            for (ClientData& c : clients)
                list.AddDeviceList(&c);
            list.removeStaleClients();
        };
        update({client("A", "198.18.0.1"), client("B", "198.18.0.2", 1), client("C", "198.18.0.3", 2)});
        QCOMPARE(list.count(), 3);
        // The stripes show where the row's own colour does (above its body).
        const QStringList stripes = {"#FFFFFF", "#FAFAFA", "#FFFFFF"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list.clientRow(i)->grab().toImage().pixelColor(2, 2), QColor(stripes.at(i)));
            // Whole-number arithmetic that multiplies before it divides: a rowBase() of 700 would
            // give 29400 / 646 = 45. Dividing 42 by 646 first would give 0.
            QCOMPARE(list.item(i)->sizeHint().height(), list.rowBase() * 42 / 646);
        }
        // Same address twice: one row, the second record only when it
        // differs in name, full screen, host role or casting.
        ClientData renamed = client("A2", "198.18.0.1");
        // Differs from the first record in controlMode and requestCasting, which are not among the
        // fields that let a second record replace the first.
        ClientData modeOnly = client("A", "198.18.0.1");
        modeOnly.controlMode = 2;
        modeOnly.requestCasting = true;
        update({client("A", "198.18.0.1"), renamed});
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.clients().first().name, QStringLiteral("A2"));
        QCOMPARE(child<QLabel>(list.clientRow(0), "label_clientName")->text(), QStringLiteral("A2"));
        update({client("A", "198.18.0.1"), modeOnly});
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.clients().first().controlMode, 0);
        QVERIFY(!list.isClientFullScreen(QStringLiteral("198.18.0.1")));
        QVERIFY(!list.isClientFullScreen(QStringLiteral("198.18.0.99")));
        // An empty update leaves no rows; a repeated one rebuilds its rows.
        update({client("A", "198.18.0.1")});
        // A QPointer turns null when its object is destroyed, so the old row can be asked about
        // after the update.
        QPointer<ClientItem> old = list.clientRow(0);
        update({client("A", "198.18.0.1")});
        // A row dropped with deleteLater() lives until its DeferredDelete event is handled.
        // Sending those events here does that without a return to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
        update({});
        QCOMPARE(list.count(), 0);
    }

    void listPassesRowActionsOn()
    {
        ClientListView list;
        list.resize(700, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QList<ClientData> clients = {client("A", "198.18.0.1"), client("B", "198.18.0.2")};
        list.clearClients();
        for (ClientData& c : clients)
            list.AddDeviceList(&c);
        list.removeStaleClients();
        QList<QPair<QString, int>> seen;
        connect(&list, &ClientListView::clientProcess,
                [&seen](ClientData* d, int i) { seen << qMakePair(d->ip, i); });
        click(list.clientRow(1), "pushButton_off");
        click(list.clientRow(0), "pushButton_cast");
        QCOMPARE(seen, (QList<QPair<QString, int>>{{"198.18.0.2", ACTION_DISCONNECT}, {"198.18.0.1", ACTION_CAST}}));
    }

    void fiveHundredClientsStayUsable()
    {
        QString text = QStringLiteral("{\"clientList\":[");
        // Addresses must differ, since the list keeps one row per address. Their last two parts
        // are i / 250 and i % 250: client 250 gets 1 and 0, client 499 gets 1 and 249. No inserted
        // value holds a percent sign, so the chained arg() calls do not disturb each other.
        for (int i = 0; i < 500; ++i)
            text += QStringLiteral("%1{\"ClientModel\":\"Pad %2\",\"ClientIp\":\"198.18.%3.%4\",\"device_os\":%5}")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(i)
                        .arg(i / 250)
                        .arg(i % 250)
                        .arg(i % 3);
        text += QStringLiteral("]}");
        ClientListView list;
        list.resize(700, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QElapsedTimer took;
        took.start();
        // The second round also pays for replacing the 500 rows of the first, as a repeated update
        // does.
        for (int round = 0; round < 2; ++round) {
            list.clearClients();
            // Parsing is part of the measured time. The inner loop copies each record because
            // AddDeviceList() takes a pointer to one that is not const; that copy is gone at the
            // end of its turn.
            for (const auto& piece : moderatordocs::parseClientList(text))
                for (ClientData c : piece)
                    list.AddDeviceList(&c);
            list.removeStaleClients();
            QCoreApplication::processEvents();
        }
        qInfo("two updates of 500 clients took %lld ms", took.elapsed());
        QVERIFY2(took.elapsed() < 2000, "updates too slow");
        QCOMPARE(list.count(), 500);
        // Only the rows in view have their widgets yet.
        QVERIFY(list.builtRows() < 40);
        // Still answers: the last row's button works after scrolling to it.
        list.scrollToBottom();
        // Rows get their widgets when they come into view, so the scroll has to take effect before
        // a button in the last row is clicked.
        QCoreApplication::processEvents();
        int seen = -1;
        connect(&list, &ClientListView::clientProcess, [&seen](ClientData*, int i) { seen = i; });
        click(list.clientRow(499), "pushButton_off");
        QCOMPARE(seen, int(ACTION_DISCONNECT));
    }

    // ---- notice ------------------------------------------------------------

    void noticeShowsWrapsAndCloses()
    {
        QWidgetMainControl notice;
        // A whole-number scale from the screen width: 1920 / 1080 gives 1 and a box of 288 by 183,
        // 2560 gives 2 and 576 by 366. A screen narrower than 1080 gives 0, which qMax() raises to
        // 1.
        const int k = qMax(1, QGuiApplication::primaryScreen()->geometry().width() / 1080);
        QCOMPARE(notice.size(), QSize(288 * k, 183 * k));
        notice.showNotice(QStringLiteral("Your connecting device does not support the feature, please update "
                                         "receivier version."));
        QVERIFY(QTest::qWaitForWindowExposed(&notice));
        QVERIFY(child<QLabel>(&notice, "label_context")->wordWrap());
        QCOMPARE(child<QLabel>(&notice, "label_context")->textFormat(), Qt::PlainText);
        QVERIFY(!child<QPushButton>(&notice, "pushButton_cancel")->isVisible());
        QVERIFY(notice.testAttribute(Qt::WA_ShowModal));
        // The notice's button acknowledges: "OK", as in the other languages.
        QCOMPARE(child<QPushButton>(&notice, "pushButton_ok")->text(), QStringLiteral("OK"));
        // OK both hides the notice and empties its text; hideNotice() empties it as well, as the
        // end of this test shows.
        click(&notice, "pushButton_ok");
        QVERIFY(!notice.isVisible());
        QVERIFY(notice.noticeText().isEmpty());
        notice.showNotice(QStringLiteral("again"));
        QVERIFY(!child<QPushButton>(&notice, "pushButton_cancel")->isVisible());
        notice.hideNotice();
        QVERIFY(notice.noticeText().isEmpty());
    }

    // ---- documents ---------------------------------------------------------

    void badDocumentsAreDroppedAndSaid()
    {
        QStringList dropped;
        // Four documents, one per line: broken JSON, an array, a client list with odd values, and
        // one whose clientList is a string of 1048576 letters. A bad line must not cost the lines
        // after it.
        const QString text = QStringLiteral("{\"clientList\": [ broken\n") + QStringLiteral("[\"clientList\"]\n") +
                             QStringLiteral("{\"clientList\":[1,{\"ClientModel\":null,\"ClientIp\":\"198.18.0.5\","
                                            "\"fullScreen\":\"1\",\"mastercontrol\":true,\"unknown\":{}}]}\n") +
                             QStringLiteral("{\"clientList\":\"") + QString(1 << 20, QLatin1Char('x')) +
                             QStringLiteral("\"}");
        const auto pieces = moderatordocs::parseClientList(text, &dropped);
        // The two documents that are JSON objects give one piece each. The second piece is empty
        // because its clientList is a string and not an array.
        QCOMPARE(pieces.size(), 2);
        // The bare number 1 in the array is no record and is skipped; the unknown key in the
        // record beside it is ignored.
        QCOMPARE(pieces.at(0).size(), 1);
        const ClientData c = pieces.at(0).first();
        QVERIFY(c.name.isEmpty());
        QCOMPARE(c.ip, QStringLiteral("198.18.0.5"));
        QCOMPARE(c.fullScreen, 1);
        QVERIFY(c.masterControl);
        QVERIFY(pieces.at(1).isEmpty());
        // Reports come in the order of the input. The first two are checked by their wording, the
        // third just by the count.
        QCOMPARE(dropped.size(), 3);
        QVERIFY(dropped.at(0).startsWith(QStringLiteral("not JSON")));
        QVERIFY(dropped.at(1).startsWith(QStringLiteral("not a JSON object")));

        // Three lines merge into one request: the first gives client and address, the second the
        // inviter. The third has an empty client name, so it is set aside as incomplete and does
        // not overwrite "Tab".
        const auto request = moderatordocs::parseRequestLines(
            QStringLiteral("{\"requestCastClient\":\"Tab\",\"clientIP\":\"198.18.0.4\",\"castType\":7}\n"
                           "{\"castInvitation\":\"Host PC\"}\n{\"requestCastClient\":\"\",\"castType\":1}"));
        QVERIFY(request.hasClient);
        QCOMPARE(request.clientName, QStringLiteral("Tab"));
        QCOMPARE(request.clientIp, QStringLiteral("198.18.0.4"));
        QCOMPARE(request.inviter, QStringLiteral("Host PC"));
        QCOMPARE(request.incomplete.size(), 1);
    }
};

QTEST_MAIN(TestModeratorWidgets)
#include "tst_moderator_widgets.moc"
