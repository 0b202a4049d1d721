#pragma once
// What the screen, duplication and window grabbers and the screen layout all
// do the same way with their own X connections.
#include <cstddef>
#include <cstdint>

struct xcb_connection_t;
struct xcb_screen_t;

namespace platform {

// Connects to the display DISPLAY names and returns its default screen, or
// nullptr when the connection failed (xcb_connection_has_error) or names no
// screen. *conn is set either way; the caller disconnects it.
xcb_screen_t* connectToDefaultScreen(xcb_connection_t** conn, int* screenNumber = nullptr);

// Creates a segment of size bytes and attaches it to the server. Returns its
// address and sets *segment, or returns nullptr (nothing left behind) when
// the server has no MIT-SHM or refuses it. The segment is already marked for
// removal: it lives while both sides are attached and goes with us even
// after a crash. Undo with xcb_shm_detach and shmdt.
unsigned char* attachSharedSegment(xcb_connection_t* conn, size_t size, uint32_t* segment);

}  // namespace platform
