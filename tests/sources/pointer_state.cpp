/*
 * Asks the X server itself, past the toolkit: one function runs a command-line tool and parses
 * what it prints, the other opens a connection of its own for each call.
 */
#include "sources/pointer_state.h"

#include <QProcess>
#include <QStringList>

#include <X11/Xlib.h>

namespace screentest {

QPoint pointer()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    p.waitForFinished(10000);
    // Stays at (-1, -1) when the tool prints no position.
    QPoint at(-1, -1);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

unsigned buttonsHeld()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return ~0u;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    XCloseDisplay(d);
    // The mask also carries modifier keys such as Shift, which are dropped here.
    return mask & (Button1Mask | Button2Mask | Button3Mask);
}

}  // namespace screentest
