/*
 * Decides among voices passed in by the caller and keeps no state between calls. `best` filters by
 * language code and keeps one running winner, weighing quality, then a region score, then
 * `rankedBefore`. `match` instead tries ever looser readings of a typed query, gathers candidates
 * from the first reading that finds some, and settles ties by language and the same
 * `rankedBefore`. Names are compared through `normalized` on both sides, so typed and stored
 * spellings meet in one form, while `splitSuffix` takes apart the parenthesised labels that
 * `displayNames` can produce.
 */
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

#include <cstddef>
#include <set>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/Voices/VoiceLocale.hpp"

namespace auren::VoiceSelection {

// A const at namespace scope is private to its file unless first declared extern, so the included
// header's declaration is what lets other files link to this.
const std::string_view premiumVoicesHint =
    "Install more system voices with the system's packages: espeak-ng-data for espeak-ng's voices and flite for "
    "flite's.";

namespace {

// Whether a comes before b: better quality, the system's default, not a
// "super-compact" voice, then name and id in plain order.
bool rankedBefore(const VoiceDescriptor& a, const VoiceDescriptor& b, const std::optional<std::string>& systemDefault) {
    // `best` arrives here with equal qualities, but `match` has not compared them and relies on
    // this step.
    const int rankA = qualityRank(a.quality);
    const int rankB = qualityRank(b.quality);
    if (rankA != rankB) return rankA > rankB;
    // The default decides only when exactly one of the two is it; `match` passes none, so this
    // step is skipped there.
    if (systemDefault) {
        const bool defaultA = a.id == *systemDefault;
        const bool defaultB = b.id == *systemDefault;
        if (defaultA != defaultB) return defaultA;
    }
    const bool compactA = a.id.find("super-compact") != std::string::npos;
    const bool compactB = b.id.find("super-compact") != std::string::npos;
    if (compactA != compactB) return compactB;
    // Asking both ways tells "before" from "equal", and only equal names go on to the id. Two
    // voices alike in everything give false, so the one already chosen stays.
    if (VoiceLocale::plainLess(a.name, b.name)) return true;
    if (VoiceLocale::plainLess(b.name, a.name)) return false;
    return VoiceLocale::plainLess(a.id, b.id);
}

// The byte offset of the "(" that the final ")" of `text` closes.
std::optional<std::size_t> openingParenthesis(std::string_view text) {
    // Walks backwards over whole characters, counting closed parentheses. In "Eddy (French
    // (Canada))" the depth climbs to 2, the inner "(" lowers it to 1, and the outer "(" at offset
    // 5 is returned. The text must end with ")", as `splitSuffix` checks first, or an opening
    // parenthesis met earlier would drive the depth below zero.
    int depth = 0;
    for (std::size_t end = text.size(); end > 0;) {
        const Scalars::Scalar scalar = Scalars::before(text, end);
        end -= scalar.length;
        if (scalar.value == U')') {
            ++depth;
        } else if (scalar.value == U'(') {
            if (depth == 1) return end;
            --depth;
        }
    }
    return std::nullopt;
}

// A lower score is a closer region: 0 for the exact tag, 1 upwards by place in the preferred list,
// 1000 for the current region, 2000 for the rest. `tag`, `want` and `preferred` must already be in
// `tagForm`, since they are compared as plain strings.
int selectionRegionScore(const std::string& tag, const std::string& want, const std::vector<std::string>& preferred,
                         const std::optional<std::string>& currentRegion, std::string_view voiceLanguage) {
    // A bare "en" asks for no region, so it gives no voice the 0 and leaves the choice to the
    // preferred languages and current region.
    if (want.find('-') != std::string::npos && tag == want) return 0;
    for (std::size_t index = 0; index < preferred.size(); ++index) {
        if (preferred[index] == tag) return 1 + static_cast<int>(index);
    }
    if (currentRegion) {
        if (const auto region = VoiceLocale::regionCode(voiceLanguage)) {
            return Unicode::uppercased(*region) == Unicode::uppercased(*currentRegion) ? 1000 : 2000;
        }
    }
    return 2000;
}

}  // namespace

std::string normalized(std::string_view text) {
    const std::string folded = Unicode::widthFolded(Unicode::folded(text));
    std::string result;
    std::size_t pieceStart = 0;
    bool inPiece = false;
    // The loop runs one step past the last byte, where the scalar has length 0, so that a piece
    // reaching the end of the text is still appended. A space is written only before a second or
    // later piece: "  Ava   Premium " becomes "ava premium".
    for (std::size_t i = 0; i <= folded.size();) {
        const Scalars::Scalar scalar = Scalars::at(folded, i);
        const bool atEnd = scalar.length == 0;
        if (atEnd || Unicode::isWhitespaceOrNewline(scalar.value)) {
            if (inPiece) {
                if (!result.empty()) result += ' ';
                result.append(folded, pieceStart, i - pieceStart);
                inPiece = false;
            }
            if (atEnd) break;
        } else if (!inPiece) {
            inPiece = true;
            pieceStart = i;
        }
        i += scalar.length;
    }
    return result;
}

std::optional<std::string> languageCode(std::string_view tag) { return VoiceLocale::languageCode(tag); }

// The comparison is exact, so "Premium" with a capital ranks 0.
int qualityRank(std::string_view quality) {
    if (quality == "premium") return 3;
    if (quality == "enhanced") return 2;
    if (quality == "default") return 1;
    return 0;
}

std::optional<VoiceDescriptor> best(std::string_view language, const std::vector<VoiceDescriptor>& voices,
                                    const std::vector<std::string>& preferredLanguages,
                                    const std::optional<std::string>& currentRegion,
                                    const std::optional<std::string>& systemDefault) {
    const auto code = languageCode(language);
    if (!code) return std::nullopt;
    const std::string want = VoiceLocale::tagForm(language);
    std::vector<std::string> preferred;
    preferred.reserve(preferredLanguages.size());
    for (const std::string& entry : preferredLanguages) preferred.push_back(VoiceLocale::tagForm(entry));

    const VoiceDescriptor* chosen = nullptr;
    int chosenScore = 0;
    for (const VoiceDescriptor& voice : voices) {
        // A voice whose tag has no language code is dropped too, because an empty optional differs
        // from `code`, which is known to hold a value here.
        if (voice.novelty || voice.personal || languageCode(voice.language) != code) continue;
        const int score =
            selectionRegionScore(VoiceLocale::tagForm(voice.language), want, preferred, currentRegion, voice.language);
        if (chosen == nullptr) {
            chosen = &voice;
            chosenScore = score;
            continue;
        }
        const int rank = qualityRank(voice.quality);
        const int chosenRank = qualityRank(chosen->quality);
        // Quality outweighs region: for "en-US", an enhanced en-GB voice beats a default en-US
        // one. Region only decides between equal qualities, and `rankedBefore` only between equal
        // scores.
        const bool better = rank != chosenRank ? rank > chosenRank
                            : score != chosenScore ? score < chosenScore
                                                   : rankedBefore(voice, *chosen, systemDefault);
        if (better) {
            chosen = &voice;
            chosenScore = score;
        }
    }
    if (chosen == nullptr) return std::nullopt;
    return *chosen;
}

std::map<std::string, std::string> displayNames(const std::vector<VoiceDescriptor>& voices) {
    std::map<std::string, std::set<std::string>> languagesByName;
    // Tags are gathered as written, so "en-US" and "en_US" under one name count as two languages
    // and cause labels to be added.
    for (const VoiceDescriptor& voice : voices) languagesByName[voice.name].insert(voice.language);
    std::map<std::string, std::string> names;
    for (const VoiceDescriptor& voice : voices) {
        std::string shown = voice.name;
        if (languagesByName[voice.name].size() > 1) {
            std::string underscored = voice.language;
            for (char& c : underscored)
                if (c == '-') c = '_';
            // When the locale data cannot name the language, the voice's own tag stands in the
            // parentheses.
            shown += " (" + VoiceLocale::localeName(underscored).value_or(voice.language) + ")";
        }
        // Voices sharing an id share one entry, and the last in the list sets it.
        names[voice.id] = shown;
    }
    return names;
}

std::optional<std::pair<std::string, std::string>> splitSuffix(std::string_view text) {
    if (text.empty() || text.back() != ')') return std::nullopt;
    const auto opening = openingParenthesis(text);
    if (!opening) return std::nullopt;
    std::string base = Unicode::trimmedSpacesAndTabs(text.substr(0, *opening));
    // The length leaves out the final ")": "Eddy (UK)" has 9 bytes and its "(" at 5, so 2 bytes
    // are taken from offset 6. Only the base is trimmed, not the inner part.
    std::string inner(text.substr(*opening + 1, text.size() - 1 - (*opening + 1)));
    if (base.empty() || inner.empty()) return std::nullopt;
    return std::make_pair(std::move(base), std::move(inner));
}

std::string baseName(const VoiceDescriptor& voice) {
    // At most one suffix is removed, and only in this exact spelling and case.
    for (const std::string_view suffix : {std::string_view(" (Premium)"), std::string_view(" (Enhanced)")}) {
        if (voice.name.size() >= suffix.size() && std::string_view(voice.name).ends_with(suffix)) {
            return voice.name.substr(0, voice.name.size() - suffix.size());
        }
    }
    return voice.name;
}

bool languageMatches(std::string_view text, std::string_view voiceLanguage) {
    // Tags are tried first, so "fr_CA" matches "fr-CA" without any names being looked up.
    if (VoiceLocale::tagForm(text) == VoiceLocale::tagForm(voiceLanguage)) return true;
    const auto code = languageCode(voiceLanguage);
    if (!code) return false;
    std::string languageWords(text);
    std::optional<std::string> regionWords;
    if (auto split = splitSuffix(text)) {
        languageWords = split->first;
        regionWords = split->second;
    }
    if (normalized(VoiceLocale::languageName(*code).value_or("")) != normalized(languageWords)) return false;
    // A language without a region accepts every region, so "French" matches both fr-FR and fr-CA.
    if (!regionWords) return true;
    const auto region = VoiceLocale::regionCode(voiceLanguage);
    if (!region) return false;
    const std::string words = normalized(*regionWords);
    if (normalized(*region) == words) return true;
    // "UK" and "USA" are everyday forms that differ from the region codes GB and US, so they are
    // matched by hand. `words` is folded to lower case while the region code is upper case.
    if ((words == "uk" && *region == "GB") || (words == "usa" && *region == "US")) return true;
    return normalized(VoiceLocale::regionName(*region).value_or("")) == words;
}

std::optional<VoiceDescriptor> match(std::string_view query, const std::vector<VoiceDescriptor>& voices,
                                     const std::optional<std::string>& language) {
    const std::string trimmed = Unicode::trimmedWhitespace(query);
    if (trimmed.empty()) return std::nullopt;
    // Two separate passes let an exact id anywhere in the list win over an earlier voice whose id
    // differs only in case.
    for (const VoiceDescriptor& voice : voices) {
        if (voice.id == trimmed) return voice;
    }
    const std::string foldedQuery = Unicode::caseFolded(trimmed);
    for (const VoiceDescriptor& voice : voices) {
        if (Unicode::caseFolded(voice.id) == foldedQuery) return voice;
    }

    const std::string key = normalized(trimmed);
    const auto names = displayNames(voices);
    std::vector<const VoiceDescriptor*> candidates;
    for (const VoiceDescriptor& voice : voices) {
        const auto shown = names.find(voice.id);
        // A shared plain name such as "Eddy" collects its voices in every language, while a
        // labelled one such as "Eddy (French (France))" singles out those shown that way.
        if (normalized(voice.name) == key || (shown != names.end() && normalized(shown->second) == key)) {
            candidates.push_back(&voice);
        }
    }
    if (candidates.empty()) {
        if (const auto split = splitSuffix(trimmed)) {
            const std::string nb = normalized(split->first);
            const std::string ni = normalized(split->second);
            // `ni` is folded, so "Ava (PREMIUM)" still equals the stored quality "premium". Any
            // other word in the parentheses is read as a language.
            const bool qualityWord = ni == "premium" || ni == "enhanced" || ni == "default";
            for (const VoiceDescriptor& voice : voices) {
                if (normalized(baseName(voice)) != nb) continue;
                if (qualityWord ? voice.quality == ni : languageMatches(split->second, voice.language)) {
                    candidates.push_back(&voice);
                }
            }
        }
    }
    // The last resort lets "ava" find "Ava (Premium)", but only when no voice is named plain
    // "Ava", since that one would already be a candidate.
    if (candidates.empty()) {
        for (const VoiceDescriptor& voice : voices) {
            if (normalized(baseName(voice)) == key) candidates.push_back(&voice);
        }
    }
    if (candidates.empty()) return std::nullopt;

    // The language is a preference and not a filter: if no candidate speaks it, or it has no code,
    // rank alone decides.
    const std::optional<std::string> wanted = language ? languageCode(*language) : std::nullopt;
    const VoiceDescriptor* chosen = candidates.front();
    for (std::size_t index = 1; index < candidates.size(); ++index) {
        const VoiceDescriptor* candidate = candidates[index];
        if (wanted) {
            const bool candidateSpeaks = languageCode(candidate->language) == wanted;
            const bool chosenSpeaks = languageCode(chosen->language) == wanted;
            // Speaking the wanted language outweighs quality, so the ranking below is skipped
            // whenever only one of the two speaks it.
            if (candidateSpeaks != chosenSpeaks) {
                if (candidateSpeaks) chosen = candidate;
                continue;
            }
        }
        if (rankedBefore(*candidate, *chosen, std::nullopt)) chosen = candidate;
    }
    return *chosen;
}

}  // namespace auren::VoiceSelection
