/*
 * Decides whether a text is sent as key strokes, pasted or refused. The text is decoded to code
 * points and each is looked up in a table built from the keymap; a single one without a key turns
 * the whole text into a paste, so no plan types only part of it. Unless refused, the plan also
 * lists the held keys to release and to press again, for a paste as well as for strokes.
 */
#include "AurenDesktop/Insertion/KeystrokePlan.hpp"

#include <algorithm>
#include <map>

namespace auren {

namespace {

// X keysyms: Latin-1 as itself, the Euro sign's legacy keysym, and every
// other code point as a Unicode keysym.
std::vector<unsigned long> keysymsOfCodePoint(char32_t codePoint) {
    if ((codePoint >= 0x20 && codePoint <= 0x7e) || (codePoint >= 0xa0 && codePoint <= 0xff)) return {codePoint};
    std::vector<unsigned long> keysyms{0x01000000ul | codePoint};
    // The Euro sign is looked up as 0x010020ac first and as 0x20ac second, since a keymap may
    // carry either.
    if (codePoint == 0x20ac) keysyms.push_back(0x20ac);
    return keysyms;
}

constexpr unsigned long keystrokeReturn = 0xff0d;
constexpr unsigned long keystrokeTab = 0xff09;

// The held keys let go around the text: the grabbed key first (so that the
// grab ends while its modifiers still hold), then the modifiers; pressed
// again the other way round.
void liftHeldKeys(KeystrokePlan& plan, const KeystrokePlan::Input& input) {
    const auto down = [&](unsigned keycode) {
        return std::find(input.keysDown.begin(), input.keysDown.end(), keycode) != input.keysDown.end();
    };
    if (input.grabbedKey && *input.grabbedKey != 0 && down(*input.grabbedKey)) {
        plan.released.push_back(*input.grabbedKey);
    }
    std::vector<unsigned> modifiers = input.modifierKeys;
    std::sort(modifiers.begin(), modifiers.end());
    // A key listed under several modifiers must be released only once.
    modifiers.erase(std::unique(modifiers.begin(), modifiers.end()), modifiers.end());
    for (const unsigned keycode : modifiers) {
        if (keycode != 0 && down(keycode) && !(input.grabbedKey && *input.grabbedKey == keycode)) {
            plan.released.push_back(keycode);
        }
    }
    // With key 65 grabbed and modifiers 64 and 37 down, released is 65, 37, 64 and repressed is
    // 64, 37, 65.
    plan.repressed.assign(plan.released.rbegin(), plan.released.rend());
}

}  // namespace

std::optional<std::vector<char32_t>> KeystrokePlan::codePoints(std::string_view utf8) {
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // A stray continuation byte or a lead byte from 0xf8 up gets length 0 and fails the whole
        // text.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || at + length > utf8.size()) return std::nullopt;
        char32_t point = length == 1 ? lead : length == 2 ? (lead & 0x1f) : length == 3 ? (lead & 0x0f) : (lead & 0x07);
        for (std::size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(utf8[at + next]);
            if ((byte & 0xc0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: c3 a9 gives 0x03, then 0xc0 | 0x29 = 0xe9.
            point = (point << 6) | (byte & 0x3f);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (c0 80 decodes to 0, below the 0x80 that two bytes need),
        // surrogates and values past the Unicode range.
        if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return std::nullopt;
        points.push_back(point);
        at += length;
    }
    return points;
}

bool KeystrokePlan::isControl(char32_t point) noexcept {
    return point < 0x20 || (point >= 0x7f && point <= 0x9f) || point == 0x2028 || point == 0x2029;
}

KeystrokePlan KeystrokePlan::make(const Input& input) {
    KeystrokePlan plan = strokesOf(input);
    if (plan.way != Way::refused) liftHeldKeys(plan, input);
    return plan;
}

KeystrokePlan KeystrokePlan::strokesOf(const Input& input) {
    const std::optional<std::vector<char32_t>> points = codePoints(input.text);
    if (!points) return KeystrokePlan{.way = Way::paste};
    if (input.terminal) {
        // Newline and tab are controls too, so either one refuses a terminal text, while elsewhere
        // they become Return and Tab strokes.
        for (const char32_t point : *points) {
            if (isControl(point)) return KeystrokePlan{.way = Way::refused, .reason = std::string(controlReason)};
        }
    }
    // The first key of each keysym, a plain level before a shifted one.
    std::map<unsigned long, Stroke> strokeOf;
    for (const bool shift : {false, true}) {
        for (const MappedKey& key : input.keymap) {
            const unsigned long keysym = shift ? key.shifted : key.plain;
            // Caps Lock swaps the levels of a cased key: "a" then needs Shift and "A" does not.
            const bool pressShift = input.capsLock && key.cased ? !shift : shift;
            // emplace keeps the first entry, which is what makes the unshifted pass and earlier
            // keys win.
            if (keysym != 0) strokeOf.emplace(keysym, Stroke{key.keycode, pressShift});
        }
    }
    KeystrokePlan plan{.way = Way::keys};
    for (const char32_t point : *points) {
        std::vector<unsigned long> keysyms;
        if (point == U'\n') {
            keysyms = {keystrokeReturn};
        } else if (point == U'\t') {
            keysyms = {keystrokeTab};
        } else if (!isControl(point)) {
            keysyms = keysymsOfCodePoint(point);
        }
        const Stroke* found = nullptr;
        for (const unsigned long keysym : keysyms) {
            const auto stroke = strokeOf.find(keysym);
            if (stroke != strokeOf.end()) {
                found = &stroke->second;
                break;
            }
        }
        // Control characters other than newline and tab have no keysyms and so end here as well.
        if (found == nullptr) return KeystrokePlan{.way = Way::paste};
        plan.strokes.push_back(*found);
    }
    return plan;
}

}  // namespace auren
