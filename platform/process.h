#pragma once

namespace platform {
// Raise the process a little above normal scheduling priority. Returns false
// (and the caller logs it) when the system refuses, e.g. without privileges.
bool raiseProcessPriority();
}
