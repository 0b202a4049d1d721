#pragma once
// Helpers of the moderator window tests: finding a form's widgets, client
// records, clicking buttons, and checking that a box's texts fit.
#include "ui/main/clientdata.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QtTest>

namespace modtest {

template <typename T = QWidget>
T* child(QObject* root, const char* name)
{
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

inline void click(QObject* root, const char* name)
{
    auto* b = child<QAbstractButton>(root, name);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

inline ClientData client(const QString& name, const QString& ip, int osType = 0)
{
    ClientData c;
    c.name = name;
    c.ip = ip;
    c.osType = osType;
    return c;
}

// Whether a row's widget shows what it would with `ownSheet` as a style
// sheet of its own: the same pixels in its present state and, for a
// button, also while pressed.
inline bool looksLike(QWidget* row, const char* name, const QString& ownSheet)
{
    if (!row->isVisible()) {
        row->show();
        if (!QTest::qWaitForWindowExposed(row))
            return false;
    }
    QWidget* w = child<QWidget>(row, name);
    if (!w || w->width() < 5 || w->height() < 5)
        return false;
    // A sibling of the same kind, so that it gets everything the widget
    // inherits from the row, the list and the window.
    auto* button = qobject_cast<QPushButton*>(w);
    QScopedPointer<QWidget> ref(button ? static_cast<QWidget*>(new QPushButton(w->parentWidget()))
                                       : new QLabel(w->parentWidget()));
    ref->setStyleSheet(ownSheet);
    ref->resize(w->size());
    ref->setEnabled(w->isEnabled());
    bool same = w->grab().toImage() == ref->grab().toImage();
    if (button && same) {
        button->setDown(true);
        static_cast<QPushButton*>(ref.data())->setDown(true);
        same = w->grab().toImage() == ref->grab().toImage();
        button->setDown(false);
    }
    if (!same)
        qWarning("%s does not look as with \"%s\"", name, qPrintable(ownSheet));
    return same;
}

inline QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

inline void screenshot(QWidget* w, const QString& name)
{
    QTest::qWait(50);
    w->grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Lines a word-wrapped label needs at its width, laid out as it draws them.
inline int wrappedHeight(QLabel* l)
{
    return l->heightForWidth(l->contentsRect().width());
}

// Problems of a top-level box: texts that do not fit in their widget or
// reach past the box's right edge, visible siblings that overlap.
inline QStringList boxProblems(QWidget* box)
{
    QStringList problems;
    const QRect inside = box->rect();
    for (QLabel* l : box->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(box) || l->text().isEmpty())
            continue;
        const QRect r(l->mapTo(box, QPoint(0, 0)), l->size());
        if (l->wordWrap()) {
            // The longest word must fit on a line, and all lines in height.
            for (const QString& word : l->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (l->fontMetrics().horizontalAdvance(word) > qMin(l->width(), inside.right() - r.left()))
                    problems << QStringLiteral("%1: word \"%2\" wider than the label").arg(l->objectName(), word);
            if (wrappedHeight(l) > l->height())
                problems << QStringLiteral("%1: \"%2\" needs %3 px height, has %4")
                                .arg(l->objectName(), l->text())
                                .arg(wrappedHeight(l))
                                .arg(l->height());
        } else {
            const int need = l->fontMetrics().horizontalAdvance(l->text());
            const int room = qMin(l->contentsRect().width(), inside.right() - r.left());
            if (need > room)
                problems << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(l->objectName(), l->text()).arg(need).arg(room);
        }
    }
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(box) || b->text().isEmpty())
            continue;
        const int need = b->fontMetrics().horizontalAdvance(b->text());
        if (need > b->width())
            problems << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(b->objectName(), b->text()).arg(need).arg(b->width());
    }
    QList<QWidget*> kids;
    for (QObject* o : box->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w->isVisibleTo(box) && !w->objectName().startsWith(QLatin1String("qt_")))
            kids << w;
    }
    for (int i = 0; i < kids.size(); ++i)
        for (int j = i + 1; j < kids.size(); ++j) {
            // Labels are compared by the part of them that holds text.
            QRect a = kids.at(i)->geometry(), b = kids.at(j)->geometry();
            if (auto* l = qobject_cast<QLabel*>(kids.at(i)))
                a.setHeight(qMin(a.height(), l->wordWrap() ? wrappedHeight(l) : l->fontMetrics().height()));
            if (auto* l = qobject_cast<QLabel*>(kids.at(j)))
                b.setHeight(qMin(b.height(), l->wordWrap() ? wrappedHeight(l) : l->fontMetrics().height()));
            if (a.intersects(b))
                problems << QStringLiteral("%1 overlaps %2").arg(kids.at(i)->objectName(), kids.at(j)->objectName());
        }
    return problems;
}

}  // namespace modtest
