/*
 * Rebuilds the live transcript from journal events in a single pass. Events that report
 * recognition falling behind lower a per-track start time, while finalized phrases are checked,
 * stripped of repeats and appended to their track. Two sets carry state through the pass: one of
 * phrase identities, one of segment ids already given out. Unusable events are skipped without an
 * error, so a damaged entry costs only itself.
 */
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/JournalTranscript.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "AurenCore/Base/HashCombine.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildNumbers.hpp"

namespace auren {

namespace {

using JournalDetails = std::map<std::string, std::string>;

// The detail under `key` when present and not empty; null otherwise.
const std::string* journalNonEmptyDetail(const JournalDetails& details, const std::string& key) {
    const auto found = details.find(key);
    if (found == details.end() || found->second.empty()) return nullptr;
    return &found->second;
}

// The detail under `key` read whole as a finite number (an optional leading
// "+"); nothing when absent, not a number, or infinite.
std::optional<double> journalFiniteNumber(const JournalDetails& details, const std::string& key) {
    const auto found = details.find(key);
    if (found == details.end()) return std::nullopt;
    return RebuildNumbers::finite(found->second);
}

// A phrase's identity: equal numbers compare equal, so 0 and -0 are one key
// (and hash alike). Its texts are those of the events' details, which
// outlive the keys.
using JournalPhraseKey = std::tuple<std::string_view, double, double, std::string_view>;

// Hashes the same four parts that tuple equality compares. Both must cover the same parts, or
// equal phrases could land in different buckets and the repeat would be kept.
struct JournalPhraseKeyHash {
    std::size_t operator()(const JournalPhraseKey& key) const noexcept {
        std::size_t hash = std::hash<std::string_view>()(std::get<0>(key));
        hash = hashCombine(hash, std::hash<double>()(std::get<1>(key)));
        hash = hashCombine(hash, std::hash<double>()(std::get<2>(key)));
        return hashCombine(hash, std::hash<std::string_view>()(std::get<3>(key)));
    }
};

}  // namespace

JournalTranscript::JournalTranscript(const std::vector<ArchiveEvent>& events) {
    std::unordered_set<JournalPhraseKey, JournalPhraseKeyHash> keys;
    // There can be no more phrases than events, so neither set has to rehash during the pass.
    keys.reserve(events.size());
    std::unordered_set<std::string> ids;
    ids.reserve(events.size());
    for (const auto& event : events) {
        const auto& details = event.details;
        if (event.kind == MeetingEventKind::transcriptionBehind) {
            const auto track = journalNonEmptyDetail(details, "track");
            const auto from = journalFiniteNumber(details, "from");
            if (!track || !from) continue;
            // `emplace` leaves an existing entry alone, so the first report sets the time and
            // later ones can only lower it: reports from 42.0 and then 30.5 leave 30.5.
            const auto [place, added] = behindFrom.emplace(*track, *from);
            if (!added) place->second = std::min(place->second, *from);
            continue;
        }
        if (event.kind != MeetingEventKind::transcriptFinalized) continue;
        const auto track = journalNonEmptyDetail(details, "track");
        const auto start = journalFiniteNumber(details, "start");
        const auto end = journalFiniteNumber(details, "end");
        // A phrase whose start equals its end is kept; only a start after the end is refused.
        if (!track || !start || !end || *start > *end) continue;
        const auto text = details.find("text");
        // The view must point into the event's details and not into the segment built below,
        // because the key set keeps it after that segment has been moved away.
        const std::string_view phraseText = text != details.end() ? std::string_view(text->second) : std::string_view();
        // Words and "segmentID" are not part of the identity. The same track, times and text under
        // a new segment id is still a repeat, and the first one wins.
        if (!keys.emplace(*track, *start, *end, phraseText).second) continue;
        TranscriptSegment segment;
        segment.text = phraseText;
        // Unreadable words cost only the word timings; the phrase keeps its text and times.
        if (const auto words = details.find("words"); words != details.end()) {
            segment.words = AurenJSON::decodeIfValid<std::vector<TimedWord>>(words->second).value_or(
                std::vector<TimedWord>{});
        }
        const std::string* id = journalNonEmptyDetail(details, "segmentID");
        // The first phrase to carry an id keeps it. Later phrases with the same id, on any track,
        // get new ones until one is free.
        segment.id = id != nullptr ? *id : newUUIDString();
        while (ids.contains(segment.id)) segment.id = newUUIDString();
        ids.insert(segment.id);
        segment.start = *start;
        segment.end = *end;
        segment.track = *track;
        // The id is recorded in the set before this move, which leaves `segment` unusable.
        segments[*track].push_back(std::move(segment));
        ++count;
    }
}

}  // namespace auren
