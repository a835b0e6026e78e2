#pragma once

#include <set>

namespace auren {

// Whether dictation may run now: it is switched off while the machine sleeps
// or while the user's login session is not the active one, and switched on
// again when the last of these ends if it was on (or being switched on) when
// one began. A plain value kept by the app; every operation is pure.
struct DictationSessionPolicy {
    enum class Interruption { sleep, inactiveSession };

    std::set<Interruption> interruptions;
    bool resumeRequested = false;

    bool operator==(const DictationSessionPolicy&) const = default;

    bool suspended() const noexcept { return !interruptions.empty(); }

    // Records `interruption`; `wasEnabled` tells whether dictation was on or
    // being switched on as it began.
    void suspend(Interruption interruption, bool wasEnabled);

    // Ends `interruption`; true when dictation is to be switched on again now
    // (only for the last interruption in force, and only once).
    bool resume(Interruption interruption);

    // The user switched dictation off, or it was switched on: nothing is
    // left to switch on later.
    void didDisable() noexcept { resumeRequested = false; }
    void didEnable() noexcept { resumeRequested = false; }

    // Whether the setup assistant may switch dictation on now: exactly when
    // nothing interrupts it, deferred or not.
    bool allowsSetupEnable(bool deferred) const noexcept;
};

}  // namespace auren
