/*
 * Reduces a spelling to a code of its sounds, so that words spelt differently can be compared.
 * `sound` first takes silent letters off the two ends of the word, then a `KeyBuilder` walks the
 * remaining characters from left to right, each step writing up to two symbols and telling how
 * many characters it used. `roughSound` starts from the finished key, not from the word. The rules
 * match lower-case unaccented letters.
 */
#include "AurenCore/Language/SoundKey.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "AurenCore/Text/Graphemes.hpp"

namespace auren::SpokenWords {

namespace {

using Characters = std::vector<std::string>;

bool isVowel(std::string_view c) { return c == "a" || c == "e" || c == "i" || c == "o" || c == "u"; }
bool isSoftener(std::string_view c) { return c == "e" || c == "i" || c == "y"; }

bool startsWithAny(std::string_view word, std::initializer_list<std::string_view> prefixes) {
    for (const auto prefix : prefixes) {
        if (word.starts_with(prefix)) return true;
    }
    return false;
}

// Builds a key from the prepared characters of one word.
class KeyBuilder {
public:
    KeyBuilder(std::string_view word, Characters characters) : word_(word), c_(std::move(characters)) {}

    std::string build() {
        // Every branch of `step` returns 1 or 2, so the walk ends.
        for (std::size_t p = 0; p < c_.size();) p += step(p);
        return key_;
    }

private:
    // Past the end this gives an empty view, which equals no letter, so the rules can look ahead
    // without checking bounds.
    std::string_view at(std::size_t i) const { return i < c_.size() ? std::string_view(c_[i]) : std::string_view(); }
    bool has(std::size_t i) const { return i < c_.size(); }

    void emit(std::string_view symbol) {
        // Repeats merge even across silent letters, which emit nothing: in "higher" the vowels
        // around the gh become one "a", giving "har", the same key as "hire".
        if (symbol == last_) return;
        key_ += symbol;
        last_ = std::string(symbol);
    }
    bool endsInA() const { return last_ == "a"; }

    // A vowel sound at position i: a vowel letter, or a y that ends the word or
    // stands before a consonant.
    bool vowelAt(std::size_t i) const {
        if (!has(i)) return false;
        if (isVowel(c_[i])) return true;
        if (c_[i] == "y") return i + 1 == c_.size() || !isVowel(c_[i + 1]);
        return false;
    }

    // Whether the gh whose g stands at p is said as f ("enough", "laugh"),
    // not silent ("though", "daughter").
    bool saidF(std::size_t p) const {
        if (p < 2) return false;
        if (c_[p - 1] != "u" || (c_[p - 2] != "o" && c_[p - 2] != "a")) return false;
        // Must come before the test for t, which would otherwise make the gh of "laughter" silent
        // like that of "daughter".
        if (startsWithAny(word_, {"laugh", "draught"})) return true;
        if (at(p + 2) == "t") return false;
        return !startsWithAny(word_, {"though", "although", "through", "thorough", "borough", "dough", "bough",
                                      "plough", "furlough"});
    }

    // Emits what the character at p says; returns how far to move on.
    std::size_t step(std::size_t p) {
        const std::string_view c = c_[p];
        const std::string_view next = at(p + 1);
        const std::string_view after = at(p + 2);
        if (isVowel(c)) {
            emit("a");
            return 1;
        }
        if (c == "y") {
            // A y is a consonant when a vowel sound follows and none came just before: "yes" gives
            // "yas", while the y of "day" merges into the "a".
            emit(!endsInA() && vowelAt(p + 1) ? "y" : "a");
            return 1;
        }
        if (c == "w") {
            // After a vowel the w is taken as part of it, so "flower" and "flour" both give
            // "flar".
            if (!endsInA() && vowelAt(p + 1)) emit("w");
            return 1;
        }
        if (c == "h") {
            if (vowelAt(p + 1)) emit("h");
            return 1;
        }
        if (c == "c") {
            if (!has(p + 1)) {
                emit("k");
                return 1;
            }
            if (next == "h") {
                // The ch is hard before r or l and after s: "school" gives "skal".
                emit(after == "r" || after == "l" || (p > 0 && c_[p - 1] == "s") ? "k" : "C");
                return 2;
            }
            if (isSoftener(next)) {
                emit("s");
                return 1;
            }
            emit("k");
            return next == "k" ? 2 : 1;
        }
        if (c == "s") {
            emit(next == "h" ? "X" : "s");
            return next == "h" ? 2 : 1;
        }
        if (c == "t") {
            if (next == "h") {
                emit("\u03b8");
                return 2;
            }
            // Leaves the sound to the ch that follows, so "witch" and "which" both give "waC".
            if (next == "c" && after == "h") return 1;
            emit("t");
            return 1;
        }
        if (c == "p") {
            emit(next == "h" ? "f" : "p");
            return next == "h" ? 2 : 1;
        }
        if (c == "g") {
            if (next == "h") {
                if (p == 0) emit("g");
                else if (saidF(p)) emit("f");
                return 2;
            }
            // Works as a pair with the d rule below, which stays silent before a soft g: "badger"
            // gives "bajar". "edge" has lost its final e by now, so neither rule applies and it
            // gives "adg".
            if (p > 0 && c_[p - 1] == "d" && isSoftener(next)) {
                emit("j");
                return 1;
            }
            // The g is silent in a final gn: "sign" gives "san", as "sine" does.
            if (next == "n" && !has(p + 2)) return 1;
            emit("g");
            return 1;
        }
        if (c == "d") {
            if (next == "g" && isSoftener(after)) return 1;
            emit("d");
            return 1;
        }
        if (c == "q") {
            emit("k");
            return 1;
        }
        if (c == "x") {
            // Two symbols, so that "tax" and "tacks" both give "taks".
            emit("k");
            emit("s");
            return 1;
        }
        if (c == "z") {
            emit("s");
            return 1;
        }
        if (c == "m") {
            emit("m");
            // Swallows the b of a final mb, as in "lamb"; "number" keeps its b.
            return next == "b" && !has(p + 2) ? 2 : 1;
        }
        emit(c);
        return 1;
    }

    // The full spelling, with the silent letters that `c_` has lost, so positions in one do not
    // fit the other. It is a view: the caller's text must outlive the builder.
    std::string_view word_;
    Characters c_;
    std::string key_;
    std::string last_;
};

// Voiced consonants as the rough key writes them.
std::string_view voiceless(std::string_view symbol) {
    if (symbol == "b") return "p";
    if (symbol == "d") return "t";
    if (symbol == "g") return "k";
    if (symbol == "v") return "f";
    if (symbol == "j") return "C";
    // There is no case for z, because `sound` already writes it as "s".
    return symbol;
}

}  // namespace

bool hasSilentW(std::string_view word) {
    return word == "who" || startsWithAny(word, {"whos", "whom", "whoev", "whol", "whor"});
}

std::string sound(std::string_view letters) {
    Characters characters = Graphemes::split(letters);
    if (characters.size() > 2) {
        const std::string first = characters[0] + characters[1];
        static constexpr std::array<std::string_view, 7> silentFirst{"kn", "gn", "pn", "mn", "wr", "ps", "pt"};
        if (std::find(silentFirst.begin(), silentFirst.end(), first) != silentFirst.end()) {
            characters.erase(characters.begin());
        } else if (first == "wh") {
            // Drops the w or the h: "whole" becomes "hole", "which" becomes "wich".
            characters.erase(characters.begin() + (hasSilentW(letters) ? 0 : 1));
        }
    }
    // The size is tested again because a letter may just have gone. A final e after a consonant is
    // dropped, so "ate" gives "at", like "eight".
    if (characters.size() > 2 && characters.back() == "e" && !isVowel(characters[characters.size() - 2])) {
        characters.pop_back();
    }
    return KeyBuilder(letters, std::move(characters)).build();
}

std::string roughSound(std::string_view key) {
    std::string rough;
    std::string last;
    bool first = true;
    for (const auto& symbol : Graphemes::split(key)) {
        const bool leading = first;
        first = false;
        if (symbol == "a") {
            if (leading) {
                rough += symbol;
                last = symbol;
            }
            // `last` keeps the consonant before a dropped vowel, so equal consonants on both sides
            // of it merge: "dated" has the key "datad" and the rough key "t".
            continue;
        }
        const std::string_view replaced = voiceless(symbol);
        // Compares after the replacement, so a d next to a t counts as a repeat.
        if (replaced == last) continue;
        rough += replaced;
        last = std::string(replaced);
    }
    return rough;
}

}  // namespace auren::SpokenWords
