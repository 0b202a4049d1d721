#pragma once
// The shared-memory segment the X server copies grabbed pixels into, for the
// screen, duplication and window grabbers alike.
#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace platform {

// Creates a segment of size bytes and attaches it to the server. Returns its
// address and sets *segment, or returns nullptr (nothing left behind) when
// the server has no MIT-SHM or refuses it. The segment is already marked for
// removal: it lives while both sides are attached and goes with us even
// after a crash. Undo with xcb_shm_detach and shmdt.
unsigned char* attachSharedSegment(xcb_connection_t* conn, size_t size, uint32_t* segment);

}  // namespace platform
