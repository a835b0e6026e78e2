#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "AurenDesktop/Insertion/InsertionOutcome.hpp"
#include "AurenDesktop/Insertion/InsertionTarget.hpp"

namespace auren {

class KeystrokeTarget;

// An application that receives a dictation's text as key events: its
// process, its name, whether it is a terminal, and the typing itself.
struct KeystrokeDestination {
    int pid = 0;
    std::string appName;
    bool isTerminal = false;
    // Types `text`; empty: nothing can be typed (needsCopy).
    std::function<InsertionOutcome(std::string_view)> type;

    // The desktop's target, typing through it.
    static KeystrokeDestination of(const KeystrokeTarget& target);
};

// Where the running dictation writes: a captured text field (`field`) or an
// application typed into (`keystrokes`).
class DictationDestination {
public:
    enum class Kind { field, keystrokes };

    static DictationDestination field(InsertionTarget target) { return DictationDestination(std::move(target)); }
    static DictationDestination keystrokes(KeystrokeDestination target) {
        return DictationDestination(std::move(target));
    }

    Kind kind() const noexcept { return payload_.index() == 0 ? Kind::field : Kind::keystrokes; }
    // The field; null for keystrokes.
    const InsertionTarget* fieldTarget() const noexcept { return std::get_if<InsertionTarget>(&payload_); }
    // The typed-into application; null for a field.
    const KeystrokeDestination* keystrokeTarget() const noexcept {
        return std::get_if<KeystrokeDestination>(&payload_);
    }
    // The process written into.
    int pid() const noexcept;

private:
    explicit DictationDestination(std::variant<InsertionTarget, KeystrokeDestination> payload)
        : payload_(std::move(payload)) {}

    std::variant<InsertionTarget, KeystrokeDestination> payload_;
};

}  // namespace auren
