/*
 * Drives a live window and inspects its widgets, keeping no state between calls. The layout check
 * returns its findings as readable strings instead of failing the test itself, so an empty list
 * means nothing was found and the caller must assert on it. Screenshots all go to one directory,
 * which is created on demand under a root taken from the environment.
 */
#pragma once
// Helpers shared by the main-window tests: reaching private slots, saving
// screenshots, and checking that a page's texts fit and its widgets do not
// overlap.
#include "ui/main/halvu_mainwindow.h"
#include "ui/main/ui_halvu_mainwindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QtTest>

namespace windowtest {

inline void status(Halvu_MainWindow& w, int code)
{
    // Invoking by name gets past the slot's C++ access level, and the direct connection finishes
    // it before this returns. A failed QVERIFY leaves only this helper; the calling test runs on.
    QVERIFY(QMetaObject::invokeMethod(&w, "checkState", Qt::DirectConnection, Q_ARG(int, code)));
}

inline QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Saves what the window shows; returns the file written.
inline QString screenshot(QWidget& w, const QString& name)
{
    // Runs the event loop so that pending layout and paint events are handled before the grab.
    QTest::qWait(100);
    const QString file = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    w.grab().save(file);
    return file;
}

// Problems on the current page: a single-line text wider than its widget,
// or two visible sibling widgets that overlap.
inline QStringList layoutProblems(QWidget* page)
{
    QStringList problems;
    // isVisibleTo ignores whether the page itself is shown, so a page that is not on screen can be
    // checked too.
    const auto visible = [page](QWidget* w) { return w->isVisibleTo(page) && w->width() > 0 && w->height() > 0; };
    for (QLabel* l : page->findChildren<QLabel*>()) {
        if (!visible(l) || l->wordWrap() || l->text().isEmpty() || !l->pixmap(Qt::ReturnByValue).isNull())
            continue;
        const int need = l->fontMetrics().horizontalAdvance(l->text());
        // One pixel of slack: in a 100 px wide label, 101 px of text passes and 102 px is
        // reported.
        if (need > l->contentsRect().width() + 1)
            problems << QStringLiteral("%1 text \"%2\" needs %3 px, has %4")
                            .arg(l->objectName(), l->text())
                            .arg(need)
                            .arg(l->contentsRect().width());
        const int tall = l->fontMetrics().height();
        if (tall > l->height() + 2)
            problems << QStringLiteral("%1 text needs %2 px height, has %3").arg(l->objectName()).arg(tall).arg(l->height());
    }
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
        if (!visible(b) || b->text().isEmpty())
            continue;
        const int need = b->fontMetrics().horizontalAdvance(b->text());
        if (need > b->width())
            problems << QStringLiteral("%1 text \"%2\" needs %3 px, has %4")
                            .arg(b->objectName(), b->text())
                            .arg(need)
                            .arg(b->width());
    }
    // Only children of the same parent are compared, since a child naturally lies over its parent.
    for (QWidget* parent : QList<QWidget*>{page} + page->findChildren<QWidget*>()) {
        QList<QWidget*> kids;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && visible(w) && w->objectName() != QLatin1String("qt_scrollarea_viewport") &&
                !w->objectName().startsWith(QLatin1String("qt_")))
                kids << w;
        }
        // Starting j after i reports each pair once. Rectangles that merely touch do not
        // intersect.
        for (int i = 0; i < kids.size(); ++i)
            for (int j = i + 1; j < kids.size(); ++j)
                if (kids.at(i)->geometry().intersects(kids.at(j)->geometry()))
                    problems << QStringLiteral("%1 overlaps %2").arg(kids.at(i)->objectName(), kids.at(j)->objectName());
    }
    return problems;
}

}  // namespace windowtest
