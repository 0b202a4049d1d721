#pragma once
// Real pointer and key input for the preview tests: xdotool drives the X
// server, so the events take the same path as a user's.
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <QtTest>

namespace previewtest {

inline bool xdo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    const bool ok = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    QTest::qWait(30);
    return ok;
}

// What the window manager says of some windows, for a failure message.
inline QString windowStates(std::initializer_list<const QWidget*> windows)
{
    QString out;
    for (const QWidget* w : windows) {
        QProcess p;
        p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("WM_STATE"),
                                          QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_TRANSIENT_FOR")});
        p.waitForFinished(3000);
        out += QString::fromUtf8(p.readAllStandardOutput()).simplified() + QStringLiteral("; ");
    }
    QProcess root;
    root.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    root.waitForFinished(3000);
    return out + QString::fromUtf8(root.readAllStandardOutput()).simplified();
}

inline QStringList at(const QPoint& global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

// Pointer to a point of a widget.
inline bool moveTo(QWidget* w, const QPoint& local)
{
    return xdo(at(w->mapToGlobal(local)));
}

inline bool click(QWidget* w, const QPoint& local, int button = 1)
{
    return xdo(at(w->mapToGlobal(local)) + QStringList{QStringLiteral("click"), QString::number(button)});
}

inline bool click(QWidget* w)
{
    return click(w, w->rect().center());
}

// Press at from, move in steps to to (pausing so the 16 ms pacing lets
// moves through), release.
inline bool drag(QWidget* w, const QPoint& from, const QPoint& to, int steps = 8, int button = 1, int pauseMs = 25)
{
    if (!xdo(at(w->mapToGlobal(from)) + QStringList{QStringLiteral("mousedown"), QString::number(button)}))
        return false;
    const QPoint gFrom = w->mapToGlobal(from), gTo = w->mapToGlobal(to);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = gFrom + (gTo - gFrom) * i / steps;
        if (!xdo(at(p)))
            return false;
        QTest::qWait(pauseMs);
    }
    return xdo({QStringLiteral("mouseup"), QString::number(button)});
}

inline bool key(const QString& name)
{
    return xdo({QStringLiteral("key"), name});
}

inline QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The X server's own picture of the screen, translucent windows composed.
inline QImage screenRect(const QRect& r)
{
    QProcess p;
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                       QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
                                       QStringLiteral("png:-")});
    if (!p.waitForFinished(10000))
        return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

inline QString saveScreen(const QRect& r, const QString& name)
{
    QTest::qWait(150);
    const QString file = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    screenRect(r).save(file);
    return file;
}

}  // namespace previewtest
