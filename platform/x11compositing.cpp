/*
 * Finds out whether a compositing manager runs by asking who owns its selection, over a
 * short-lived connection separate from Qt's. When the connection or a reply fails, the answer is
 * false.
 */
#include "platform/x11compositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace platform {

bool translucentWindowsComposed()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    int screen = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(conn)) {
        // xcb_connect returns an object even on failure, and it has to be released too.
        xcb_disconnect(conn);
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    bool owned = false;
    // The 1 asks for the atom only if it exists already. If nobody has ever named it, there can be
    // no owner and the second query is skipped.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    free(atom);
    xcb_disconnect(conn);
    return owned;
}

} // namespace platform
