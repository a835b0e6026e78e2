#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "AurenDesktop/Insertion/DesktopAccess.hpp"
#include "AurenDesktop/Insertion/InsertionOutcome.hpp"
#include "AurenDesktop/Insertion/InsertionTarget.hpp"
#include "AurenDesktop/Insertion/TextInsertionError.hpp"

namespace auren {

// Writing text into the focused field of another application on X11. X11
// has no readable text-field model: a field cannot be captured, and the
// dictation types its text through a KeystrokeTarget instead. The calls are
// virtual so that the app's tests can put a fake field behind them.
class TextInsertion {
public:
    // The focused X window and its top-level.
    struct Focus {
        unsigned long window = 0;
        unsigned long topLevel = 0;
        bool operator==(const Focus&) const = default;
    };

    explicit TextInsertion(DesktopAccess access) : access_(std::move(access)) {}
    virtual ~TextInsertion() = default;

    // Whether another client holds an active keyboard grab (password prompts
    // and screen lockers take one), found by trying to grab the keyboard and
    // letting go at once; false without a display.
    virtual bool isSecureInputActive() const;
    // None when the focus cannot be read.
    virtual std::optional<Focus> currentFocus() const;
    // Whether `focus` still has the keyboard focus; false when unreadable.
    virtual bool stillFocused(const Focus& focus) const;
    // Throws TextInsertionError: secureInput while a grab is held, else
    // notWritable (the fields cannot be read back).
    virtual InsertionTarget captureTarget() const;
    // Refuses a text with a line break or control character; any other text
    // cannot be written and verified into a field here.
    virtual InsertionOutcome insert(std::string_view text, const InsertionTarget& target) const;
    // None: the field cannot be read again (logged "Advance failed: ...").
    virtual std::optional<InsertionTarget> advance(const InsertionTarget& target, std::string_view text) const;
    // Nothing to prepare on X11.
    virtual void enableAccessibility(pid_t pid) const;

    // The part of `text` after `prefix` when `text` starts with it, character
    // by character (a combining mark after the prefix joins its last
    // character, so it is not a prefix then); none otherwise.
    static std::optional<std::string> unwritten(std::string_view text, std::string_view prefix);

private:
    DesktopAccess access_;
};

}  // namespace auren
