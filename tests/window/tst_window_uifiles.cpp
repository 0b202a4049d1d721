// The forms as Designer opens them: every .ui file loads with QUiLoader,
// holds each name its class uses, and builds the same tree as the compiled
// form (custom widgets load as the Qt class they extend).
#include "ui/main/ui_connectingdialog.h"
#include "ui/main/ui_devitem.h"
#include "ui/main/ui_dialogchangename.h"
#include "ui/main/ui_halvu_mainwindow.h"
#include "ui/main/ui_messagebox.h"

#include <QBuffer>
#include <QDirIterator>
#include <QXmlStreamReader>
#include <QFile>
#include <QLayout>
#include <QRegularExpression>
#include <QUiLoader>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
// With the variable unset this is an empty string, the paths built on it start at the root, and
// the opening checks in the tests report the file.
QString sourceDir()
{
    return qEnvironmentVariable("LUMIVEX_SOURCE_DIR");
}

// Names the class reaches through its form pointer ("ui->name").
QSet<QString> namesUsedBy(const QString& source)
{
    // A set, as a class reaches the same widget many times. It stays empty when the source cannot
    // be opened, which the caller treats as a failure.
    QSet<QString> names;
    QFile f(sourceDir() + QLatin1Char('/') + source);
    if (!f.open(QIODevice::ReadOnly))
        return names;
    // The word boundary keeps out longer names that merely end in "ui". From "ui->btn_ok->text()"
    // the captured part is "btn_ok".
    static const QRegularExpression use(QStringLiteral("\\bui->([A-Za-z_][A-Za-z0-9_]*)"));
    auto it = use.globalMatch(QString::fromUtf8(f.readAll()));
    while (it.hasNext()) {
        // The two names left out below are functions of the generated form, not objects in it, so
        // no .ui file could hold them.
        const QString n = it.next().captured(1);
        if (n != QLatin1String("setupUi") && n != QLatin1String("retranslateUi"))
            names.insert(n);
    }
    return names;
}

// The nearest class a plain QUiLoader can make.
QString loadableClass(const QObject* o)
{
    // Static, so the lists are gathered once and not for each object of each form.
    static const QStringList known = QUiLoader().availableWidgets() + QUiLoader().availableLayouts();
    // Walks from the object's own class towards QObject and stops at the first known name: a
    // custom class derived from QLineEdit comes out as "QLineEdit", just as the loader builds it.
    for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
        if (known.contains(QString::fromLatin1(m->className())))
            return QString::fromLatin1(m->className());
    return QString();
}

// Maps each object name to its loadable class, so two trees can be compared by name whatever order
// their children were made in. Of two objects with one name the later replaces the earlier.
QMap<QString, QString> namedTree(QObject* root)
{
    QMap<QString, QString> out;
    out.insert(root->objectName(), loadableClass(root));
    for (QObject* o : root->findChildren<QObject*>()) {
        // Unnamed children and those Qt makes for itself, such as the viewport of a scroll area,
        // are not written in the form and would only disturb the comparison.
        if (o->objectName().isEmpty() || o->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (!o->isWidgetType() && !qobject_cast<QLayout*>(o))
            continue;
        out.insert(o->objectName(), loadableClass(o));
    }
    return out;
}

struct Form {
    const char* file;
    const char* source;
    std::function<QWidget*()> compiled;
};

// Returns a maker rather than a widget, so a form is built only when its row runs. Each call makes
// a new parentless widget, which the caller owns.
template <class UiT, class W>
std::function<QWidget*()> build()
{
    return [] {
        auto* w = new W;
        // The form object may go out of scope here: it only holds pointers, and the widgets it
        // made belong to w.
        UiT ui;
        ui.setupUi(w);
        return static_cast<QWidget*>(w);
    };
}
}  // namespace

class TestWindowUiFiles : public QObject {
    Q_OBJECT
private slots:
    void formsLoadInDesignerTerms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("form");
        const Form forms[] = {
            {"ui/main/halvu_mainwindow.ui", "ui/main/halvu_mainwindow.cpp", {}},
            {"ui/main/connectingdialog.ui", "ui/main/connectingdialog.cpp", {}},
            {"ui/main/dialogchangename.ui", "ui/main/dialogchangename.cpp", {}},
            {"ui/main/messagebox.ui", "ui/main/messagebox.cpp", {}},
            {"ui/main/devitem.ui", "ui/main/devitem.cpp", {}},
        };
        int i = 0;
        // The number is the row's place in this table and later picks the maker from compiled[] in
        // the test. Both lists must keep the same order, or one form's file is compared with
        // another's class.
        for (const Form& f : forms)
            QTest::newRow(f.file) << QString::fromLatin1(f.file) << QString::fromLatin1(f.source) << i++;
    }

    void formsLoadInDesignerTerms()
    {
        QFETCH(QString, file);
        QFETCH(QString, source);
        QFETCH(int, form);
        const std::function<QWidget*()> compiled[] = {
            build<Ui_Halvu_MainWindow, QMainWindow>(), build<Ui_ConnectingDialog, QDialog>(),
            build<Ui_DialogChangeName, QDialog>(), build<Ui_messageBox, QDialog>(), build<Ui_devItem, QWidget>()};

        // The loader reads this file to its end, so the text search further down has to rewind it
        // first.
        QFile f(sourceDir() + QLatin1Char('/') + file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        QUiLoader loader;
        std::unique_ptr<QWidget> loaded(loader.load(&f));
        QVERIFY2(loaded, qPrintable(loader.errorString()));
        // The loader can return a widget and still have something to report, so a non-null result
        // alone is not enough.
        QVERIFY2(loader.errorString().isEmpty(), qPrintable(loader.errorString()));

        const QMap<QString, QString> designer = namedTree(loaded.get());
        const QSet<QString> used = namesUsedBy(source);
        // With no names the loop below would check nothing and the row would pass.
        QVERIFY2(!used.isEmpty(), qPrintable(source));
        // Spacers are no objects; they are found in the file.
        const QString xml = QString::fromUtf8(f.seek(0) ? f.readAll() : QByteArray());
        for (const QString& name : used)
            QVERIFY2(designer.contains(name) || xml.contains(QStringLiteral("<spacer name=\"%1\">").arg(name)),
                     qPrintable(QStringLiteral("%1 lacks %2").arg(file, name)));

        std::unique_ptr<QWidget> built(compiled[form]());
        const QMap<QString, QString> uic = namedTree(built.get());
        for (auto it = uic.cbegin(); it != uic.cend(); ++it) {
            QVERIFY2(designer.contains(it.key()), qPrintable(QStringLiteral("%1 lacks %2").arg(file, it.key())));
            QCOMPARE(designer.value(it.key()), it.value());
        }
        // The loop shows that each compiled name is in the loaded form; equal sizes then rule out
        // extra names on the other side.
        QCOMPARE(designer.size(), uic.size());

        // Texts and style rules come through Designer unchanged.
        for (QWidget* w : built->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            QWidget* d = loaded->findChild<QWidget*>(w->objectName());
            QVERIFY(d);
            QCOMPARE(d->styleSheet(), w->styleSheet());
            // A widget without a text property gives an invalid value on both sides, which
            // compares equal. No translator is installed in this class, so both hold the source
            // text.
            QCOMPARE(d->property("text"), w->property("text"));
            QCOMPARE(d->minimumSize(), w->minimumSize());
            QCOMPARE(d->maximumSize(), w->maximumSize());
        }
        // findChildren leaves out the root itself, so its size is compared on its own.
        QCOMPARE(loaded->size(), built->size());
    }

    // Every text a form shows is translated: each translatable string of
    // every .ui file under ui/ has a row in the translation tables, under
    // the form's class name, with all eight languages filled in.
    void everyFormTextIsTranslated()
    {
        const QString i18n = sourceDir() + QStringLiteral("/resources/i18n");
        QMap<QPair<QString, QString>, QStringList> rows;
        int languages = 0;
        QDirIterator tables(i18n, {QStringLiteral("*.tsv")});
        while (tables.hasNext()) {
            QFile t(tables.next());
            QVERIFY(t.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(t.readAll()).split(QLatin1Char('\n'));
            const QStringList header = lines.first().split(QLatin1Char('\t'));
            // The first two columns are the context and the source text; ten columns therefore
            // mean eight languages. The count stays 0 when no table is found, and the check after
            // the loop fails.
            languages = header.size() - 2;
            for (const QString& line : lines.mid(1)) {
                const QStringList cells = line.split(QLatin1Char('\t'));
                // The empty piece after the last line break has one cell and drops out here. So
                // does a row with a missing or extra cell, and its text is then reported below as
                // having no row.
                if (cells.size() == header.size())
                    rows.insert({cells.at(0), cells.at(1)}, cells.mid(2));
            }
        }
        QCOMPARE(languages, 8);

        int forms = 0, texts = 0;
        QDirIterator it(sourceDir() + QStringLiteral("/ui"), {QStringLiteral("*.ui")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            ++forms;
            QXmlStreamReader xml(&f);
            QString context;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                // Only the first class element names the form; the later ones, which describe
                // custom widgets, come when the context is already set.
                if (xml.name() == QLatin1String("class") && context.isEmpty()) {
                    context = xml.readElementText();
                } else if (xml.name() == QLatin1String("string")) {
                    // The attribute must be read before the element's text, since reading the text
                    // moves the reader on to the closing tag.
                    const bool notr = xml.attributes().value(QLatin1String("notr")) == QLatin1String("true");
                    const QString text = xml.readElementText();
                    if (notr || text.isEmpty())
                        continue;
                    ++texts;
                    const QStringList row = rows.value({context, text});
                    QVERIFY2(!row.isEmpty(), qPrintable(QStringLiteral("%1: \"%2\" (context %3) has no row in %4")
                                                            .arg(f.fileName(), text, context, i18n)));
                    for (const QString& translated : row)
                        QVERIFY2(!translated.trimmed().isEmpty(),
                                 qPrintable(QStringLiteral("%1: \"%2\" lacks a language").arg(f.fileName(), text)));
                }
            }
            // The reader also counts as being at its end after an error, so a broken file would
            // otherwise pass with its remaining texts unchecked.
            QVERIFY2(!xml.hasError(), qPrintable(f.fileName() + QStringLiteral(": ") + xml.errorString()));
        }
        // Floors for both counts, so the test cannot pass because it found no forms or no texts.
        QVERIFY(forms >= 5);
        QVERIFY(texts > 30);
    }

    // Names from the network are never read as rich text, also when the
    // form is edited in Designer.
    void networkNamesArePlainText()
    {
        QUiLoader loader;
        for (const auto& [file, names] :
             {std::pair<QString, QStringList>{QStringLiteral("ui/main/devitem.ui"),
                                              {QStringLiteral("label_name"), QStringLiteral("label_ip")}},
              {QStringLiteral("ui/main/halvu_mainwindow.ui"),
               {QStringLiteral("label_connect_device"), QStringLiteral("label_connect_device_2")}}}) {
            QFile f(sourceDir() + QLatin1Char('/') + file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            std::unique_ptr<QWidget> w(loader.load(&f));
            QVERIFY(w);
            for (const QString& n : names) {
                auto* l = w->findChild<QLabel*>(n);
                QVERIFY2(l, qPrintable(n));
                // The default, AutoText, would show "<b>Room</b>" as a bold Room. The widget comes
                // from the .ui file alone, so the setting must be in the form and not just in the
                // class's code.
                QCOMPARE(l->textFormat(), Qt::PlainText);
            }
        }
    }
};

QTEST_MAIN(TestWindowUiFiles)
#include "tst_window_uifiles.moc"
