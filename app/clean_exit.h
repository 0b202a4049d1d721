#pragma once
// Every way the program ends goes through one orderly path: the Exit
// action's (the cast ends with its teardown, held input is let go,
// keep-awake ends, the virtual monitor is unplugged, the farewell is sent).
// SIGTERM, SIGINT and SIGHUP are brought into the Qt loop and take that
// path. When the X connection is lost the loop cannot go on; then the same
// clean-up runs at once on connections of its own before the process ends.
#include <QString>
#include <functional>

class QObject;

namespace cleanexit {

// Routes the signals to `quit` on the calling (GUI) thread; a second signal
// while the first one's exit is under way ends the process after the
// emergency clean-up. Also catches the loss of the X connection.
void install(std::function<void()> quit);
// The same, with the window's Exit action (its exitApp slot) as the path.
void installForWindow(QObject* window);

// After the event loop and the window are gone: unplugs a virtual monitor
// that is still there and waits (bounded) for farewells in flight.
void finish();

// The receiver this program greeted last; empty once it said farewell.
void setGreetedReceiver(const QString& ip);
QString greetedReceiver();
// Farewells under way on threads of their own, so finish() can wait for them.
void farewellStarted();
void farewellDone();

// The clean-up that needs neither the window nor the Qt loop. Runs once.
void emergencyCleanup();

// The signal number of the last signal taken, 0 for none (for the log and tests).
int lastSignal();

constexpr int kFarewellWaitMs = 5000;

}  // namespace cleanexit
