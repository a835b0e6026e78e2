#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The languages of a text as CLD2 (the compact language detector) reads
// them: the one call of CLD2 that reading, dictation and a meeting's
// languages share. Languages are CLD2's codes ("en", "fr", "zh-Hant", "iw").
namespace auren::TextLanguageDetection {

// How hard CLD2 tries.
enum class Effort {
    usual,       // an answer only where CLD2 has text enough
    bestEffort,  // an answer for short texts too
};

// One language CLD2 found in a text and its share of it.
struct Share {
    std::string code;  // CLD2's code; "un" for none
    int percent = 0;

    bool operator==(const Share&) const = default;
};

// CLD2's reading of a text.
struct Detection {
    std::string summary = "un";   // the language CLD2 sums the text up as
    std::array<Share, 3> top{};  // the up to three languages found, most first
    bool reliable = false;        // whether CLD2 is sure of its reading

    bool operator==(const Detection&) const = default;
};

// CLD2's reading of `text`, UTF-8 with each ill-formed sequence read as
// U+FFFD; a text longer than CLD2 takes (its length is an int) is cut at the
// last character boundary that fits. Every call runs a detection of its own;
// CLD2 keeps no state between calls.
Detection detect(std::string_view text, Effort effort);

// Whether `code` names a language: not empty, "un" (none) or "xxx" (an
// unknown language).
bool isLanguage(std::string_view code);

// CLD2's code of the language `name` names (a code like "fr", or a locale
// like "fr-CA", as CLD2 reads names); none when CLD2 knows none by it.
std::optional<std::string> codeNamed(const std::string& name);

}  // namespace auren::TextLanguageDetection
