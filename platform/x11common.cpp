/*
 * Two set-up steps shared by code that holds its own X connection: finding the default screen, and
 * making a shared memory segment that both this process and the server have attached.
 */
#include "platform/x11common.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

namespace platform {

xcb_screen_t* connectToDefaultScreen(xcb_connection_t** conn, int* screenNumber)
{
    int number = 0;
    *conn = xcb_connect(nullptr, &number);
    if (screenNumber)
        *screenNumber = number;
    if (xcb_connection_has_error(*conn))
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(*conn));
    // The server lists its screens in order. DISPLAY ":0.1" gives number 1, so one step; rem
    // reaches 0 when there are fewer screens than that.
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

unsigned char* attachSharedSegment(xcb_connection_t* conn, size_t size, uint32_t* segment)
{
    // Must come first: xcb shuts the whole connection down when a request of a missing extension
    // is sent.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_shm_id);
    if (!ext || !ext->present)
        return nullptr;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(conn);
    // The checked request waits for the server's answer, so the segment is marked for removal only
    // after the server has attached it or refused.
    xcb_generic_error_t* err = xcb_request_check(conn, xcb_shm_attach_checked(conn, seg, id, 0));
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
        free(err);
        shmdt(addr);
        return nullptr;
    }
    *segment = seg;
    return static_cast<unsigned char*>(addr);
}

}  // namespace platform
