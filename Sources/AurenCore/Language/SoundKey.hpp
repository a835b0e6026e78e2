#pragma once

#include <string>
#include <string_view>

// Sound keys: a coarse phonetic code of a word's letters, tuned to English
// spelling, and a rougher key made from it. French words go through the same
// rules, already folded to unaccented letters by `SpokenWords::letters`.
//
// Symbols: "a" stands for any vowel sound, "C" for the ch of church (and, in
// the rough key, for j too), "X" for sh, "θ" for th, "j" for j and a soft g
// after d, "f" also for ph and some gh, "k" also for c, ck, q and the first
// half of x, "s" also for soft c, z and the second half of x; every other
// symbol is the letter itself. No symbol directly repeats in a key.
namespace auren::SpokenWords {

// The sound key of a letters form ("knight" -> "nat", "church" -> "CarC",
// "edge" -> "adg"). Any character the rules do not name is carried into the
// key as itself.
std::string sound(std::string_view letters);

// Whether an initial "wh" is said without the w: "who", and words beginning
// "whos", "whom", "whoev", "whol" or "whor".
bool hasSilentW(std::string_view word);

// The rough key of a sound key: every "a" but a first one dropped, voiced
// consonants made voiceless (b -> p, d -> t, g -> k, v -> f, j -> C), no
// symbol repeated ("edge" -> "atk", "day" -> "t").
std::string roughSound(std::string_view key);

}  // namespace auren::SpokenWords
