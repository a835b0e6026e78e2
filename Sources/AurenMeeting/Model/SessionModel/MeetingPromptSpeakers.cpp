/*
 * Turns a labelled transcript into the lines and people a summary prompt shows. promptSpeakers
 * first maps each speaker label to a shown name, then puts the transcript's blocks through that
 * map, and lastly adds the list from people; both lists pass through shortName. The output feeds
 * the summary key's digest, so a change to order, spacing or shortening here makes stored
 * summaries stop matching.
 */
#include "AurenMeeting/Model/SessionModel/MeetingPromptSpeakers.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "AurenCore/Speakers/LabelProvenance.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"

namespace auren::MeetingSummarySource {

std::vector<std::string> people(const SpeakerProjection& projection) {
    std::vector<const ProjectedSpeaker*> named;
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        if (speaker.turnCount <= 0) continue;
        if (!speaker.explicitName && !speaker.effectiveProfileID) continue;
        named.push_back(&speaker);
    }
    // A NaN compares false with everything, which would break the ordering std::stable_sort
    // requires.
    const auto talk = [](const ProjectedSpeaker* speaker) {
        return std::isnan(speaker->talkSeconds) ? 0.0 : speaker->talkSeconds;
    };
    std::stable_sort(named.begin(), named.end(),
                     [&](const ProjectedSpeaker* a, const ProjectedSpeaker* b) { return talk(a) > talk(b); });
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const ProjectedSpeaker* speaker : named) {
        // Runs after the sort, so a name shared by several speakers takes the place of the one who
        // talked longest; their times are not added up.
        if (seen.insert(speaker->name).second) names.push_back(speaker->name);
    }
    return names;
}

std::string shortName(std::string_view name) {
    std::string joined;
    for (const std::string& word : Graphemes::splitAtWhitespace(name)) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    // Both limits are needed, since one character as the reader sees it may take many bytes.
    if (Graphemes::count(joined) <= maximumNameCharacters && joined.size() <= maximumNameBytes) return joined;
    constexpr std::string_view ellipsis = "\xE2\x80\xA6";
    std::string kept;
    std::size_t characters = 0;
    for (const std::string& character : Graphemes::split(joined)) {
        if (characters == maximumNameCharacters - 1) break;
        // Whole characters are kept or dropped, so the cut never splits a UTF-8 sequence. With
        // characters of 10 bytes, 15 fit (150 + 3 = 153) and a 16th would make 163.
        if (ellipsis.size() + kept.size() + character.size() > maximumNameBytes) break;
        kept += character;
        ++characters;
    }
    return kept + std::string(ellipsis);
}

MeetingPromptSpeakers promptSpeakers(const ExportDocument& document, const std::string& selfName) {
    // Null when there is no projection or it labels another transcript; its names would then
    // belong to other blocks.
    const SpeakerProjection* projection =
        document.projection && document.projection->transcriptID == document.transcript.id ? &*document.projection
                                                                                            : nullptr;
    std::map<std::string, std::string> shown;
    if (projection == nullptr) {
        shown["Microphone"] = document.metadata.source == AudioSource::microphoneAndSystem ? selfName : "Someone";
        shown["System audio"] = "Others";
    }
    // emplace keeps an entry that exists. Placed before the loop, this one holds against a
    // projected speaker with the same label, and among speakers sharing a label the first wins.
    shown.emplace("Unknown speaker", "Someone");
    if (projection != nullptr) {
        for (const ProjectedSpeaker& speaker : projection->speakers) {
            const bool channelNamed = !speaker.explicitName && !speaker.effectiveProfileID &&
                                      speaker.provenance == LabelProvenance::channelAssumption();
            // A whole track labelled as one speaker for want of speaker
            // models ("system:track", "mic:track") is not the user: the far
            // side or the room, as without labels.
            std::string channelName = selfName;
            if (speaker.id == "system:track") channelName = "Others";
            if (speaker.id.ends_with(":track") && speaker.id != "system:track") channelName = "Someone";
            shown.emplace(speaker.label, channelNamed ? channelName : speaker.name);
        }
    }

    MeetingPromptSpeakers result;
    for (ExportBlock& block : TranscriptExporter::blocks(document)) {
        // Looked up by the full label, with shortening afterwards; a label the map lacks is shown
        // as it is.
        const auto found = shown.find(block.speakerLabel);
        const std::string& speaker = found == shown.end() ? block.speakerLabel : found->second;
        result.lines.push_back({shortName(speaker), std::move(block.text)});
    }
    if (projection != nullptr) {
        for (const std::string& person : people(*projection)) result.people.push_back(shortName(person));
    }
    return result;
}

}  // namespace auren::MeetingSummarySource
