/*
 * Turns an export document into the summariser's input. The speakers' step supplies lines and
 * people together, and the language is found separately by counting characters per segment
 * language.
 */
#include "AurenMeeting/Finishing/Summary/MeetingSummarySource.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"

namespace auren::MeetingSummarySource {

MeetingSummaryInput input(const ExportDocument& document, const std::string& selfName) {
    MeetingPromptSpeakers speakers = promptSpeakers(document, selfName);
    return MeetingSummaryInput{.lines = std::move(speakers.lines),
                               .language = mainLanguage(document.transcript),
                               .durationSeconds = document.metadata.durationSeconds,
                               .people = std::move(speakers.people)};
}

std::string mainLanguage(const Transcript& transcript) {
    // With fewer than two listed languages there is nothing to choose between, so the segments are
    // not counted.
    if (!transcript.languages || transcript.languages->size() < 2) return transcript.locale;
    std::map<std::string, std::size_t> counts;
    for (const TranscriptSegment& segment : transcript.segments) {
        const std::string& language = segment.language ? *segment.language : transcript.locale;
        std::size_t& count = counts[language];
        Graphemes::forEach(segment.text, [&](std::size_t start, std::size_t end) {
            // Counts whole graphemes, so a letter with combining marks adds one; returning true
            // carries on to the next grapheme.
            if (!Characters::isWhitespace(std::string_view(segment.text).substr(start, end - start))) ++count;
            return true;
        });
    }
    // The locale goes first and is not added twice. Languages that occur only in segments are
    // counted but cannot win.
    std::vector<std::string> candidates{transcript.locale};
    for (const std::string& language : *transcript.languages) {
        if (language != transcript.locale) candidates.push_back(language);
    }
    const auto countOf = [&](const std::string& language) {
        const auto found = counts.find(language);
        return found == counts.end() ? std::size_t{0} : found->second;
    };
    std::string best = candidates.front();
    std::size_t bestCount = countOf(best);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        // Strictly greater, so ties stay with the earlier candidate: locale "en" with 40 against
        // "de" with 40 gives "en", and "de" needs 41.
        if (countOf(candidates[i]) > bestCount) {
            best = candidates[i];
            bestCount = countOf(best);
        }
    }
    return best;
}

}  // namespace auren::MeetingSummarySource
