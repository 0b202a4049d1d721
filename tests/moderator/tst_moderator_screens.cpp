// Screenshots of every moderator question and notice box, in English and in
// two long-text languages: each text fits its widget and nothing overlaps.
#include "app/startup.h"
#include "ui/main/formfonts.h"
#include "ui/windows/dialogmaincontrol.h"
#include "ui/windows/qwidgetmaincontrol.h"

#include "moderator_test_support.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>
#include <functional>

using namespace modtest;

namespace {
using Setter = std::function<void(DialogMainControl&)>;

// A name as long as a sender's name usually is.
const QString kName = QStringLiteral("Konferenzraum-Tablet");

// The record for the confirmation boxes that take a whole client and not just a name. The
// full-screen state is the one part that varies: 1 gets the wording that ends full screen, 0 the
// wording that starts it.
ClientData named(int fullScreen)
{
    ClientData c = client(kName, QStringLiteral("198.18.0.7"));
    c.fullScreen = fullScreen;
    return c;
}

// The table behind everyBoxFits(): its data function stores the index of a row, and the test looks
// the setter up again by that index. The static list is built once, so both see the same order.
// Tags end up in test names and screenshot names and must be unique.
const QList<QPair<const char*, Setter>>& boxes()
{
    static const QList<QPair<const char*, Setter>> all = {
        {"file", [](DialogMainControl& d) { d.setFileRequest(kName); }},
        {"picture", [](DialogMainControl& d) { d.setPictureRequest(kName); }},
        {"music", [](DialogMainControl& d) { d.setMusicRequest(kName); }},
        {"video", [](DialogMainControl& d) { d.setVideoRequest(kName); }},
        {"remote", [](DialogMainControl& d) { d.setRemoteRequest(kName); }},
        {"apk", [](DialogMainControl& d) { d.setApkRequest(kName); }},
        {"camera", [](DialogMainControl& d) { d.setCameraRequest(kName); }},
        {"cast", [](DialogMainControl& d) { d.setCastRequest(kName); }},
        {"fullscreen", [](DialogMainControl& d) { d.setFullScreenRequest(kName); }},
        {"cancelfullscreen", [](DialogMainControl& d) { d.setCancelFullScreenRequest(kName); }},
        {"control", [](DialogMainControl& d) { d.setControlRequest(kName); }},
        {"annotate", [](DialogMainControl& d) { d.setAnnotateRequest(kName); }},
        {"download", [](DialogMainControl& d) { d.setDownloadFileRequest(kName); }},
        {"invitation", [](DialogMainControl& d) { d.setCastInvitation(kName); }},
        {"transferhost", [](DialogMainControl& d) { d.setTransferHostRequest(); }},
        {"assignhost", [](DialogMainControl& d) { d.setAssignHostConfirm(named(0)); }},
        {"assignfull", [](DialogMainControl& d) { d.setAssignFullScreenConfirm(named(0)); }},
        {"assignfullstop", [](DialogMainControl& d) { d.setAssignFullScreenConfirm(named(1)); }},
        {"waitshare", [](DialogMainControl& d) { d.setWaitingScreenShare(); }},
        {"waitanno", [](DialogMainControl& d) { d.setWaitingAnnotate(); }},
        {"waitmirror", [](DialogMainControl& d) { d.setWaitingMirror(); }},
        {"waitdownloads", [](DialogMainControl& d) { d.setWaitingDownloads(); }},
        {"waitfull", [](DialogMainControl& d) { d.setWaitingFullScreen(); }},
        {"waitcancelfull", [](DialogMainControl& d) { d.setWaitingCancelFullScreen(); }},
        {"refused", [](DialogMainControl& d) { d.setRefused(); }},
        {"timeout", [](DialogMainControl& d) { QMetaObject::invokeMethod(&d, "setTimeOut"); }},
        {"failed", [](DialogMainControl& d) { QMetaObject::invokeMethod(&d, "setWaitingfailed"); }},
        {"disconnected", [](DialogMainControl& d) { d.setDisconnected(); }},
        {"fullnow", [](DialogMainControl& d) { d.setFullScreenNow(); }},
    };
    return all;
}
}  // namespace

class TestModeratorScreens : public QObject {
    Q_OBJECT
    QTranslator translator;

    // Swaps the one translator the application uses here, so languages do not mix. A failed load
    // returns from this helper only: the test is marked as failed, but its caller runs on. tr()
    // looks a text up when it runs, so call this before building a widget.
    void useLanguage(const QString& lang)
    {
        qApp->removeTranslator(&translator);
        QVERIFY(translator.load(QStringLiteral(":/res/res/%1.qm").arg(lang)));
        qApp->installTranslator(&translator);
    }

private slots:
    void initTestCase()
    {
        // Text widths depend on font and style sheet, so both are set before a test builds and
        // measures a widget.
        installFormFontSubstitutes();
        loadStyleSheet(QStringLiteral("blue"));
    }

    // Every text the moderator code and forms show has a row in the table,
    // and every row reaches the program in all eight languages.
    void everyTextHasATranslation()
    {
        // When the variable is unset this is empty, the paths start at the root directory, and
        // opening the table fails the test.
        const QString src = qEnvironmentVariable("LUMIVEX_SOURCE_DIR");
        QFile table(src + QStringLiteral("/resources/i18n/moderator.tsv"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        // Empty lines, such as the one after a final line break, are dropped because the
        // comparison below needs lines with at least two cells.
        const QStringList lines = QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList header = lines.first().split(QLatin1Char('\t'));
        QSet<QString> rows;
        // The key is the first two cells with the tab between them, so context and source text
        // must both match. The same text under another context does not count.
        for (const QString& line : lines.mid(1))
            rows.insert(line.section(QLatin1Char('\t'), 0, 1));
        // Texts shared with the main window, and the tooltips of all forms.
        for (const char* name : {"/resources/i18n/mirror.tsv", "/resources/i18n/tooltips.tsv"}) {
            QFile other(src + QLatin1String(name));
            QVERIFY(other.open(QIODevice::ReadOnly));
            for (const QString& line : QString::fromUtf8(other.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                rows.insert(line.section(QLatin1Char('\t'), 0, 1));
        }
        // Ties each source file to the context its texts are looked up under. A new moderator
        // source has to be added here before its texts are checked.
        const struct {
            const char* file;
            const char* context;
        } sources[] = {
            {"/ui/windows/dialogmaincontrol.cpp", "DialogMainControl"},
            {"/ui/windows/dialogmaincontrol.ui", "DialogMainControl"},
            {"/ui/windows/clientitem.cpp", "ClientItem"},
            {"/ui/windows/clientitem.ui", "ClientItem"},
            {"/ui/windows/qwidgetmaincontrol.ui", "QWidgetMainControl"},
            {"/ui/main/halvu_mainwindow_moderator.cpp", "Halvu_MainWindow"},
        };
        // The first group takes a literal inside tr() or QT_TR_NOOP(), the second the text of a
        // form's string element. The closing parenthesis must follow the literal at once, so a
        // call with more arguments or joined literals is passed over. Texts are compared as
        // written, with escapes and entities left as they are.
        const QRegularExpression texts(QStringLiteral("(?:tr|QT_TR_NOOP)\\(\"([^\"]+)\"\\)|<string>([^<]+)</string>"));
        int found = 0;
        for (const auto& s : sources) {
            QFile f(src + QLatin1String(s.file));
            QVERIFY2(f.open(QIODevice::ReadOnly), s.file);
            auto it = texts.globalMatch(QString::fromUtf8(f.readAll()));
            while (it.hasNext()) {
                const auto m = it.next();
                const QString text = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
                ++found;
                QVERIFY2(rows.contains(QLatin1String(s.context) + QLatin1Char('\t') + text),
                         qPrintable(QStringLiteral("%1: no translation of \"%2\"").arg(QLatin1String(s.file), text)));
            }
        }
        // Guards against an empty success: if the pattern stopped matching, the loop above would
        // check nothing and still pass.
        QVERIFY(found > 60);
        for (const QString& lang : header.mid(2)) {
            useLanguage(lang);
            for (const QString& line : lines.mid(1)) {
                const QStringList cells = line.split(QLatin1Char('\t'));
                // translate() hands back the source text when the loaded file lacks the entry,
                // which shows as a mismatch wherever the table's cell differs from it. With a
                // header of context, source, en, de, the code de has index 3 and picks the fourth
                // cell.
                QCOMPARE(QCoreApplication::translate(cells.at(0).toUtf8().constData(), cells.at(1).toUtf8().constData()),
                         cells.at(header.indexOf(lang)));
            }
        }
    }

    void everyBoxFits_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("box");
        for (const char* lang : {"en", "de", "ru"})
            for (int i = 0; i < boxes().size(); ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(lang), QLatin1String(boxes().at(i).first))))
                    << QString::fromLatin1(lang) << i;
    }

    void everyBoxFits()
    {
        QFETCH(QString, lang);
        QFETCH(int, box);
        useLanguage(lang);
        DialogMainControl d;
        boxes().at(box).second(d);
        // Some setters, such as setTransferHostRequest(), leave the box hidden for their caller to
        // show. For a box already on screen this changes nothing.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QStringList problems = boxProblems(&d);
        // Taken before the check, so a box with a problem still leaves its picture.
        screenshot(&d, QStringLiteral("moderator-%1-%2").arg(lang, QLatin1String(boxes().at(box).first)));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        // The texts are translated: no key shows.
        QVERIFY(!d.titleText().startsWith(QStringLiteral("str_")));
        // Both phrases are English: finding one in the German or Russian box means a source text
        // came through untranslated.
        if (lang != QLatin1String("en"))
            QVERIFY2(d.contentText() != QStringLiteral("Request timeout.") && !d.contentText().contains(QStringLiteral("Do you want")),
                     qPrintable(d.contentText()));
    }

    void noticeFits_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        for (const char* lang : {"en", "de", "ru"})
            for (const char* key : {"str_receiver_forbid", "str_unsupport_tips"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(lang), QLatin1String(key))))
                    << QString::fromLatin1(lang) << QString::fromLatin1(key);
    }

    void noticeFits()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        useLanguage(lang);
        QWidgetMainControl notice;
        const QString text = QCoreApplication::translate("Halvu_MainWindow", key.toLatin1().constData());
        // translate() returns the key itself when it finds no entry.
        QVERIFY(text != key);
        notice.showNotice(text);
        QVERIFY(QTest::qWaitForWindowExposed(&notice));
        auto* label = child<QLabel>(&notice, "label_context");
        // The label wraps, so the height it needs depends on its width. This is the height at the
        // width it was given, and a text cut off at the bottom would exceed it.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(text));
        auto* ok = child<QPushButton>(&notice, "pushButton_ok");
        QVERIFY(ok->fontMetrics().horizontalAdvance(ok->text()) <= ok->width());
        screenshot(&notice, QStringLiteral("moderator-%1-notice-%2").arg(lang, key));
    }
};

QTEST_MAIN(TestModeratorScreens)
#include "tst_moderator_screens.moc"
