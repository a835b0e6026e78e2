#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auren {
class SpokenFormNormalizer;
}

// The written notation of technical and web text rewritten into words a
// natural voice reads well: abbreviations, units after numbers, web
// addresses, paths, identifiers, ranges, arrows, ports, versions, slashed
// pairs and a few signs. English and French; any other language passes
// through unchanged. Pure text functions, safe on any thread.
namespace auren::SpokenForm {

// One row of an abbreviation or unit table.
struct WrittenForm {
    std::string written;
    std::string spoken;
    bool operator==(const WrittenForm&) const = default;
};

// The vocabulary of one language.
struct Words {
    std::string to;
    std::string then;
    std::string toAndFrom;
    std::string from;
    std::string port;
    std::string section;
    std::string slash;
    std::string point;
    std::string about;
    std::string and_;  // "and" is a C++ keyword
    std::string plusOrMinus;
    std::string by;
    std::string number;
    std::vector<WrittenForm> abbreviations;
    std::vector<WrittenForm> units;
    bool operator==(const Words&) const = default;
};

// The two vocabularies.
const Words& english();
const Words& french();

// The vocabulary of a language string by its first two characters, lower-
// cased: "en" (also "EN_gb", "english") or "fr" ("fr-CA"); nothing else.
std::optional<Words> words(std::string_view language);

// The seventeen rules, in their fixed order, each reading the text the one
// before it made. A rule whose pattern reaches its time or memory limit on
// this text leaves the text as it found it (and logs it); the next rule runs.
std::string rules(std::string_view text, const Words& words);

// The whole treatment: unchanged (and the normaliser not called) when the
// language has no vocabulary; else the rules, then the normaliser, when one
// is given, with the same language string.
std::string text(std::string_view text, std::string_view language, const SpokenFormNormalizer* normalizer);

}  // namespace auren::SpokenForm
