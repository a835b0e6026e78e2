/*
 * Decides from the event journal whether an earlier transcript rebuild still stands for the
 * current transcript, and whether it left saved audio untranscribed. The current id is first
 * traced back through word fixes, deep transcription and language merges to the revision a rebuild
 * event would name. Rebuild events at or before the last archive recovery are refused for reuse
 * and for recording again. A rebuild that didn't transcribe is also refused when transcription is
 * needed, unless later passes covered the audio. Two helpers put segments in time order and make
 * their ids unique.
 */
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Transcript/TranscriptCoverage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildNumbers.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptOrigin.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"

namespace auren::TranscriptRebuilder {

namespace {

// The detail under `key`; none when absent.
const std::string* rebuilderDetail(const ArchiveEvent& event, const std::string& key) {
    const auto found = event.details.find(key);
    return found == event.details.end() ? nullptr : &found->second;
}

bool rebuilderDetailIs(const ArchiveEvent& event, const std::string& key, const std::string& value) {
    const auto* detail = rebuilderDetail(event, key);
    return detail != nullptr && *detail == value;
}

// A rebuild that was not allowed to transcribe saved audio.
bool rebuilderUntranscribed(const ArchiveEvent& event) {
    // An event without this detail does not count as untranscribed; only the exact text "false"
    // does.
    return rebuilderDetailIs(event, RebuildDetailKey::transcribed, "false");
}

}  // namespace

std::vector<TranscriptSegment> ordered(std::vector<TranscriptSegment> segments) {
    return TranscriptCoverage::inTimeOrder(std::move(segments));
}

// The first segment with an id keeps it, and later ones get fresh UUIDs, so the result depends on
// the order of the input.
std::vector<TranscriptSegment> uniqueIDs(std::vector<TranscriptSegment> segments) {
    // The ids seen are those of the segments already passed, which stay in place.
    std::unordered_set<std::string_view> seen;
    seen.reserve(segments.size());
    for (auto& segment : segments) {
        while (seen.contains(segment.id)) segment.id = newUUIDString();
        // Inserted only once the id is final, since the set holds a view of the id's characters
        // and changing them afterwards would break it.
        seen.insert(segment.id);
    }
    return segments;
}

// Gives the sequence of the newest recovery event, or 0 without one; callers compare event
// sequences with it.
std::int64_t lastRecovery(const std::vector<ArchiveEvent>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event)
        if (event->kind == MeetingEventKind::archiveRecovered) return event->sequence;
    return 0;
}

// Walks back to the revision at the start of the chain. If "C" is the word-fixed form of "B", and
// the deep event of "B" has the base "A", the search goes on from "A" and returns its unfixed id
// when no further base is found.
std::string recordedTranscriptID(const std::string& transcriptID, const std::vector<ArchiveEvent>& events,
                                 std::set<std::string> seen) {
    std::string unfixed = WordFixStage::unfixedID(transcriptID, events);
    seen.insert(unfixed);
    seen.insert(transcriptID);
    std::optional<std::string> base;
    if (const auto deep = TranscriptOrigin::deepEvent(unfixed, events)) {
        if (const auto* detail = rebuilderDetail(*deep, "base")) base = *detail;
    }
    // The merge event is asked only when the deep event gave no "base" detail. It gets the
    // original id because `mergeEvent` looks up the unfixed one itself.
    if (!base) {
        if (const auto merge = TranscriptOrigin::mergeEvent(transcriptID, events)) {
            if (const auto* detail = rebuilderDetail(*merge, "base")) base = *detail;
        }
    }
    // The ids already seen stop the recursion when journal records point back at each other; an
    // empty base ends the chain too.
    if (base && !base->empty() && !seen.contains(*base)) return recordedTranscriptID(*base, events, std::move(seen));
    return unfixed;
}

// True when work done after the last recovery accounts for the whole transcript: either a deep
// transcription, or a merge whose sources are all its base or language passes made since then.
bool mergeHoldsAllAudio(const std::string& transcriptID, const std::vector<ArchiveEvent>& events) {
    const std::int64_t recovery = lastRecovery(events);
    const auto deep = TranscriptOrigin::deepEvent(WordFixStage::unfixedID(transcriptID, events), events);
    if (deep && deep->sequence > recovery) return true;
    const auto merge = TranscriptOrigin::mergeEvent(transcriptID, events);
    if (!merge) return false;
    const auto* base = rebuilderDetail(*merge, "base");
    if (base == nullptr || base->empty()) return false;
    std::set<std::string> passes;
    for (const auto& event : events) {
        if (event.kind != MeetingEventKind::languagePass || event.sequence <= recovery) continue;
        if (const auto* id = rebuilderDetail(event, "transcriptID")) passes.insert(*id);
    }
    bool anySource = false;
    for (const auto& [key, value] : merge->details) {
        if (!key.starts_with("source.")) continue;
        anySource = true;
        // With the base "A" and the sources "A" and "P", the answer depends on "P" having a
        // language pass newer than the recovery. One source that fails this is enough for false.
        if (value != *base && !passes.contains(value)) return false;
    }
    // A merge that lists no sources proves nothing, so it doesn't count as holding all audio.
    return anySource;
}

std::optional<RebuildReport> reusedReport(const std::vector<ArchiveEvent>& events,
                                          const std::optional<std::string>& currentTranscriptID,
                                          bool needsTranscription) {
    // Only the newest rebuilt event is considered; if it fails a check below, older ones are not
    // tried.
    const auto rebuilt = std::find_if(events.rbegin(), events.rend(), [](const ArchiveEvent& event) {
        return event.kind == MeetingEventKind::transcriptRebuilt;
    });
    if (rebuilt == events.rend() || !currentTranscriptID) return std::nullopt;
    const auto* named = rebuilderDetail(*rebuilt, RebuildDetailKey::transcriptID);
    // Compared with the traced id rather than the current one, so that revisions made from the
    // rebuilt transcript by later stages still match it.
    if (named == nullptr || *named != recordedTranscriptID(*currentTranscriptID, events)) return std::nullopt;
    if (needsTranscription && rebuilderUntranscribed(*rebuilt) && !mergeHoldsAllAudio(*currentTranscriptID, events))
        return std::nullopt;
    if (rebuilt->sequence <= lastRecovery(events)) return std::nullopt;
    // The report carries the current transcript's id, not the older one named in the event.
    return report(rebuilt->details, *currentTranscriptID, true);
}

// Looks for a rebuild that was announced by a "rebuilding" event but never confirmed by a later
// "rebuilt" event for the same transcript. The event is returned so that its details can be
// recorded again.
std::optional<ArchiveEvent> unrecordedRebuild(const std::vector<ArchiveEvent>& events,
                                              const std::optional<std::string>& currentTranscriptID,
                                              bool needsTranscription) {
    if (!currentTranscriptID) return std::nullopt;
    const std::string recorded = recordedTranscriptID(*currentTranscriptID, events);
    // Unlike in `reusedReport`, the id is part of the search, so newer events about other
    // transcripts are passed over.
    const auto rebuilding = std::find_if(events.rbegin(), events.rend(), [&](const ArchiveEvent& event) {
        return event.kind == MeetingEventKind::transcriptRebuilding &&
               rebuilderDetailIs(event, RebuildDetailKey::transcriptID, recorded);
    });
    if (rebuilding == events.rend() || rebuilding->sequence <= lastRecovery(events)) return std::nullopt;
    if (needsTranscription && rebuilderUntranscribed(*rebuilding) &&
        !mergeHoldsAllAudio(*currentTranscriptID, events))
        return std::nullopt;
    // Only a confirmation after this announcement counts; one from an earlier rebuild of the same
    // transcript does not.
    const bool recordedLater = std::any_of(events.begin(), events.end(), [&](const ArchiveEvent& event) {
        return event.kind == MeetingEventKind::transcriptRebuilt && event.sequence > rebuilding->sequence &&
               rebuilderDetailIs(event, RebuildDetailKey::transcriptID, recorded);
    });
    if (recordedLater) return std::nullopt;
    return *rebuilding;
}

bool leftAudioUntranscribed(const std::string& transcriptID, const std::vector<ArchiveEvent>& events,
                            const SessionManifest& manifest) {
    const std::string unfixed = WordFixStage::unfixedID(transcriptID, events);
    // The newest event of either kind that names the transcript or its unfixed form decides. Bases
    // are not followed here.
    const auto rebuild = std::find_if(events.rbegin(), events.rend(), [&](const ArchiveEvent& event) {
        if (event.kind != MeetingEventKind::transcriptRebuilt && event.kind != MeetingEventKind::transcriptRebuilding)
            return false;
        const auto* id = rebuilderDetail(event, RebuildDetailKey::transcriptID);
        return id != nullptr && (*id == transcriptID || *id == unfixed);
    });
    if (rebuild == events.rend() || !rebuilderUntranscribed(*rebuild)) return false;
    std::map<std::string, double> audioEnds;
    for (const auto& chunk : manifest.chunks) {
        const auto [place, added] = audioEnds.emplace(chunk.track, chunk.end);
        if (!added) place->second = std::max(place->second, chunk.end);
    }
    for (const auto& [track, audioEnd] : audioEnds) {
        // A track without a coverage detail, or with an unreadable one, counts as covered up to 0,
        // so its audio is compared from the very start.
        const auto* detail = rebuilderDetail(*rebuild, RebuildDetailKey::coverageEndPrefix + track);
        // Read with `whole` and not `finite`, so an infinite value survives to the next check,
        // where it counts as uncovered instead of passing as full coverage.
        const double covered = detail == nullptr ? 0.0 : RebuildNumbers::whole<double>(*detail).value_or(0.0);
        if (!std::isfinite(covered) || TranscriptCoverage::runsPastCoverage(audioEnd, covered)) return true;
    }
    return false;
}

RebuildReport report(const Details& details, std::string transcriptID, bool reused) {
    return RebuildReport::fromDetails(details, std::move(transcriptID), reused);
}

}  // namespace auren::TranscriptRebuilder
