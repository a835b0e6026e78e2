/*
 * Turns language identifiers into sentence text and canonical forms, and answers two questions
 * about session data: whether segments hold words, and which tracks the chunks name. The functions
 * keep no state and need no order of calls.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"

#include <set>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Language/LanguageDisplayName.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::LanguageStage {

std::string name(const std::string& language) { return languageDisplayName(language); }

std::string names(const std::vector<std::string>& languages) {
    std::string text;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (i > 0) {
            const bool last = i + 1 == languages.size();
            // Two items are tested first because their joint takes no comma. With three, i = 1
            // gives ", " and i = 2, the last, gives ", and ".
            text += languages.size() == 2 ? " and " : last ? ", and " : ", ";
        }
        text += name(languages[i]);
    }
    return text;
}

std::optional<std::vector<std::string>> canonical(const std::optional<std::vector<std::string>>& languages) {
    if (!languages) return std::nullopt;
    std::vector<std::string> result;
    result.reserve(languages->size());
    for (const auto& language : *languages) result.push_back(DictationLanguage::identifier(language));
    return result;
}

bool hasWords(const std::vector<TranscriptSegment>& segments) {
    for (const auto& segment : segments)
        if (!segment.words.empty() || !Unicode::isBlank(segment.text)) return true;
    return false;
}

std::vector<std::string> sessionTracks(const SessionManifest& manifest) {
    std::set<std::string> tracks;
    for (const auto& chunk : manifest.chunks) tracks.insert(chunk.track);
    // The set has already dropped repeats and sorted the tracks, so chunk order does not affect
    // the result.
    return {tracks.begin(), tracks.end()};
}

}  // namespace auren::LanguageStage
