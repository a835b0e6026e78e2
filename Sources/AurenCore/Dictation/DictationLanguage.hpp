#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Environment.hpp"

namespace auren::DictationLanguage {

// The language used when nothing else can be chosen.
inline constexpr std::string_view standard = "en-CA";

// The canonical form of a language identifier: before any "@", underscores
// become hyphens, the first subtag is lower-cased, a later two-letter subtag
// upper-cased (region), a later four-letter subtag title-cased (script), a
// one-letter subtag and everything after it lower-cased; the "@" part is kept
// unchanged. "EN_us" gives "en-US", "zh-hant-tw" gives "zh-Hant-TW". The input
// is not trimmed.
std::string identifier(std::string_view text);

// A locale or dictionary identifier's language code: its leading run of
// letters, lower-cased ("en-CA" and "en_CA" give "en", "fr" gives "fr"). An
// identifier that begins with anything but a letter gives the empty string.
std::string languageCode(std::string_view identifier);

// Whether two identifiers name the same language: the same language code
// (not empty) and the same script of their fullest form ("en-CA" and "en-US"
// do, "zh-Hans" and "zh-Hant" do not, "zh-TW" and "zh-Hant" do). The region
// never matters.
bool sameLanguage(std::string_view a, std::string_view b);

// The supported identifier closest to the preferred languages (tried in
// order) and the region: among the supported ones naming the same language
// as the first preferred language that has any, the one with the preferred
// language's own region (else `region`), then the one with the language's
// likely region, else the first. "en-CA" when nothing matches.
std::string preferred(const std::vector<std::string>& supported, const std::vector<std::string>& preferredLanguages,
                      const std::optional<std::string>& region);

// The user's preferred languages as the environment names them: the entries
// of LANGUAGE (colon-separated), else the locale of LC_ALL, LC_MESSAGES or
// LANG, the first that is set; codeset and modifier dropped ("fr_CA.UTF-8"
// gives "fr_CA"); "C" and "POSIX" name no language.
std::vector<std::string> preferredLanguages(const Environment& environment);

// The territory of the user's current locale (LC_ALL, LC_MESSAGES or LANG,
// the first that is set), upper-cased; none when it has none.
std::optional<std::string> currentRegion(const Environment& environment);

// `preferred` with the user's preferred languages and current region.
std::string preferredForSystem(const std::vector<std::string>& supported,
                               const Environment& environment = processEnvironment());

// The most languages a meeting can have.
inline constexpr std::size_t maximumMeetingLanguages = 3;

// A comma-separated list of language names: cut at every comma, each piece
// trimmed of white space and line breaks, empty pieces dropped; nothing else
// is changed (" fr_ca,,EN-us " gives "fr_ca" and "EN-us").
std::vector<std::string> list(std::string_view text);

// A meeting's language list cleaned: each entry trimmed of white space and
// line breaks and made canonical (`identifier`), empty ones dropped, an entry
// dropped when an earlier kept one names the same language (`sameLanguage`,
// or the same identifier), at most three kept, in the given order.
std::vector<std::string> meetingLanguages(const std::vector<std::string>& languages);

// None when the list is usable, else the sentence for the user: no language
// named ("Name at least one language, like fr-CA."), more than three ("A
// meeting can have at most 3 languages."), or two entries of one language
// ("<identifier> is listed twice." or "<first> and <second> are the same
// language; list one of them.").
std::optional<std::string> meetingLanguagesProblem(const std::vector<std::string>& languages);

}  // namespace auren::DictationLanguage
