// Every button that shows only a picture says what it does when the pointer
// rests on it, in each of the eight languages: the forms as they load, and
// the buttons the preview window makes itself.
#include "ui/windows/desktop_preview.h"

#include <QDirIterator>
#include <QPushButton>
#include <QToolButton>
#include <QTranslator>
#include <QUiLoader>
#include <QtTest>
#include <memory>

namespace {
const char* const kLanguages[] = {"en", "de", "es", "fr", "ro", "ru", "tw", "zh"};

// The forms of the running program (the dormant code keeps its own).
QStringList programForms()
{
    QStringList files;
    const QString src = qEnvironmentVariable("LUMIVEX_SOURCE_DIR");
    for (const char* dir : {"/ui/main", "/ui/windows"}) {
        QDirIterator it(src + QLatin1String(dir), {QStringLiteral("*.ui")});
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

bool iconOnly(const QAbstractButton* b)
{
    return (qobject_cast<const QPushButton*>(b) || qobject_cast<const QToolButton*>(b)) && b->text().trimmed().isEmpty();
}

// What is wrong with the tooltips of the icon-only buttons under root.
QStringList tooltipProblems(QWidget* root, const QString& where, int* checked)
{
    QStringList problems;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!iconOnly(b))
            continue;
        ++*checked;
        const QString tip = b->toolTip();
        if (tip.trimmed().isEmpty())
            problems << QStringLiteral("%1: %2 has no tooltip").arg(where, b->objectName());
        else if (tip.startsWith(QLatin1String("tip_")))
            problems << QStringLiteral("%1: %2 shows the key %3").arg(where, b->objectName(), tip);
    }
    return problems;
}
}  // namespace

class TestWindowTooltips : public QObject {
    Q_OBJECT
private slots:
    void iconOnlyButtonsHaveTooltips_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* l : kLanguages)
            QTest::newRow(l) << QString::fromLatin1(l);
    }
    void iconOnlyButtonsHaveTooltips()
    {
        QFETCH(QString, lang);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/res/res/%1.qm").arg(lang)));
        qApp->installTranslator(&translator);

        QStringList problems;
        int checked = 0;
        const QStringList forms = programForms();
        QVERIFY2(forms.size() > 10, "the forms were not found");
        for (const QString& file : forms) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QUiLoader loader;
            std::unique_ptr<QWidget> form(loader.load(&f));
            QVERIFY2(form, qPrintable(file));
            problems += tooltipProblems(form.get(), QFileInfo(file).fileName(), &checked);
        }
        // The preview makes its full-screen and tools buttons in code.
        desktop_preview preview;
        problems += tooltipProblems(&preview, QStringLiteral("desktop_preview"), &checked);
        qApp->removeTranslator(&translator);

        // Title bar, list, casting page, preview toolbar, annotation palette
        // and the host's client rows: far more than a handful.
        QVERIFY2(checked >= 40, qPrintable(QString::number(checked)));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The same text in every language would mean a row was never translated.
    void tooltipsAreTranslated()
    {
        QTranslator en, de;
        QVERIFY(en.load(QStringLiteral(":/res/res/en.qm")));
        QVERIFY(de.load(QStringLiteral(":/res/res/de.qm")));
        for (const char* key : {"tip_refresh", "tip_pause", "tip_stop", "tip_host_panel"})
            QVERIFY(en.translate("Halvu_MainWindow", key) != de.translate("Halvu_MainWindow", key));
    }
};

QTEST_MAIN(TestWindowTooltips)
#include "tst_window_tooltips.moc"
