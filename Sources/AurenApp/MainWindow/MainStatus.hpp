#pragma once

#include <string>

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
};

}  // namespace auren
