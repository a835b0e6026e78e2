/*
 * Pins the phonetic keys that let differently spelled words compare equal, from spelling to key
 * and from key to a coarser rough key. The three tests stand alone and share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/Language/SoundKey.hpp"

namespace auren {
namespace SoundKeyTests {

// Vowel runs shrink to a single "a" and silent letters vanish, so "knight" and "night" both give
// "nat". Capitals stand for sounds written with several letters, as in "church" to "CarC" and
// "shoe" to "Xa". Digits pass through unchanged.
TEST(SoundKey, KeysOfEnglishSpellings) {
    struct Case {
        const char* letters;
        const char* key;
    };
    const Case cases[] = {
        {"knight", "nat"},   {"night", "nat"},    {"phone", "fan"},   {"fone", "fan"},     {"laugh", "laf"},
        {"enough", "anaf"},  {"though", "θa"},    {"through", "θra"}, {"daughter", "datar"}, {"school", "skal"},
        {"chrome", "kram"},  {"church", "CarC"},  {"match", "maC"},   {"which", "waC"},    {"witch", "waC"},
        {"who", "ha"},       {"whole", "hal"},    {"what", "wat"},    {"yes", "yas"},      {"day", "da"},
        {"myth", "maθ"},     {"sign", "san"},     {"signal", "sagnal"}, {"gnome", "nam"},  {"wrong", "rang"},
        {"lamb", "lam"},     {"ghost", "gast"},   {"cough", "kaf"},   {"box", "baks"},     {"queue", "ka"},
        {"city", "sata"},    {"cake", "kak"},     {"shoe", "Xa"},     {"edge", "adg"},     {"judges", "jajas"},
        {"colour", "kalar"}, {"color", "kalar"},  {"bought", "bat"},  {"draught", "draft"}, {"", ""},
        {"x86", "ks86"},     {"ab", "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenWords::sound(c.letters), c.key) << c.letters;
}

TEST(SoundKey, SilentW) {
    for (const char* word : {"who", "whose", "whom", "whoever", "whole", "whore"}) {
        EXPECT_TRUE(SpokenWords::hasSilentW(word)) << word;
    }
    for (const char* word : {"what", "why", "whoa", "wh"}) EXPECT_FALSE(SpokenWords::hasSilentW(word)) << word;
}

// The input is a key, not a spelling. Vowels drop out, voiced consonants become voiceless and
// equal neighbours then merge: "tat" loses its vowel, becomes "tt" and ends as "t", while "dant"
// gives "tnt" because the n keeps the two apart.
TEST(SoundKey, RoughKeys) {
    struct Case {
        const char* key;
        const char* rough;
    };
    const Case cases[] = {
        {"da", "t"},     {"bag", "pk"},  {"pag", "pk"}, {"tant", "tnt"}, {"dant", "tnt"},
        {"gast", "kst"}, {"adg", "atk"}, {"tat", "t"},  {"jav", "Cf"},   {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenWords::roughSound(c.key), c.rough) << c.key;
}

}  // namespace SoundKeyTests
}  // namespace auren
