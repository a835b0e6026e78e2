#include "AurenApp/Entry/ToolkitThreadsAtExit.hpp"

#include <utility>

namespace auren::apptests {

namespace {

// As the app does, the test program's exit outlives Qt's D-Bus thread. The
// wait is registered as the program starts: exit handlers run in the reverse
// order of their registration, and a test may connect to a bus of its own
// before it makes the application, which Qt's D-Bus clean-up, registered as
// that connection starts it, must then still run before. The X event reader
// is left out: the program keeps its application to its end, so that thread
// never ends before the exit, and a wait for it held every exit of the
// program for the wait's whole limit.
[[maybe_unused]] const bool exitWaitsForTheBusThread = [] {
    ToolkitThreadsAtExit::Wait wait =
        ToolkitThreadsAtExit::toolkitThreads(BootClock::now, ToolkitThreadsAtExit::hostPause);
    wait.names = {ToolkitThreadsAtExit::busThreadName};
    ToolkitThreadsAtExit::install(std::move(wait));
    return true;
}();

}  // namespace

}  // namespace auren::apptests
