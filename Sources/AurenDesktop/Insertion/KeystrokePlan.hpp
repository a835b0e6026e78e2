#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// How a text reaches another application as keys: each character as the key
// (and Shift) the keyboard map gives it, or, when one of them has no key, the
// whole text pasted through the clipboard. A terminal never gets a line
// break or control character: typed, it would run a half-dictated command.
// With Caps Lock on, a letter takes Shift for its small form. The modifier
// keys held while the text is typed or pasted (the hold-to-talk key's
// Control and Alt, the right Alt key) are let go first and pressed again
// after, as the user holds them, with the key of an active grab among them:
// typed on top of them, the letters would be the target's shortcuts.
struct KeystrokePlan {
    // One key of the keyboard map with its first two levels (plain, Shift).
    struct MappedKey {
        unsigned keycode = 0;
        unsigned long plain = 0;
        unsigned long shifted = 0;
        // A letter whose Shift level is its capital: Caps Lock turns its levels round.
        bool cased = false;
    };

    struct Stroke {
        unsigned keycode = 0;
        bool shift = false;
        bool operator==(const Stroke&) const = default;
    };

    enum class Way { refused, keys, paste };

    Way way = Way::keys;
    std::vector<Stroke> strokes;
    // Let go, in this order, before the strokes or the paste's keys.
    std::vector<unsigned> released;
    // Pressed again, in this order, after them.
    std::vector<unsigned> repressed;
    // The user's reason when refused.
    std::string reason;

    static constexpr std::string_view controlReason =
        "Text contains a line break or control character; copy it explicitly.";

    struct Input {
        std::string_view text;
        const std::vector<MappedKey>& keymap;
        bool terminal = false;
        // Caps Lock is on: a letter's capital comes without Shift.
        bool capsLock = false;
        // The key codes down now.
        std::vector<unsigned> keysDown{};
        // The key codes of the modifiers a held key sets (not the locks).
        std::vector<unsigned> modifierKeys{};
        // The key whose active grab takes every key while it is down.
        std::optional<unsigned> grabbedKey{};
    };

    static KeystrokePlan make(const Input& input);
    // The strokes or the paste alone, nothing lifted.
    static KeystrokePlan strokesOf(const Input& input);

    // The code points of `utf8`; none when it is not valid UTF-8.
    static std::optional<std::vector<char32_t>> codePoints(std::string_view utf8);
    static bool isControl(char32_t codePoint) noexcept;
};

}  // namespace auren
