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
// With Caps Lock on, a letter takes Shift for its small form.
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
    };

    static KeystrokePlan make(const Input& input);

    // The code points of `utf8`; none when it is not valid UTF-8.
    static std::optional<std::vector<char32_t>> codePoints(std::string_view utf8);
    static bool isControl(char32_t codePoint) noexcept;
};

}  // namespace auren
