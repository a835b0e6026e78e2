/*
 * Puts language identifiers into one canonical spelling and builds the other choices on it:
 * matching, naming, sorting and checking. For matching, an identifier goes through `identifier`
 * and then `tagOf`, which asks ICU for its language, script and regions; two identifiers match
 * when language and likely script agree. The system variants read locale names from the
 * environment and pass them to the same functions that take explicit values. Nothing here keeps
 * state between calls, and most failures surface as an empty language, an empty optional or the
 * input handed back.
 */
#include "AurenCore/Dictation/DictationLanguage.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <tuple>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/WhitespaceEdges.hpp"

namespace auren::DictationLanguage {

namespace {

// Plain ranges instead of std::isalpha, whose answer depends on the C locale and which is
// undefined for negative char values, as UTF-8 bytes can be.
bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Touches ASCII capitals only; the bytes of longer UTF-8 sequences pass through unchanged.
std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two bytes of "é" (C3
// A9) count as one.
std::size_t codePointCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What the locale data tell of one canonical identifier.
struct Tag {
    std::string language;               // lower-cased; empty when the identifier has none
    std::optional<std::string> script;  // of the fullest form ("Latn", "Hant")
    std::optional<std::string> region;  // as written in the identifier, upper-cased
    std::optional<std::string> likelyRegion;  // of the fullest form of language-script
};

// ICU gives an empty string for a subtag that is absent; as an empty optional it can be tested and
// skipped by the callers.
std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Expects the output of `identifier`. For "zh-TW" the language is "zh", the region "TW", the
// script "Hant" and the likely region "TW"; for "en" there is no region, the script is "Latn" and
// the likely region "US". A tag ICU cannot parse gives an empty language, which matches nothing.
Tag tagOf(const std::string& canonical) {
    Tag tag;
    const std::string withoutKeywords = canonical.substr(0, canonical.find('@'));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(withoutKeywords, status);
    if (U_FAILURE(status) || locale.isBogus()) return tag;
    tag.language = asciiLower(locale.getLanguage());
    if (tag.language.empty()) return tag;
    // Taken before the likely subtags are added, so that a region the identifier did not write is
    // not mistaken for the user's own choice.
    tag.region = nonEmpty(asciiUpper(locale.getCountry()));

    icu::Locale maximal = locale;
    status = U_ZERO_ERROR;
    maximal.addLikelySubtags(status);
    if (U_SUCCESS(status)) tag.script = nonEmpty(maximal.getScript());

    // Reset because a failure above would otherwise make the next ICU calls return at once. The
    // region is left out of this second lookup on purpose: with it, "en-CA" would report CA as
    // likely instead of US.
    status = U_ZERO_ERROR;
    icu::Locale languageAndScript =
        icu::Locale::forLanguageTag(tag.script ? tag.language + "-" + *tag.script : tag.language, status);
    if (U_SUCCESS(status)) languageAndScript.addLikelySubtags(status);
    if (U_SUCCESS(status)) tag.likelyRegion = nonEmpty(asciiUpper(languageAndScript.getCountry()));
    return tag;
}

// An empty language is not even equal to itself, so two unparsable identifiers do not count as the
// same language. Two missing scripts do compare equal.
bool sameLanguage(const Tag& a, const Tag& b) {
    return !a.language.empty() && a.language == b.language && a.script == b.script;
}

// A POSIX locale name ("fr_CA.UTF-8@euro") without codeset and modifier, or
// none for the C locale and empty names.
std::optional<std::string> posixLocaleName(std::string name) {
    // Cutting comes before the test below, so "C.UTF-8" is also recognised as the C locale.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    return name;
}

// The locale named by LC_ALL, LC_MESSAGES or LANG, the first that is set.
std::optional<std::string> currentLocaleName(const Environment& environment) {
    for (const char* key : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto found = environment.find(key);
        if (found == environment.end() || found->second.empty()) continue;
        // The first variable with a value decides, even when it names no language: LC_ALL=C with
        // LANG=fr_CA gives none, not "fr_CA".
        return posixLocaleName(found->second);
    }
    return std::nullopt;
}

// A canonical identifier as ICU names a locale: underscores between the
// subtags, the "@" keywords kept as they are.
icu::Locale icuLocale(std::string canonical) {
    const auto keywords = canonical.find('@');
    // Without an "@", `keywords` is npos, the largest size, and the whole text is converted.
    for (std::size_t i = 0; i < canonical.size() && i < keywords; ++i)
        if (canonical[i] == '-') canonical[i] = '_';
    return icu::Locale(canonical.c_str());
}

std::string icuDisplayText(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string identifier(std::string_view text) {
    const std::size_t at = text.find('@');
    const std::string_view keywords = at == std::string_view::npos ? std::string_view{} : text.substr(at);
    std::string rest(text.substr(0, at));
    std::replace(rest.begin(), rest.end(), '_', '-');

    std::vector<std::string> parts;
    std::size_t begin = 0;
    // Adds at least one part, even for empty text, so `parts.front()` below exists. Empty parts
    // between doubled hyphens are kept.
    while (true) {
        const std::size_t hyphen = rest.find('-', begin);
        parts.push_back(rest.substr(begin, hyphen == std::string::npos ? std::string::npos : hyphen - begin));
        if (hyphen == std::string::npos) break;
        begin = hyphen + 1;
    }

    std::string result = Unicode::lowercased(parts.front());
    bool afterSingleton = false;
    for (std::size_t index = 1; index < parts.size(); ++index) {
        std::string part = parts[index];
        // Once a one-character subtag has been seen, the region and script rules no longer apply:
        // "en-x-US" gives "en-x-us", while "en-us" gives "en-US".
        if (afterSingleton) {
            part = Unicode::lowercased(part);
        } else if (std::all_of(part.begin(), part.end(), isASCIILetter)) {
            if (part.size() == 2) {
                part = asciiUpper(part);
            } else if (part.size() == 4) {
                part = asciiLower(part);
                // The part was lower-cased just above and holds only ASCII letters, so this
                // subtraction gives the capital: "hANT" becomes "hant", then "Hant".
                part[0] = static_cast<char>(part[0] - 'a' + 'A');
            } else {
                part = asciiLower(part);
                afterSingleton = part.size() == 1;
            }
        } else {
            // Reached by subtags with something other than ASCII letters. A single digit starts
            // the lower-case run too, but "419" in "es-419" has three characters and does not.
            afterSingleton = codePointCount(part) == 1;
            part = Unicode::lowercased(part);
        }
        result += '-';
        result += part;
    }
    result += keywords;
    return result;
}

std::string languageCode(std::string_view identifier) {
    std::string code;
    // Goes by whole characters, judged by their first scalar, so a letter keeps its combining
    // marks. "es-419" stops at the hyphen and gives "es".
    for (const auto& character : Graphemes::split(identifier)) {
        const auto scalar = Unicode::firstScalar(character);
        if (!scalar || !Unicode::isLetter(*scalar)) break;
        code += character;
    }
    return Unicode::lowercased(code);
}

std::string name(std::string_view identifier, std::string_view locale) {
    // The qualified name is needed because the parameter `identifier` hides the function.
    const icu::Locale named = icuLocale(DictationLanguage::identifier(identifier));
    const std::string code = named.isBogus() ? std::string() : std::string(named.getLanguage());
    if (code.empty()) return std::string(identifier);

    const icu::Locale display = icuLocale(DictationLanguage::identifier(locale));
    icu::UnicodeString language;
    // The language is looked up alone first, since the full name of an unknown one could also
    // carry its region and would then no longer equal the bare code tested below.
    named.getDisplayLanguage(display, language);
    // Without a name of its own ICU echoes the code.
    if (language.isEmpty() || icuDisplayText(language) == code) return std::string(identifier);

    icu::UnicodeString whole;
    named.getDisplayName(display, whole);
    return icuDisplayText(whole);
}

bool sameLanguage(std::string_view a, std::string_view b) {
    return sameLanguage(tagOf(identifier(a)), tagOf(identifier(b)));
}

std::string preferred(const std::vector<std::string>& supported, const std::vector<std::string>& preferredLanguages,
                      const std::optional<std::string>& region) {
    // Sorting and removing duplicates makes the answer independent of the order and spelling of
    // `supported`; "first" below means first in byte order of the canonical forms.
    std::vector<std::string> canonical;
    for (const auto& entry : supported) canonical.push_back(identifier(entry));
    std::sort(canonical.begin(), canonical.end());
    canonical.erase(std::unique(canonical.begin(), canonical.end()), canonical.end());
    std::vector<Tag> tags;
    for (const auto& entry : canonical) tags.push_back(tagOf(entry));

    for (const auto& language : preferredLanguages) {
        const Tag wanted = tagOf(identifier(language));
        if (wanted.language.empty()) continue;
        std::vector<std::size_t> matches;
        for (std::size_t index = 0; index < tags.size(); ++index)
            if (sameLanguage(wanted, tags[index])) matches.push_back(index);
        // Nothing supported in this language, so the next preferred one is tried; regions are
        // compared only within a language that has matches.
        if (matches.empty()) continue;

        // Regions to look for, best first. The language's own region replaces `region` rather than
        // joining it. With en-AU, en-GB and en-US supported, preferred "en" and region "ca" give
        // CA, then US: no entry has CA, so "en-US" is chosen.
        std::vector<std::string> regions;
        if (wanted.region) {
            regions.push_back(*wanted.region);
        } else if (region) {
            regions.push_back(asciiUpper(*region));
        }
        if (wanted.likelyRegion) regions.push_back(*wanted.likelyRegion);
        for (const auto& wantedRegion : regions)
            for (std::size_t index : matches)
                if (tags[index].region == wantedRegion) return canonical[index];
        // No wanted region is supported. An entry without a region sorts before its longer forms,
        // so "fr" wins over "fr-BE" here.
        return canonical[matches.front()];
    }
    // Returned whether or not `supported` contains it, so callers can get a language outside their
    // list.
    return std::string(standard);
}

std::vector<std::string> preferredLanguages(const Environment& environment) {
    std::vector<std::string> languages;
    if (const auto found = environment.find("LANGUAGE"); found != environment.end()) {
        std::size_t begin = 0;
        const std::string& list = found->second;
        // The `<=` lets the last piece through. For "fr_CA:en" (8 bytes) the pieces begin at 0 and
        // 6, and the next start, 9, ends the loop.
        while (begin <= list.size()) {
            const std::size_t colon = std::min(list.find(':', begin), list.size());
            if (auto name = posixLocaleName(list.substr(begin, colon - begin))) languages.push_back(*name);
            begin = colon + 1;
        }
    }
    // Also reached when LANGUAGE is set but names no language, for example when it is empty or
    // just "C".
    if (languages.empty())
        if (auto name = currentLocaleName(environment)) languages.push_back(*name);
    return languages;
}

std::optional<std::string> currentRegion(const Environment& environment) {
    const auto name = currentLocaleName(environment);
    if (!name) return std::nullopt;
    const std::size_t underscore = name->find('_');
    // A name without a territory, such as "fr" or "fr_", has no region.
    if (underscore == std::string::npos || underscore + 1 == name->size()) return std::nullopt;
    return asciiUpper(name->substr(underscore + 1));
}

std::string preferredForSystem(const std::vector<std::string>& supported, const Environment& environment) {
    // Languages and region can come from different variables: LANGUAGE=en with LANG=fr_CA gives
    // "en" and "CA", which favours "en-CA".
    return preferred(supported, preferredLanguages(environment), currentRegion(environment));
}

std::optional<std::string> resolved(const std::optional<std::string>& saved,
                                    const std::optional<RecognizerLocales>& recognizers,
                                    const std::vector<std::string>& preferredLanguages,
                                    const std::optional<std::string>& region) {
    // The saved choice wins without being compared with the recognizers' lists or made canonical.
    if (saved && !saved->empty()) return saved;
    if (recognizers) return recognizers->preferredDictation(preferredLanguages, region);
    return std::nullopt;
}

std::optional<std::string> resolvedForSystem(const std::optional<std::string>& saved,
                                             const std::optional<RecognizerLocales>& recognizers,
                                             const Environment& environment) {
    return resolved(saved, recognizers, preferredLanguages(environment), currentRegion(environment));
}

std::optional<std::vector<std::string>> meetingLocales(const std::optional<std::vector<std::string>>& saved,
                                                       const std::optional<std::string>& dictation) {
    if (saved) {
        std::vector<std::string> entries;
        for (const auto& entry : *saved)
            if (!entry.empty()) entries.push_back(entry);
        // A saved list holding nothing but empty strings counts as no list and falls through to
        // the dictation language.
        if (!entries.empty()) return entries;
    }
    if (dictation) return std::vector<std::string>{*dictation};
    return std::nullopt;
}

namespace {

// English first, French second, every other language after them.
int languageRank(const std::string& canonical) {
    // Goes by the language code alone, so "en-CA" and "en-GB" share a rank; `groups` relies on
    // this to keep them together.
    const std::string code = languageCode(canonical);
    if (code == "en") return 0;
    if (code == "fr") return 1;
    return 2;
}

}  // namespace

std::vector<std::string> ordered(const std::vector<std::string>& identifiers, std::string_view locale) {
    struct Entry {
        int rank;
        std::string name;
        std::string identifier;
    };
    std::vector<Entry> entries;
    for (const auto& given : identifiers) {
        std::string canonical = identifier(given);
        // Compared in canonical form, so "fr_ca" and "fr-CA" give one entry.
        const bool seen = std::any_of(entries.begin(), entries.end(),
                                      [&](const Entry& entry) { return entry.identifier == canonical; });
        if (seen) continue;
        // The move must stay last: a braced list is evaluated left to right, and both the rank and
        // the name still read `canonical`.
        entries.push_back({languageRank(canonical), name(canonical, locale), std::move(canonical)});
    }
    // std::string compares bytes, and UTF-8 bytes sort as their code points.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Identifiers are unique by now, so the last key settles every tie and the result does not
        // depend on the input order.
        return std::tie(a.rank, a.name, a.identifier) < std::tie(b.rank, b.name, b.identifier);
    });
    std::vector<std::string> result;
    for (auto& entry : entries) result.push_back(std::move(entry.identifier));
    return result;
}

std::vector<std::vector<std::string>> groups(const std::vector<std::string>& identifiers, std::string_view locale) {
    std::vector<std::vector<std::string>> result;
    // No rank is -1, so the first entry opens a group and `result.back()` exists when it is used.
    int currentRank = -1;
    for (auto& entry : ordered(identifiers, locale)) {
        const int rank = languageRank(entry);
        // The entries arrive sorted by rank, so a change of rank means a new group: "en-CA",
        // "en-US", "de" have ranks 0, 0, 2 and give two groups.
        if (rank != currentRank) result.emplace_back();
        currentRank = rank;
        result.back().push_back(std::move(entry));
    }
    return result;
}

namespace {

// The entries trimmed, made canonical, the empty ones dropped.
std::vector<std::string> cleanedEntries(const std::vector<std::string>& languages) {
    std::vector<std::string> result;
    for (const auto& entry : languages) {
        // Trimmed first because `identifier` does not trim and would keep the spaces inside its
        // subtags.
        const auto edges = WhitespaceEdges::of(entry);
        if (edges.core.empty()) continue;
        result.push_back(identifier(edges.core));
    }
    return result;
}

// The plain comparison is needed as well: an identifier without a recognisable language does not
// match itself through `sameLanguage`, and its repeats would be kept.
bool sameMeetingLanguage(const std::string& a, const std::string& b) { return a == b || DictationLanguage::sameLanguage(std::string_view(a), std::string_view(b)); }

}  // namespace

std::vector<std::string> list(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const auto edges = WhitespaceEdges::of(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!edges.core.empty()) entries.push_back(edges.core);
        // Checked after the piece is stored, so the text behind the last comma is not lost. A
        // trailing comma leaves an empty piece, which is dropped.
        if (comma == std::string_view::npos) return entries;
        start = comma + 1;
    }
}

std::vector<std::string> meetingLanguages(const std::vector<std::string>& languages) {
    std::vector<std::string> kept;
    for (const auto& entry : cleanedEntries(languages)) {
        const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const std::string& earlier) {
            return sameMeetingLanguage(earlier, entry);
        });
        if (repeated) continue;
        kept.push_back(entry);
        // Counts kept entries, not those read: "en-CA", "en-US", "fr", "de" gives "en-CA", "fr",
        // "de", as "en-US" repeats the first language and takes no place.
        if (kept.size() == maximumMeetingLanguages) break;
    }
    return kept;
}

std::optional<std::string> meetingLanguagesProblem(const std::vector<std::string>& languages) {
    const auto entries = cleanedEntries(languages);
    if (entries.empty()) return std::string("Name at least one language, like fr-CA.");
    // Repeats count here, unlike in `meetingLanguages`: four entries are reported as too many even
    // when two of them are the same language.
    if (entries.size() > maximumMeetingLanguages) {
        return "A meeting can have at most " + std::to_string(maximumMeetingLanguages) + " languages.";
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Looks back at earlier entries only, so each pair is tested once and the message names
        // the two in the order given.
        for (std::size_t j = 0; j < i; ++j) {
            // Tested before the language, so "fr_ca" and "FR-CA", both "fr-CA" by now, are
            // reported as listed twice rather than as two names for one language.
            if (entries[i] == entries[j]) return entries[i] + " is listed twice.";
            if (DictationLanguage::sameLanguage(std::string_view(entries[j]), std::string_view(entries[i]))) {
                return entries[j] + " and " + entries[i] + " are the same language; list one of them.";
            }
        }
    }
    return std::nullopt;
}

}  // namespace auren::DictationLanguage
