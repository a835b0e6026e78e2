/*
 * Answers what has the keyboard focus and whether the keyboard is grabbed, each question over an X
 * connection of its own. Capturing a field always ends in an exception, and insert and advance
 * write nothing into a field: they only return an outcome or none. unwritten needs no display; it
 * works out what is left of a text after a prefix of it.
 */
#include "AurenDesktop/Insertion/TextInsertion.hpp"

#include <X11/Xlib.h>

#include "AurenCore/Base/Log.hpp"
#include "AurenDesktop/Insertion/KeystrokePlan.hpp"
#include "AurenDesktop/Windows/X11WindowFacts.hpp"

namespace auren {

namespace {

std::unique_ptr<X11KeyConnection> openInsertionConnection(const DesktopAccess& access) {
    return X11KeyConnection::open(X11KeyConnection::Target{.display = access.display, .needsInputExtensions = false})
        .connection;
}

// Marks that join the character before them.
bool joinsPreviousCharacter(char32_t point) {
    // U+0301 after e shows as one é, so a text must not be cut between the two.
    return (point >= 0x300 && point <= 0x36f) || (point >= 0x1ab0 && point <= 0x1aff) ||
           (point >= 0x1dc0 && point <= 0x1dff) || (point >= 0x20d0 && point <= 0x20ff) ||
           (point >= 0xfe00 && point <= 0xfe0f) || (point >= 0xfe20 && point <= 0xfe2f) || point == 0x200d ||
           (point >= 0x1f3fb && point <= 0x1f3ff) || (point >= 0xe0100 && point <= 0xe01ef);
}

}  // namespace

bool TextInsertion::isSecureInputActive() const {
    std::unique_ptr<X11KeyConnection> connection = openInsertionConnection(access_);
    if (!connection) return false;
    Display* const display = connection->display();
    int grabbed = GrabSuccess;
    connection->checkedRequests([&] {
        grabbed = XGrabKeyboard(display, connection->root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (grabbed == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    });
    // Only these two answers mean that another client has the keyboard; another failure, such as
    // GrabNotViewable, counts as not active.
    return grabbed == AlreadyGrabbed || grabbed == GrabFrozen;
}

std::optional<TextInsertion::Focus> TextInsertion::currentFocus() const {
    std::unique_ptr<X11KeyConnection> connection = openInsertionConnection(access_);
    if (!connection) return std::nullopt;
    X11WindowFacts facts(*connection);
    const std::optional<Window> focused = facts.focusedWindow();
    if (!focused) return std::nullopt;
    return Focus{.window = *focused, .topLevel = facts.topLevel(*focused)};
}

bool TextInsertion::stillFocused(const Focus& focus) const {
    const std::optional<Focus> now = currentFocus();
    return now && *now == focus;
}

InsertionTarget TextInsertion::captureTarget() const {
    // Checked first, so that a held grab is reported as secure input and not as an unwritable
    // field.
    if (isSecureInputActive()) throw TextInsertionError::secureInput();
    throw TextInsertionError::notWritable("this application's text fields cannot be read back");
}

InsertionOutcome TextInsertion::insert(std::string_view text, const InsertionTarget&) const {
    const auto points = KeystrokePlan::codePoints(text);
    // Text that is not valid UTF-8 has no code points to look at and gets the outcome below.
    if (points) {
        for (const char32_t point : *points) {
            if (KeystrokePlan::isControl(point)) {
                return InsertionOutcome::needsCopy(std::string(KeystrokePlan::controlReason));
            }
        }
    }
    return InsertionOutcome::targetChanged("Focus, selection, or nearby text changed; copy the transcript explicitly.");
}

std::optional<InsertionTarget> TextInsertion::advance(const InsertionTarget&, std::string_view) const {
    Log("desktop").notice("Advance failed: %{public}s", {"the text field cannot be read back on X11"});
    return std::nullopt;
}

void TextInsertion::enableAccessibility(pid_t) const {}

// With the prefix "hello", "hello world" gives " world" and "hello" gives an empty text, not none;
// "help" gives none.
std::optional<std::string> TextInsertion::unwritten(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = text.substr(prefix.size());
    // Without a prefix there is no character to join, so the text comes back whole even if it
    // starts with a mark.
    if (!prefix.empty() && !rest.empty()) {
        // A cut inside a character, or a mark that joins the prefix's last one.
        const auto points = KeystrokePlan::codePoints(rest);
        if (!points || points->empty() || joinsPreviousCharacter(points->front())) return std::nullopt;
    }
    return std::string(rest);
}

}  // namespace auren
