// The main window's form: its tree, wiring, pictures and texts in every
// language the program ships.
#include "ui/main/connectingdialog.h"
#include "ui/main/dialogchangename.h"
#include "ui/main/ui_halvu_mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

namespace {
// Records which on_<name>_clicked slot ran.
class FormOwner : public QMainWindow {
    Q_OBJECT
public:
    // Names are appended in the order the slots run, so a test can compare this list with the
    // order of its clicks.
    QStringList clicked;
// The slot name follows Qt's pattern of on_, object name, signal name, by which connectSlotsByName
// ties a child's signal to its owner. SLOT_FOR(btn_min) declares on_btn_min_clicked(), which
// appends "btn_min", so the argument has to be the button's exact object name.
#define SLOT_FOR(name) \
    Q_SLOT void on_##name##_clicked() { clicked << QStringLiteral(#name); }
    // everyButtonReachesItsSlot expects 24 push buttons, one for each name here. A button added to
    // the form needs an entry here and a new count there.
    SLOT_FOR(btn_min) SLOT_FOR(btn_close) SLOT_FOR(btn_controlPanel) SLOT_FOR(btn_exclusive)
    SLOT_FOR(pushButton_setting) SLOT_FOR(pushButton_refresh) SLOT_FOR(pushButton_pinCode)
    SLOT_FOR(pushButton_return) SLOT_FOR(btn_disconnect) SLOT_FOR(btn_disconnect_small) SLOT_FOR(btn_mirror)
    SLOT_FOR(btn_mirror_select_text) SLOT_FOR(btn_mirror_select) SLOT_FOR(btn_anno) SLOT_FOR(btn_preview)
    SLOT_FOR(btn_downloads) SLOT_FOR(pushButton_mirrorSwitch) SLOT_FOR(pushButton_mirrorStop)
    SLOT_FOR(btn_touchEnable_all) SLOT_FOR(btn_touchDis_all) SLOT_FOR(btn_annoEnable_all)
    SLOT_FOR(btn_annoDis_all) SLOT_FOR(pushButton_panelReturn) SLOT_FOR(pushButton_panelReturn2)
#undef SLOT_FOR
};

// Source texts of one context whose translation in this language differs
// from the source, read from the table the translations are made from.
QSet<QString> keysThatMustNotShow(const QString& lang)
{
    QSet<QString> keys;
    // If LUMIVEX_SOURCE_DIR is not set, the path starts at the root of the file system. A table
    // that does not open is skipped, and the caller notices an empty result by asking for
    // str_abort.
    const QString dir = qEnvironmentVariable("LUMIVEX_SOURCE_DIR") + QStringLiteral("/resources/i18n/");
    for (const QString& table : {QStringLiteral("window.tsv"), QStringLiteral("core.tsv")}) {
        QFile f(dir + table);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        const QStringList header = lines.first().split(QLatin1Char('\t'));
        // The language code has to be a column title in each table: indexOf gives -1 for an
        // unknown one, which is no valid index for the cells below.
        const int column = header.indexOf(lang);
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            // Column 1 holds the source text. The empty piece after a final line break splits into
            // a single cell and fails the size test. A row whose translation equals its source is
            // left out, because that text on screen can be the right translation.
            if (cells.size() == header.size() && cells.at(column) != cells.at(1))
                keys.insert(cells.at(1));
        }
    }
    return keys;
}

// findChildren searches the whole tree and does not ask whether a widget is shown, so texts on
// hidden pages are collected too. The root is not among its own children, which is why its title
// is added separately.
QStringList visibleTexts(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        out << l->text();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        out << b->text();
    out << root->windowTitle();
    return out;
}
}  // namespace

// Each test builds its own window and form. The one thing that reaches beyond a test is the
// installed translator, which textsInEveryLanguage removes again at its end.
class TestWindowForm : public QObject {
    Q_OBJECT
private slots:
    void treeAndCurrentPages()
    {
        QMainWindow window;
        Ui_Halvu_MainWindow ui;
        ui.setupUi(&window);
        QCOMPARE(window.objectName(), QStringLiteral("Halvu_MainWindow"));
        QCOMPARE(window.size(), QSize(846, 640));
        QCOMPARE(ui.stackedWidget->count(), 6);
        const QStringList pages{QStringLiteral("page_deviceList"), QStringLiteral("page_2"), QStringLiteral("page_3"),
                                QStringLiteral("page_4"), QStringLiteral("page_5"),
                                QStringLiteral("page_controlPanel")};
        // The order counts as well as the names, since a stacked widget is switched by index:
        // moving one page would change what the indexes after it show.
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(ui.stackedWidget->widget(i)->objectName(), pages.at(i));
        // Index 3 is page_4 in the list above.
        QCOMPARE(ui.stackedWidget->currentIndex(), 3);
        QCOMPARE(ui.stackedWidget_deviceList->currentWidget()->objectName(), QStringLiteral("page_13"));
        QCOMPARE(ui.stackedWidget_mirrorBtns->currentWidget()->objectName(), QStringLiteral("page"));
        QCOMPARE(ui.listWidget_deviceList->parentWidget(), ui.page_13);
        QCOMPARE(ui.listWidget_clientList->parentWidget(), ui.page_controlPanel);
        QCOMPARE(ui.widget_loading->parentWidget(), ui.widget_loadinglayout);
        QCOMPARE(ui.widget_loading->minimumSize(), QSize(28, 28));
        // Equal minimum and maximum heights keep this widget at 54 pixels however the window is
        // resized.
        QCOMPARE(ui.widget_title_hv->minimumHeight(), 54);
        QCOMPARE(ui.widget_title_hv->maximumHeight(), 54);
        QCOMPARE(ui.pushButton_return->minimumSize(), QSize(92, 92));
        QCOMPARE(ui.pushButton_mirrorSwitch->maximumSize(), QSize(48, 48));
        QCOMPARE(ui.pushButton_mirrorStop->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

        // The digit edits: two of length 2, four of length 1; only the first
        // is a Tab stop, the others take the focus by a click (to type over
        // a digit); only the third is bold.
        LineEdit* edits[] = {ui.lineEdit_01, ui.lineEdit_02, ui.lineEdit_03,
                             ui.lineEdit_04, ui.lineEdit_05, ui.lineEdit_06};
        const int maxLength[] = {2, 2, 1, 1, 1, 1};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(edits[i]->maxLength(), maxLength[i]);
            QCOMPARE(edits[i]->focusPolicy(), i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
            QCOMPARE(edits[i]->font().bold(), i == 2);
            QCOMPARE(edits[i]->parentWidget(), ui.page_2);
        }
    }

    // setupUi may set its default name only on a window that has none yet; the test above covers
    // the empty case.
    void keepsAGivenName()
    {
        QMainWindow window;
        window.setObjectName(QStringLiteral("Mine"));
        Ui_Halvu_MainWindow ui;
        ui.setupUi(&window);
        QCOMPARE(window.objectName(), QStringLiteral("Mine"));
    }

    // click() works on a window that was never shown but does nothing on a disabled button, so
    // this also requires each button to start enabled.
    void everyButtonReachesItsSlot()
    {
        FormOwner owner;
        Ui_Halvu_MainWindow ui;
        ui.setupUi(&owner);
        const QList<QPushButton*> buttons = owner.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 24);
        QStringList expected;
        for (QPushButton* b : buttons) {
            expected << b->objectName();
            b->click();
        }
        // Equal lists mean one slot call for each click, in the same order. An unconnected button
        // would be missing here, and one connected twice would appear twice.
        QCOMPARE(owner.clicked, expected);
    }

    void picturesAndStyleRulesResolve()
    {
        // Every picture the form's style rules and labels name is in the
        // program's resources (also the two written without a slash).
        QMainWindow window;
        Ui_Halvu_MainWindow ui;
        ui.setupUi(&window);
        // The group captures from the colon up to the closing bracket: url(:/res/a.png) gives
        // :/res/a.png.
        QRegularExpression url(QStringLiteral("url\\((:[^)]+)\\)"));
        QStringList checked;
        for (QWidget* w : window.findChildren<QWidget*>()) {
            auto it = url.globalMatch(w->styleSheet());
            while (it.hasNext()) {
                QString path = it.next().captured(1);
                // For :res/a.png, mid(1) is res/a.png and the result is :/res/a.png, the form
                // under which QPixmap finds a resource.
                if (!path.startsWith(QStringLiteral(":/")))
                    path = QStringLiteral(":/") + path.mid(1);
                QVERIFY2(!QPixmap(path).isNull(), qPrintable(w->objectName() + QStringLiteral(" ") + path));
                checked << path;
            }
        }
        // The loop would also pass without a single match, so one expected path proves that the
        // search found something.
        QVERIFY(checked.contains(QStringLiteral(":/res/res/connected_select_mirror_normal.png")));
        // These labels hold their picture as a pixmap, not through a style rule, so the loop above
        // does not see it.
        for (QLabel* l : {ui.label_3, ui.label, ui.label_7, ui.label_11, ui.label_12}) {
            QVERIFY2(!l->pixmap(Qt::ReturnByValue).isNull(), qPrintable(l->objectName()));
            QVERIFY(l->hasScaledContents());
        }
        for (const char* p : {":/res/loading.png", ":/res/ic2_control_nor_all.png", ":/res/ic2_control_dis_all.png",
                              ":/res/ic2_annotate_nor_all.png", ":/res/ic2_annotate_dis_all.png",
                              ":/res/dialog_close_btn_normal.png", ":/res/dialog_change_name_rename_picture.png",
                              ":/res/res/icon.png", ":/res/bg_shadow.png"})
            QVERIFY2(!QPixmap(QString::fromLatin1(p)).isNull(), p);
        QCOMPARE(QPixmap(QStringLiteral(":/res/loading.png")).size(), QSize(19, 19));
    }

    void untranslatedShowsKeys()
    {
        // No translation installed: the keys show, as on an unsupported
        // interface language.
        QMainWindow window;
        Ui_Halvu_MainWindow ui;
        ui.setupUi(&window);
        // A text that no installed translator knows comes back as its own source text, so this
        // test needs the application to have no translator at all.
        QCOMPARE(ui.btn_disconnect->text(), QStringLiteral("str_abort"));
        QCOMPARE(ui.btn_disconnect_small->text(), QStringLiteral("str_abort"));
        QCOMPARE(ui.label_dek_2->text(), QStringLiteral("Halvudek"));
    }

    void textsInEveryLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* l : {"en", "de", "es", "fr", "ro", "ru", "tw", "zh"})
            QTest::newRow(l) << QString::fromLatin1(l);
    }
    void textsInEveryLanguage()
    {
        QFETCH(QString, lang);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/res/res/%1.qm").arg(lang)));
        // The translator has to be in place before the form and the dialogs are built, because
        // their texts are read straight after construction.
        qApp->installTranslator(&translator);
        const QSet<QString> keys = keysThatMustNotShow(lang);
        // With an empty set the loop below could not fail, so a known key shows that a table was
        // read and the column found.
        QVERIFY(keys.contains(QStringLiteral("str_abort")));

        QMainWindow window;
        Ui_Halvu_MainWindow ui;
        ui.setupUi(&window);
        ConnectingDialog reconnect(nullptr);
        DialogChangeName rename(nullptr);
        QStringList texts = visibleTexts(&window) + visibleTexts(&reconnect) + visibleTexts(&rename);
        // Whole texts are compared: a key counts only when it is the entire text, not when it is a
        // word within a longer one.
        for (const QString& t : texts)
            QVERIFY2(!keys.contains(t), qPrintable(lang + QStringLiteral(": ") + t));
        if (lang == QLatin1String("en")) {
            QCOMPARE(ui.pushButton_pinCode->text(), QStringLiteral("Enter PIN to connect"));
            QCOMPARE(ui.label_connect_error->text(),
                     QStringLiteral("Could not connect. Check the PIN and that the receiver is on the same network."));
            // Casting and watching the receiver's screen are two things.
            QCOMPARE(ui.btn_preview->text(), QStringLiteral("Receiver Screen"));
            QCOMPARE(ui.label_mirror->text(), QStringLiteral("Screen Sharing"));
        }
        // The texts of the devItem context are not collected above, so the translator is asked for
        // one directly.
        if (lang == QLatin1String("de"))
            QCOMPARE(QCoreApplication::translate("devItem", "Connect"), QStringLiteral("Verbinden"));
        if (lang == QLatin1String("fr"))
            QCOMPARE(QCoreApplication::translate("devItem", "Connect"), QStringLiteral("Connecter"));
        // Left installed, this translator would answer for texts that the next language lacks and
        // hide the gap.
        qApp->removeTranslator(&translator);
    }
};

// QTEST_MAIN supplies main with the QApplication that widgets need. The .moc file is included
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestWindowForm)
#include "tst_window_form.moc"
