#pragma once

namespace auren {

// A running software updater, as an update framework's standard controller
// gives it: made on demand, it starts at once and then checks on its own
// schedule while its automatic checks are on. Used on the GUI thread.
class Updater {
public:
    virtual ~Updater() = default;

    // The updater's automatic-check setting (whether it checks on its own
    // schedule); the updater keeps it under the consent key of the defaults.
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    // A check the user started, with the updater's own windows for its
    // progress, result and installing.
    virtual void checkForUpdates() = 0;
};

}  // namespace auren
