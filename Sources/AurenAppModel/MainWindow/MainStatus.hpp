#pragma once

#include <string>
#include <utility>

namespace auren {

// What the main window's status card shows: the dictation's state, a title
// and a detail message. The card draws ready green, off in the dimmed text
// colour and working blue; off also tells the window dictation is off.
struct MainStatus {
    enum class State { ready, off, working };

    State state = State::off;
    std::string title;
    std::string detail;

    bool operator==(const MainStatus&) const = default;

    // The card for the dictation's state, first match winning: a dictation
    // runs ("Dictating", working), dictation is turning on or a speech model
    // is installing ("Starting…", working), it is on ("Dictation ready",
    // ready), else "Dictation off" (off). The detail is always `message`.
    static MainStatus dictation(bool busy, bool starting, bool enabled, std::string message) {
        if (busy) return MainStatus{State::working, "Dictating", std::move(message)};
        if (starting) return MainStatus{State::working, "Starting\u2026", std::move(message)};
        if (enabled) return MainStatus{State::ready, "Dictation ready", std::move(message)};
        return MainStatus{State::off, "Dictation off", std::move(message)};
    }
};

}  // namespace auren
