// Start-up helpers: language choice, translations, style sheet, centring,
// the message box and the single-instance wire format.
#include "app/singleapplication.h"
#include "app/startup.h"
#include "platform/locale.h"
#include "ui/main/messagebox.h"
#include "ui/main/ui_messagebox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

// Calls the start-up helpers directly in this process, mostly with tables of input and expected
// result. Environment variables, installed translators and the style sheet belong to the whole
// process, so a test that sets a variable or installs a translator takes it back at its end.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void languageFile_data()
    {
        // The identifiers hold the language in the low ten bits and the region above them. For
        // most rows the language alone decides: 0x0C0A and 0x540A both end in 0x00A and give the
        // Spanish file.
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("file");
        QTest::newRow("en-US") << 0x0409 << ":/res/res/en.qm";
        QTest::newRow("en-GB") << 0x0809 << ":/res/res/en.qm";
        // Chinese is the exception, where the region decides: Macao and Singapore get English,
        // Hong Kong and Taiwan tw.qm, and mainland China zh.qm.
        QTest::newRow("zh-MO") << 0x1404 << ":/res/res/en.qm";
        QTest::newRow("zh-SG") << 0x1004 << ":/res/res/en.qm";
        QTest::newRow("zh-HK") << 0x0C04 << ":/res/res/tw.qm";
        QTest::newRow("zh-TW") << 0x0404 << ":/res/res/tw.qm";
        QTest::newRow("zh-CN") << 0x0804 << ":/res/res/zh.qm";
        QTest::newRow("es modern") << 0x0C0A << ":/res/res/es.qm";
        QTest::newRow("es-US") << 0x540A << ":/res/res/es.qm";
        QTest::newRow("de-LI") << 0x1407 << ":/res/res/de.qm";
        QTest::newRow("fr-LU") << 0x140C << ":/res/res/fr.qm";
        QTest::newRow("ro") << 0x0418 << ":/res/res/ro.qm";
        QTest::newRow("ru") << 0x0419 << ":/res/res/ru.qm";
        // Here the Arabic file is just named. That Arabic users end up with English texts is
        // checked through loadTranslator() further down.
        QTest::newRow("ar-SA") << 0x0401 << ":/res/res/ar.qm";
        QTest::newRow("ar-QA") << 0x4001 << ":/res/res/ar.qm";
        // A language without a file of its own falls back to English.
        QTest::newRow("ja") << 0x0411 << ":/res/res/en.qm";
    }
    void languageFile()
    {
        QFETCH(int, lang);
        QFETCH(QString, file);
        QCOMPARE(translationFileForLanguage(uint16_t(lang)), file);
    }

    void localeToLanguageId_data()
    {
        // The part after the dot or the @ does not count: "de_AT@euro" gives 0x0C07, Austrian
        // German. An unknown region keeps the language and takes its main form, so fr_XX becomes
        // 0x040C. An empty name, C and POSIX mean US English.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("lang");
        QTest::newRow("C") << "C" << 0x0409;
        QTest::newRow("POSIX") << "POSIX" << 0x0409;
        QTest::newRow("en_GB.UTF-8") << "en_GB.UTF-8" << 0x0809;
        QTest::newRow("de_AT@euro") << "de_AT@euro" << 0x0C07;
        // Without a region Spanish gets the modern form 0x0C0A.
        QTest::newRow("bare es") << "es" << 0x0C0A;
        QTest::newRow("es_MX") << "es_MX.UTF-8" << 0x080A;
        QTest::newRow("zh_TW") << "zh_TW.UTF-8" << 0x0404;
        QTest::newRow("zh_HK") << "zh_HK.UTF-8" << 0x0C04;
        QTest::newRow("zh_SG") << "zh_SG.UTF-8" << 0x1004;
        QTest::newRow("unknown region") << "fr_XX.UTF-8" << 0x040C;
        QTest::newRow("ar_EG") << "ar_EG.UTF-8" << 0x0C01;
        QTest::newRow("empty") << "" << 0x0409;
    }
    void localeToLanguageId()
    {
        QFETCH(QString, locale);
        QFETCH(int, lang);
        QCOMPARE(int(platform::languageIdForLocale(locale)), lang);
    }

    void environmentOrder()
    {
        // A variable that is set but empty must be passed over. So LC_MESSAGES decides here and
        // gives Russian, ahead of the German in LANG.
        qputenv("LC_ALL", "");
        qputenv("LC_MESSAGES", "ru_RU.UTF-8");
        qputenv("LANG", "de_DE.UTF-8");
        QCOMPARE(int(platform::userDefaultUILanguage()), 0x0419);
        // Once it has a value, LC_ALL wins over the two others.
        qputenv("LC_ALL", "fr_CA.UTF-8");
        QCOMPARE(int(platform::userDefaultUILanguage()), 0x0C0C);
        // With none of the three left, the answer is US English. Removing them also keeps these
        // values away from the tests that follow.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qunsetenv("LANG");
        QCOMPARE(int(platform::userDefaultUILanguage()), 0x0409);
    }

    void everyLanguageHasItsTexts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("running");
        QTest::newRow("en") << "en" << QString::fromUtf8("Application is running!");
        QTest::newRow("de") << "de" << QString::fromUtf8("Die Anwendung läuft bereits!");
        QTest::newRow("es") << "es" << QString::fromUtf8("¡La aplicación ya se está ejecutando!");
        QTest::newRow("fr") << "fr" << QString::fromUtf8("L'application est déjà en cours d'exécution !");
        QTest::newRow("ro") << "ro" << QString::fromUtf8("Aplicația rulează deja!");
        QTest::newRow("ru") << "ru" << QString::fromUtf8("Приложение уже запущено!");
        QTest::newRow("tw") << "tw" << QString::fromUtf8("應用程式已在執行！");
        QTest::newRow("zh") << "zh" << QString::fromUtf8("应用程序已在运行！");
    }
    void everyLanguageHasItsTexts()
    {
        QFETCH(QString, lang);
        QFETCH(QString, running);
        QTranslator tr;
        QVERIFY(tr.load(QStringLiteral(":/res/res/%1.qm").arg(lang)));
        // The translator is asked directly and not installed, so the application's own texts stay
        // untouched. A key missing from the file would come back empty.
        QCOMPARE(tr.translate("QObject", "str_already_running"), running);
        QCOMPARE(tr.translate("messageBox", "Trelvo"), QStringLiteral("Lumivex"));
        QVERIFY(!tr.translate("messageBox", "str_ok").isEmpty());
    }

    // The form texts are keys: a language with no table of its own must
    // read English, never "str_...".
    void languageWithoutTableReadsEnglish_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::newRow("ar_SA") << QByteArray("ar_SA.UTF-8");
        QTest::newRow("ar_EG") << QByteArray("ar_EG.UTF-8");
        QTest::newRow("bare ar") << QByteArray("ar");
        QTest::newRow("ja_JP") << QByteArray("ja_JP.UTF-8");
        QTest::newRow("unknown") << QByteArray("xx_YY.UTF-8");
    }
    void languageWithoutTableReadsEnglish()
    {
        QFETCH(QByteArray, lang);
        // Both variables outrank LANG and could hide the value under test.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", lang);
        // loadTranslator() installs the translator as well, which is why the tr() call below works
        // without an installTranslator() here. The pointer returned is owned by the caller.
        QScopedPointer<QTranslator> installed(loadTranslator());
        QVERIFY(installed);
        QVERIFY(!installed->isEmpty());
        QCOMPARE(QObject::tr("str_already_running"), QStringLiteral("Application is running!"));
        // Created after the translator is in place, so that the form can pick up its texts. It may
        // live on the stack because it is neither shown nor closed.
        messageBox box;
        box.setVersionText();
        QCOMPARE(box.form()->label_title->text(), QStringLiteral("Lumivex"));
        QCOMPARE(box.form()->btn_ok->text(), QStringLiteral("OK"));
        QCOMPARE(box.form()->label_middle->text(), QStringLiteral("Version: v3.0.12"));
        qApp->removeTranslator(installed.data());
        qunsetenv("LANG");
    }

    void englishAboutBox()
    {
        QTranslator tr;
        QVERIFY(tr.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&tr);
        // On the heap because closing deletes it, as the attribute check below confirms; a box on
        // the stack would be destroyed twice.
        auto* box = new messageBox(nullptr);
        box->setVersionText();
        QCOMPARE(box->form()->label_middle->text(), QStringLiteral("Version: v3.0.12"));
        QCOMPARE(box->form()->btn_ok->text(), QStringLiteral("OK"));
        QCOMPARE(box->form()->label_title->text(), QStringLiteral("Lumivex"));
        QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(box->windowFlags() & Qt::WindowStaysOnTopHint);
        // 300 characters are far more than fit in the box, which must keep its size even so.
        box->setMessage(QString(300, QLatin1Char('x')));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->size(), QSize(400, 132));  // long texts do not grow it
        // The guard turns null when the box is destroyed. Deletion on close is carried out later
        // by the event loop, so the check after the click has to poll.
        QPointer<messageBox> guard(box);
        QTest::mouseClick(box->form()->btn_ok, Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());  // closing deletes it
        qApp->removeTranslator(&tr);
    }

    void styleSheet()
    {
        loadStyleSheet(QStringLiteral("blue"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#1B89CA")));
        QCOMPARE(qApp->palette().color(QPalette::Button), QColor(QStringLiteral("#F0F0F0")));
        // An unknown name must clear the sheet and not leave the blue one active, while the button
        // colour stays as it was.
        loadStyleSheet(QStringLiteral("no-such-sheet"));
        QCOMPARE(qApp->styleSheet(), QString());
        QCOMPARE(qApp->palette().color(QPalette::Button), QColor(QStringLiteral("#F0F0F0")));
    }

    void centring_data()
    {
        // The position is half the space left over: (1920 - 360) / 2 = 780. An odd remainder is
        // cut, so (1366 - 401) / 2 gives 482.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("fits") << QSize(1920, 1080) << QSize(360, 240) << QPoint(780, 420);
        QTest::newRow("odd") << QSize(1366, 768) << QSize(401, 301) << QPoint(482, 233);
        // Here the space is negative: (800 - 1001) / 2 is -100.5 and must become -100. Rounding
        // down would give -101, and -52 instead of -51 for the height.
        QTest::newRow("too big, truncates toward zero")
            << QSize(800, 600) << QSize(1001, 703) << QPoint(-100, -51);
    }
    void centring()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, pos);
        const CentrePosition p = centreOnPrimary(screen.width(), screen.height(), window.width(), window.height());
        QCOMPARE(QPoint(p.x, p.y), pos);
    }

    void checksumText_data()
    {
        // The rows fit one digit per byte, high byte first, with a leading zero byte dropped.
        // Values below 10 become '0' plus the value; others have 87 added and are kept to eight
        // bits. So 0x0A gives 97, 'a'; 200 gives 287 - 256 = 31, 0x1f; and 0xFF gives 342 - 256 =
        // 86, 'V'.
        QTest::addColumn<int>("checksum");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0x0105") << 0x0105 << QByteArray("15");
        QTest::newRow("200") << 200 << QByteArray("\x1f");
        QTest::newRow("0x0A") << 0x0A << QByteArray("a");
        QTest::newRow("0") << 0 << QByteArray("0");
        QTest::newRow("0xFFFF") << 0xFFFF << QByteArray("VV");
    }
    void checksumText()
    {
        QFETCH(int, checksum);
        QFETCH(QByteArray, text);
        QCOMPARE(SingleApplication::checksumText(quint16(checksum)), text);
    }

    void connectMessage()
    {
        // The name is both the key two instances meet under and the first field of the message, so
        // its length fixes the offsets below.
        const QString name = SingleApplication::blockServerName();
        QCOMPARE(name.size(), 44);
        QVERIFY(!name.contains(QLatin1Char('/')));
        const QByteArray msg = SingleApplication::connectMessage('N', 0);
        // 44 bytes of name, one type byte and four bytes of number make 49. The checksum text adds
        // one or two, depending on its value.
        QVERIFY(msg.size() == 50 || msg.size() == 51);
        QCOMPARE(msg.left(44), name.toLatin1());
        QCOMPARE(msg.at(44), 'N');
        QCOMPARE(msg.mid(45, 4), QByteArray(4, '\0'));
        // The checksum covers the 49 bytes in front of it, not itself.
        QCOMPARE(msg.mid(49), SingleApplication::checksumText(qChecksum(msg.constData(), 49)));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
