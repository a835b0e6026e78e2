#pragma once

#include <functional>
#include <optional>
#include <string>

namespace auren {

// How a recording is told to stop from outside its own logic: by SIGINT,
// SIGTERM or SIGHUP when the recorder runs as the command-line tool
// (SignalStopController), or by the app when it runs inside the app
// (ManualStopSource). The recorder gets one with its dependencies and asks
// `shouldStop()` on every pass of its run loop, woken by its listener; control requests in the
// session folder are a separate path (ControlInbox).
//
// A source is shared (std::shared_ptr) between the recorder and whoever
// requests the stop; every member may be called from any thread.
class RecorderStopSource {
public:
    virtual ~RecorderStopSource() = default;

    // True once a stop was requested; it never goes back to false.
    virtual bool shouldStop() const = 0;

    // Gives the process's signal handling back to the system: from here on a
    // signal ends the process by its default action, after the interrupt
    // notice when one is set. Called by the recorder's stop path once capture
    // has stopped and the audio writer has finished; sources that do not
    // touch signals do nothing.
    virtual void restoreDefaultHandlers() = 0;

    // The one line to tell the user when, after `restoreDefaultHandlers()`, a
    // signal ends the process: the stop path sets it once the audio is saved
    // and clears it (none) once the recording has ended, so that such a
    // signal between the two does not leave without a word. Sources that do
    // not touch signals keep this default, which does nothing.
    virtual void setInterruptNotice(std::optional<std::string> line) { (void)line; }

    // Whether the stop comes from a signal: the run loop then feeds the state
    // machine a signal input, and otherwise a stop request it makes for
    // itself with the sender "app".
    virtual bool stopsOnSignal() const noexcept = 0;

    // Called, from any thread, when a stop is requested after this call (an
    // empty one calls nothing), so that the run loop looks at once. A source
    // that cannot tell keeps this default: the loop then sees its stop on
    // its next regular pass.
    virtual void setStopListener(std::function<void()> listener) { (void)listener; }
};

}  // namespace auren
