/*
 * Finds the focused application through X11 and later sends it a text as XTest key events or as a
 * clipboard paste. A target carries only its access, pid, name and pinned window from capture to
 * type, which opens an X connection of its own. type has KeystrokePlan choose the way from the
 * text and the keyboard map, and checks the focus of a pinned window before it sends. Both ways
 * end in sendLifted, which lets the held modifiers go, runs the given keys and presses the
 * modifiers again. A paste also keeps the old clipboard first and puts it back last.
 */
#include "AurenDesktop/Insertion/KeystrokeTarget.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <vector>

#include "AurenDesktop/X11/ClipboardKeeper.hpp"
#include "AurenDesktop/Insertion/KeystrokePlan.hpp"
#include "AurenDesktop/Windows/X11WindowFacts.hpp"
#include "AurenDesktop/X11/SyntheticKeyLedger.hpp"
#include "AurenDesktop/X11/X11SelectionRead.hpp"

namespace auren {

namespace {

// Written in small letters, since isTerminalClass lowers a name and then compares it whole:
// "XTerm" matches "xterm", "xterm-dev" does not. The array's size must follow the entries: a slot
// left over would be an empty name, and an application with an empty class would count as a
// terminal.
constexpr std::array<std::string_view, 24> terminalClasses{
    "xterm",          "uxterm",         "urxvt",          "rxvt",           "gnome-terminal", "gnome-terminal-server",
    "konsole",        "xfce4-terminal", "alacritty",      "kitty",          "terminator",     "tilix",
    "st-256color",    "lxterminal",     "mate-terminal",  "sakura",         "termite",        "guake",
    "tilda",          "foot",           "org.wezfurlong.wezterm", "qterminal", "terminology", "kgx"};

constexpr std::string_view focusChangedReason = "Focus, selection, or nearby text changed; copy the transcript explicitly.";

std::unique_ptr<X11KeyConnection> openKeystrokeConnection(const DesktopAccess& access) {
    return X11KeyConnection::open(X11KeyConnection::Target{.display = access.display, .needsInputExtensions = false})
        .connection;
}

std::vector<KeystrokePlan::MappedKey> keystrokeKeymap(Display* display) {
    int low = 0;
    int high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perKey = 0;
    KeySym* const map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perKey);
    std::vector<KeystrokePlan::MappedKey> keys;
    if (map == nullptr) return keys;
    for (int code = low; code <= high; ++code) {
        // Rows lie one after another, perKey keysyms each, from the lowest key code: with low 8
        // and perKey 7, key code 38 starts at (38 - 8) * 7 = 210.
        const KeySym* const row = map + static_cast<std::ptrdiff_t>(code - low) * perKey;
        KeySym plain = perKey > 0 ? row[0] : NoSymbol;
        KeySym shifted = perKey > 1 ? row[1] : NoSymbol;
        // A single letter keysym stands for both cases.
        if (shifted == NoSymbol && plain != NoSymbol) {
            // The missing level is made from the other case: a lone a or A becomes a with A on
            // Shift, while a lone 1 has no other case and keeps NoSymbol for Shift.
            KeySym lower = 0;
            KeySym upper = 0;
            XConvertCase(plain, &lower, &upper);
            plain = lower;
            shifted = upper != lower ? upper : NoSymbol;
        }
        KeySym lower = 0;
        KeySym upper = 0;
        XConvertCase(plain, &lower, &upper);
        // True for a with A, false for 1 with !, since 1 has no separate capital. A letter whose
        // Shift level is something other than its capital is not cased either.
        const bool cased = plain != NoSymbol && lower == plain && upper != lower && shifted == upper;
        keys.push_back({static_cast<unsigned>(code), plain, shifted, cased});
    }
    XFree(map);
    return keys;
}

// The key codes down now, and those of the modifiers a held key sets: the
// modifier map's rows but Lock's, without the lock keys (pressed again, a
// lock key would turn its lock round).
struct HeldKeyCodes {
    std::vector<unsigned> down;
    std::vector<unsigned> modifiers;
};

HeldKeyCodes heldKeyCodes(Display* display) {
    HeldKeyCodes held;
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    // One bit for each key code, lowest bit first: key code 38 is bit 6 of byte 4. X key codes
    // start at 8, so the first byte is passed over.
    for (unsigned code = 8; code < 256; ++code) {
        if ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1u) held.down.push_back(code);
    }
    XModifierKeymap* const map = XGetModifierMapping(display);
    if (map == nullptr) return held;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex) continue;
        for (int index = 0; index < map->max_keypermod; ++index) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + index];
            if (code == 0) continue;
            const KeySym keysym = XkbKeycodeToKeysym(display, code, 0, 0);
            // Num Lock usually sits in one of the Mod rows, so leaving out Lock's row alone would
            // not keep it from being lifted and pressed again.
            if (keysym == XK_Num_Lock || keysym == XK_Caps_Lock || keysym == XK_Shift_Lock || keysym == XK_Scroll_Lock) {
                continue;
            }
            held.modifiers.push_back(code);
        }
    }
    XFreeModifiermap(map);
    return held;
}

// Sends `keys` between the releases and presses of the keys held now. Each
// of these, and each event of `keys` (`sent`) of a key among them (a typed
// space while Control–Alt–Space is held), is announced to the ledger before
// it goes. The server serves no other client from the reading of the held
// keys to the last press, so that a key the user lets go of meanwhile is
// never pressed again for them.
void sendLifted(Display* display, const KeystrokePlan::Input& input, SyntheticKeyLedger* ledger,
                const std::vector<SyntheticKeyLedger::Event>& sent, const std::function<void()>& keys) {
    XGrabServer(display);
    HeldKeyCodes held = heldKeyCodes(display);
    // The caller's input has no held keys in it; they are filled in here, under the grab. This
    // second plan gives just the keys to lift, while the strokes come from the caller's own plan
    // through keys.
    KeystrokePlan::Input lifting = input;
    lifting.keysDown = std::move(held.down);
    lifting.modifierKeys = std::move(held.modifiers);
    lifting.grabbedKey = ledger != nullptr ? ledger->grabbedKey() : std::nullopt;
    const KeystrokePlan plan = KeystrokePlan::make(lifting);
    if (ledger != nullptr && !plan.released.empty()) {
        std::vector<SyntheticKeyLedger::Event> events;
        for (const unsigned code : plan.released) events.push_back({code, false});
        for (const SyntheticKeyLedger::Event& event : sent) {
            // Only strokes on a lifted key are added. With key code 65 in both lists and typed
            // once, the ledger gets 65 up, 65 down, 65 up, 65 down, the order in which they are
            // sent below.
            if (std::find(plan.released.begin(), plan.released.end(), event.keycode) != plan.released.end()) {
                events.push_back(event);
            }
        }
        for (const unsigned code : plan.repressed) events.push_back({code, true});
        ledger->announce(events);
    }
    for (const unsigned code : plan.released) XTestFakeKeyEvent(display, code, False, CurrentTime);
    // Runs under the server grab, so it may use only this display: a request on another connection
    // would not be answered until XUngrabServer, and waiting for one here would never end.
    keys();
    for (const unsigned code : plan.repressed) XTestFakeKeyEvent(display, code, True, CurrentTime);
    XUngrabServer(display);
}

// The key events of one keystroke, as sendKeystroke sends them.
void addKeystrokeEvents(std::vector<SyntheticKeyLedger::Event>& events, unsigned keycode, unsigned shift,
                        bool shifted) {
    // Must stay in step with sendKeystroke, event for event: with Shift as 50, a shifted 38 gives
    // 50 down, 38 down, 38 up, 50 up.
    if (shifted) events.push_back({shift, true});
    events.push_back({keycode, true});
    events.push_back({keycode, false});
    if (shifted) events.push_back({shift, false});
}

void sendKeystroke(Display* display, KeyCode keycode, KeyCode shift, bool shifted) {
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
}

// The clipboard as it is now, each target it offers read, so that a paste
// can put it back; empty when it has no owner (none when it cannot be read).
std::optional<ClipboardKeeper::Contents> keptClipboard(X11KeyConnection& connection, const DesktopAccess& access) {
    if (std::optional<ClipboardKeeper::Contents> held = access.clipboard->held()) return held;
    Display* const display = connection.display();
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    // Empty and none lead type to different ends: empty makes it give the clipboard up after the
    // paste, none makes it stop before the clipboard is touched.
    if (XGetSelectionOwner(display, clipboard) == None) return ClipboardKeeper::Contents{};
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const std::optional<X11SelectionRead::Data> listed = X11SelectionRead::read(
        {.connection = connection, .env = access.env, .selection = clipboard, .target = targets});
    if (!listed || listed->format != 32) return std::nullopt;
    ClipboardKeeper::Contents contents;
    // Format 32 data is read as whole Atom values, the way Xlib lays it out, so the count goes by
    // sizeof(Atom): where an Atom has 8 bytes, 24 bytes list three targets.
    const auto* atoms = reinterpret_cast<const Atom*>(listed->bytes.data());
    const std::size_t count = listed->bytes.size() / sizeof(Atom);
    for (std::size_t index = 0; index < count; ++index) {
        char* const name = XGetAtomName(display, atoms[index]);
        if (name == nullptr) continue;
        const std::string target = name;
        XFree(name);
        // Names of requests to the owner or facts about the selection, not forms of its content:
        // reading DELETE would ask the owner to drop what is selected.
        static constexpr std::array<std::string_view, 7> special{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS",
                                                                 "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"};
        if (std::find(special.begin(), special.end(), target) != special.end()) continue;
        std::optional<X11SelectionRead::Data> data = X11SelectionRead::read(
            {.connection = connection, .env = access.env, .selection = clipboard, .target = atoms[index]});
        // A target that cannot be read is left out, and the rest are still kept.
        if (data) contents.push_back({.target = target, .data = std::move(*data)});
    }
    return contents;
}

}  // namespace

bool KeystrokeTarget::isTerminalClass(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(terminalClasses.begin(), terminalClasses.end(), lower) != terminalClasses.end();
}

std::optional<KeystrokeTarget> KeystrokeTarget::captureTerminal(const DesktopAccess& access) {
    std::unique_ptr<X11KeyConnection> connection = openKeystrokeConnection(access);
    if (!connection) return std::nullopt;
    X11WindowFacts facts(*connection);
    const std::optional<X11WindowFacts::Application> front = facts.frontmost();
    if (!front || (!isTerminalClass(front->className) && !isTerminalClass(front->instanceName))) return std::nullopt;
    const std::optional<Window> focused = facts.focusedWindow();
    // A terminal is in front here, but the focus lies in another top-level window or cannot be
    // read, so there is no window to pin. This is thrown, since none stands for no display or no
    // terminal.
    if (!focused || facts.topLevel(*focused) != front->window) {
        throw std::runtime_error("The terminal's focus changed as dictation started.");
    }
    return KeystrokeTarget(access, front->pid, front->className, front->window);
}

std::optional<KeystrokeTarget> KeystrokeTarget::captureWebEditor(const DesktopAccess&) { return std::nullopt; }

std::optional<KeystrokeTarget> KeystrokeTarget::captureEditableField(const DesktopAccess& access) {
    std::unique_ptr<X11KeyConnection> connection = openKeystrokeConnection(access);
    if (!connection) return std::nullopt;
    X11WindowFacts facts(*connection);
    const std::optional<Window> focused = facts.focusedWindow();
    if (!focused) return std::nullopt;
    const X11WindowFacts::Application app = facts.application(facts.topLevel(*focused));
    // The 0 leaves the target unpinned: isTerminal is false and type skips its focus check, so the
    // keys go to whichever window has the focus then.
    return KeystrokeTarget(access, app.pid, app.className.empty() ? "the app" : app.className, 0);
}

InsertionOutcome KeystrokeTarget::type(std::string_view text) const {
    std::unique_ptr<X11KeyConnection> connection = openKeystrokeConnection(access_);
    if (!connection) return InsertionOutcome::needsCopy("There is no X11 display to type into; copy the transcript.");
    Display* const display = connection->display();
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display, &event, &error, &major, &minor) != True) {
        return InsertionOutcome::needsCopy("The X11 display cannot take typed keys (no XTEST); copy the transcript.");
    }
    XkbStateRec keyboard{};
    const bool capsLock = XkbGetState(display, XkbUseCoreKbd, &keyboard) == Success &&
                          (keyboard.locked_mods & LockMask) != 0;
    const std::vector<KeystrokePlan::MappedKey> keymap = keystrokeKeymap(display);
    SyntheticKeyLedger* const ledger = access_.syntheticKeys.get();
    const KeystrokePlan::Input input{.text = text, .keymap = keymap, .terminal = isTerminal(), .capsLock = capsLock};
    // Made without the held keys, which sendLifted reads later: this plan fixes the way and the
    // strokes. A refusal comes back before a key is sent or the clipboard changes.
    const KeystrokePlan plan = KeystrokePlan::make(input);
    if (plan.way == KeystrokePlan::Way::refused) return InsertionOutcome::needsCopy(plan.reason);
    if (pinned_ != 0) {
        X11WindowFacts facts(*connection);
        const std::optional<Window> focused = facts.focusedWindow();
        if (!focused || facts.topLevel(*focused) != pinned_) {
            return InsertionOutcome::targetChanged(std::string(focusChangedReason));
        }
    }
    const KeyCode shift = connection->keycode(XK_Shift_L);
    if (plan.way == KeystrokePlan::Way::keys) {
        std::vector<SyntheticKeyLedger::Event> sent;
        for (const KeystrokePlan::Stroke& stroke : plan.strokes) {
            addKeystrokeEvents(sent, stroke.keycode, shift, stroke.shift);
        }
        // Some of the strokes may have arrived before the error, so the outcome is unverified and
        // not needsCopy.
        if (connection->checkedRequests([&] {
                sendLifted(display, input, ledger, sent, [&] {
                    for (const KeystrokePlan::Stroke& stroke : plan.strokes) {
                        sendKeystroke(display, static_cast<KeyCode>(stroke.keycode), shift, stroke.shift);
                    }
                });
            }) != Success) {
            return InsertionOutcome::unverified("Typing into " + appName_ + " failed; copy the transcript.");
        }
        return InsertionOutcome::typed();
    }
    const KeyCode control = connection->keycode(XK_Control_L);
    const KeyCode v = connection->keycode(XK_v);
    if (!access_.clipboard || control == 0 || v == 0) {
        return InsertionOutcome::needsCopy("The keyboard cannot type this text into " + appName_ +
                                           "; copy the transcript.");
    }
    // Read before the offer below, which replaces what has to be saved.
    const std::optional<ClipboardKeeper::Contents> previous = keptClipboard(*connection, access_);
    if (!previous) {
        return InsertionOutcome::needsCopy("The clipboard could not be kept for a paste into " + appName_ +
                                           "; copy the transcript.");
    }
    ClipboardKeeper& keeper = *access_.clipboard;
    // Taken before the offer, so that waitServedPast counts a reading however soon it follows.
    const std::uint64_t servedBefore = keeper.served();
    if (!keeper.offer(ClipboardKeeper::text(std::string(text)))) {
        return InsertionOutcome::needsCopy("The clipboard could not be taken for a paste into " + appName_ +
                                           "; copy the transcript.");
    }
    // Ctrl+V, or Ctrl+Shift+V in a terminal, with nothing else held.
    std::vector<SyntheticKeyLedger::Event> sent{{control, true}};
    // A terminal gets Control down, Shift down, v down, v up, Shift up, Control up; the calls
    // given to sendLifted below must keep to this list.
    addKeystrokeEvents(sent, v, shift, isTerminal());
    sent.push_back({control, false});
    connection->checkedRequests([&] {
        sendLifted(display, input, ledger, sent, [&] {
            XTestFakeKeyEvent(display, control, True, CurrentTime);
            sendKeystroke(display, v, shift, isTerminal());
            XTestFakeKeyEvent(display, control, False, CurrentTime);
        });
    });
    // The old contents go back only after this wait: put back sooner, they could be what the
    // target pastes. After two seconds without a reading they go back all the same, and the
    // outcome is unverified.
    const bool pasted = keeper.waitServedPast(servedBefore, std::chrono::seconds(2));
    if (previous->empty()) {
        keeper.release();
    } else {
        keeper.offer(*previous);
    }
    if (!pasted) return InsertionOutcome::unverified(appName_ + " did not take the pasted text; copy the transcript.");
    return InsertionOutcome::typed();
}

}  // namespace auren
