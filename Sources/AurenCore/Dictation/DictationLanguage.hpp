#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Dictation/RecognizerLocales.hpp"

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

// The name of a language for people to read, in the language of `locale`
// (an identifier such as "en" or "fr-CA"): the locale data's name of the
// identifier's canonical form, with its script and region in parentheses
// ("fr-CA" in "en" gives "French (Canada)", in "fr" "français (Canada)"). An
// identifier whose language the locale data cannot name comes back exactly as
// passed in ("xx-YY" stays "xx-YY").
std::string name(std::string_view identifier, std::string_view locale);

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

// The dictation language to use: the saved identifier when there is one and
// it is not empty, as it is; else, when the recognizers' lists are known,
// their `preferredDictation`; else none.
std::optional<std::string> resolved(const std::optional<std::string>& saved,
                                    const std::optional<RecognizerLocales>& recognizers,
                                    const std::vector<std::string>& preferredLanguages,
                                    const std::optional<std::string>& region);

// `resolved` with the user's preferred languages and current region.
std::optional<std::string> resolvedForSystem(const std::optional<std::string>& saved,
                                             const std::optional<RecognizerLocales>& recognizers,
                                             const Environment& environment = processEnvironment());

// The languages of a meeting: the non-empty entries of the saved list, in
// order and as they are, when it has any; else the dictation language alone
// when there is one; else none.
std::optional<std::vector<std::string>> meetingLocales(const std::optional<std::vector<std::string>>& saved,
                                                       const std::optional<std::string>& dictation);

// The identifiers made canonical, each once, English ones first, then French,
// then the rest; within each, by their `name` in `locale` compared code point
// by code point (not by the locale's collation), then by identifier.
std::vector<std::string> ordered(const std::vector<std::string>& identifiers, std::string_view locale);

// `ordered` cut into its English, French and other identifiers, in that
// order, leaving out the groups that have none.
std::vector<std::vector<std::string>> groups(const std::vector<std::string>& identifiers, std::string_view locale);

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
