/*
 * Prepares a document's transcript for export as turns, joined blocks, and ordered gaps and
 * markers. The constructor does it all: it first drops a summary, projection or run that belongs
 * to another transcript, then makes turns from the projection or, without one, straight from the
 * transcript's segments. Both ways yield the same kind of turn with a group key, and makeBlocks
 * joins neighbours by that key. Gaps and markers must be sorted before then, because their times
 * break blocks.
 */
#include "AurenSpeakers/Export/ExportContent.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>

#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/Export/ExportText.hpp"
#include "AurenSpeakers/Export/SegmentLanguages.hpp"
#include "AurenSpeakers/Export/TranscriptText.hpp"

namespace auren {

namespace {

constexpr const char* exportUnknownSpeakerLabel = "Unknown speaker";

// NaN reads as +inf wherever a start orders turns or blocks.
double exportOrderingStart(double start) {
    // A NaN would make the comparisons inconsistent and break the sort, so turns without a start
    // go last instead.
    return std::isnan(start) ? std::numeric_limits<double>::infinity() : start;
}

std::string exportTrackLabel(const std::optional<std::string>& track) {
    if (!track) return exportUnknownSpeakerLabel;
    if (*track == "mic") return "Microphone";
    if (*track == "system") return "System audio";
    return *track;
}

// Ids in speaker order: by position, unknown ids last, ties as they are.
void sortInSpeakerOrder(std::vector<std::string>& ids, const ExportContent::SpeakerOrder& order) {
    // Ids without a position share the highest value, which puts them last, and the stable sort
    // leaves them in the order they came.
    const auto position = [&](const std::string& id) {
        const auto found = order.find(id);
        return found == order.end() ? std::numeric_limits<std::size_t>::max() : found->second;
    };
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const std::string& a, const std::string& b) { return position(a) < position(b); });
}

// A segment without words counts as measured: the zero check comes first, before the one that
// would also match an empty list.
WordTimingQuality exportSegmentTiming(const std::vector<EffectiveWord>& words) {
    const auto estimated = std::count_if(words.begin(), words.end(), [](const EffectiveWord& w) { return w.estimated; });
    if (estimated == 0) return WordTimingQuality::measured;
    if (static_cast<std::size_t>(estimated) == words.size()) return WordTimingQuality::estimated;
    return WordTimingQuality::mixed;
}

}  // namespace

ExportContent::ExportContent(const ExportDocument& input) : document(input) {
    const std::string& transcriptID = document.transcript.id;
    summaryKept_ = document.summary && document.summary->transcriptID == transcriptID;
    projectionKept_ = document.projection && document.projection->transcriptID == transcriptID;
    // With a projection kept, the run must be the one it was made from. Without one, a run of the
    // same transcript is enough.
    runKept_ = document.run && document.run->transcriptID == transcriptID &&
               (!projectionKept_ || document.run->id == document.projection->runID);

    Labels labels;
    SpeakerOrder speakerOrder;
    const SpeakerProjection* kept = projection();
    if (kept != nullptr) {
        for (std::size_t i = 0; i < kept->speakers.size(); ++i) {
            const auto& speaker = kept->speakers[i];
            // If a speaker id occurs twice, the first one gives both label and position.
            if (labels.emplace(speaker.id, speaker.label).second) speakerOrder.emplace(speaker.id, i);
        }
    }

    turns = kept != nullptr ? projectedTurns(*kept, document.transcript, labels, speakerOrder)
                       : segmentTurns(document.transcript, document.metadata.source, document.echoMask);

    for (const auto& gap : document.gaps) {
        // Drops gaps with a NaN or infinite bound and those that end before they start. A gap of
        // zero length stays. The sort below relies on there being no NaN.
        if (std::isfinite(gap.start) && std::isfinite(gap.end) && gap.start <= gap.end) gaps.push_back(gap);
    }
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const TimelineGap& a, const TimelineGap& b) { return a.start < b.start; });
    for (const auto& marker : document.markers) {
        if (std::isfinite(marker.at)) markers.push_back(marker);
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const TimelineMarker& a, const TimelineMarker& b) { return a.at < b.at; });

    // The times at which a gap or marker line stands between blocks. Only the start of a gap
    // counts, and makeBlocks searches this list by halving, so it must be sorted.
    std::vector<double> lineTimes;
    lineTimes.reserve(gaps.size() + markers.size());
    for (const auto& gap : gaps) lineTimes.push_back(gap.start);
    for (const auto& marker : markers) lineTimes.push_back(marker.at);
    std::sort(lineTimes.begin(), lineTimes.end());

    // The default pause holds unless both a run and a projection are kept. Then the run's own
    // setting replaces it, so that blocks follow the pause the run was aligned with.
    double turnPause = AlignmentParameters::v1.turnPauseSeconds;
    if (const DiarizationRun* labelled = run(); labelled != nullptr && kept != nullptr) {
        turnPause = labelled->alignment.parameters.turnPauseSeconds;
        std::set<std::string> channelTracks;
        for (const TrackDiarization& track : labelled->tracks) {
            if (std::holds_alternative<TrackPolicy::Channel>(track.policy.value)) channelTracks.insert(track.track);
        }
        for (ExportTurn& turn : turns) {
            // Marks turns that have a speaker on a track with the channel policy. makeBlocks joins
            // these by the turn pause instead of the usual block limit, so the flags must be set
            // before it runs.
            turn.voiceless = turn.speakerID && turn.track && channelTracks.contains(*turn.track);
        }
    }
    blocks = makeBlocks(turns, lineTimes, labels, speakerOrder, turnPause);
}

// Makes one turn for each segment that has text left once its echo is taken out, ordered by start.
std::vector<ExportTurn> ExportContent::segmentTurns(const Transcript& transcript, AudioSource source,
                                                    const std::optional<AcousticEchoMask>& echoMask) {
    // Names the track of segments that have none when there was just one source. With both sources
    // it can't be told, and such segments get the unknown label.
    std::optional<std::string> fallbackTrack;
    if (source == AudioSource::microphone) fallbackTrack = "mic";
    if (source == AudioSource::system) fallbackTrack = "system";
    const bool multilingual = transcript.languages && transcript.languages->size() >= 2;

    // The call's far side that the microphone heard again is read once, on
    // the system track, as the speaker projection shows it: the microphone
    // words that repeat the system track's, and those the echo mask judges
    // the call's sound (a word the user edited in review stays).
    std::unordered_map<std::string, std::vector<WordSpan>> echo;
    if (source == AudioSource::microphoneAndSystem) {
        for (WordSpan& span : EchoFilter::echoSpans(transcript, AlignmentParameters::forMeeting(true)))
            echo[span.segmentID].push_back(std::move(span));
        if (echoMask) {
            for (WordSpan& span :
                 EchoFilter::acousticEchoSpans(transcript, *echoMask, EchoFilter::reviewEditedWords(transcript)))
                echo[span.segmentID].push_back(std::move(span));
            // The two searches append to the same list, so their spans can be out of order or
            // overlap. The cutting below walks them by first word and needs them ascending.
            for (auto& [segmentID, spans] : echo)
                std::sort(spans.begin(), spans.end(),
                          [](const WordSpan& a, const WordSpan& b) { return a.first < b.first; });
        }
    }

    const auto& segments = transcript.segments;
    std::vector<std::size_t> order(segments.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Equal starts go by track name, where a missing track counts as empty and comes first. What
    // is still equal keeps the transcript's order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double startA = exportOrderingStart(segments[a].start);
        const double startB = exportOrderingStart(segments[b].start);
        if (startA != startB) return startA < startB;
        return segments[a].track.value_or("") < segments[b].track.value_or("");
    });

    std::vector<ExportTurn> made;
    for (const std::size_t index : order) {
        const TranscriptSegment& segment = segments[index];
        const TranscriptText::Segment words = TranscriptText::Segment::of(segment);
        const auto count = static_cast<std::int64_t>(words.words.size());
        // The segment's words less its echo, in runs.
        std::vector<WordSpan> kept;
        const auto echoed = echo.find(segment.id);
        // Only segments on the microphone track lose words. Any other segment is kept as one run
        // over all its words.
        if (echoed == echo.end() || !segment.track || *segment.track != EchoFilter::microphoneTrack) {
            kept.push_back(WordSpan{segment.id, 0, count});
        } else {
            // `from` is the first word not yet dealt with and never moves back, so overlapping
            // echoes are no trouble. For ten words with echoes 2 to 5 and 4 to 7 (ends excluded),
            // the runs kept are 0 to 2 and 7 to 10.
            std::int64_t from = 0;
            for (const WordSpan& span : echoed->second) {
                if (span.first > from) kept.push_back(WordSpan{segment.id, from, span.first});
                from = std::max(from, span.end);
            }
            if (from < count) kept.push_back(WordSpan{segment.id, from, count});
        }
        std::string text;
        for (const WordSpan& span : kept) {
            const std::string piece = words.text(span.first, span.end);
            if (piece.empty()) continue;
            text += (text.empty() ? "" : " ") + piece;
        }
        // A segment that is all echo, or has no text, gives no turn. Ids are numbered by the turns
        // made, so they run on without a gap.
        if (text.empty()) continue;
        ExportTurn turn;
        turn.id = "T" + std::to_string(made.size() + 1);
        turn.track = segment.track ? segment.track : fallbackTrack;
        // Group keys start with "track:", "speaker:" or "unknown:", so that a speaker id equal to
        // a track name can't join the wrong turns.
        turn.groupKey = "track:" + turn.track.value_or("");
        turn.label = exportTrackLabel(turn.track);
        turn.start = segment.start;
        turn.end = segment.end;
        // There is at least one run here, since the text isn't empty. A run's end is excluded, so
        // the last kept word is the one before it.
        if (kept.size() != 1 || kept[0].first != 0 || kept[0].end != count) {
            // Echo left out: the turn runs from its first kept word to its last.
            turn.start = words.words[static_cast<std::size_t>(kept.front().first)].start;
            turn.end = words.words[static_cast<std::size_t>(kept.back().end - 1)].end;
        }
        turn.text = std::move(text);
        turn.timing = exportSegmentTiming(words.words);
        turn.spans = std::move(kept);
        if (multilingual) {
            turn.languages = segment.language ? std::vector<std::string>{*segment.language} : std::vector<std::string>{};
        }
        made.push_back(std::move(turn));
    }
    return made;
}

// Makes one turn for each shown turn, in the projection's order. Turns with blank text are
// included and are passed over only when blocks are made.
std::vector<ExportTurn> ExportContent::projectedTurns(const SpeakerProjection& projection,
                                                      const Transcript& transcript, const Labels& labels,
                                                      const SpeakerOrder& speakerOrder) {
    // If two speakers list the same cluster, the first one owns it.
    std::map<std::string, std::string> clusterOwners;
    for (const auto& speaker : projection.speakers) {
        for (const auto& cluster : speaker.clusterIDs) clusterOwners.emplace(cluster, speaker.id);
    }
    const TranscriptText text(transcript);
    const SegmentLanguages languages(transcript);

    std::vector<ExportTurn> made;
    made.reserve(projection.shownTurns.size());
    for (const ProjectedTurn& shown : projection.shownTurns) {
        ExportTurn turn;
        turn.id = shown.id;
        turn.speakerID = shown.speakerID;
        if (shown.speakerID) {
            turn.groupKey = "speaker:" + *shown.speakerID;
            const auto label = labels.find(*shown.speakerID);
            turn.label = label == labels.end() ? exportUnknownSpeakerLabel : label->second;
        } else {
            turn.groupKey = "unknown:" + shown.track;
            turn.label = exportUnknownSpeakerLabel;
        }
        for (const auto& cluster : shown.otherClusters) {
            const auto owner = clusterOwners.find(cluster);
            // Skips clusters nobody owns and those of the turn's own speaker. A turn without a
            // speaker equals no owner, so all the owners found are listed.
            if (owner == clusterOwners.end() || owner->second == shown.speakerID) continue;
            const auto& others = turn.otherSpeakerIDs;
            if (std::find(others.begin(), others.end(), owner->second) == others.end()) {
                turn.otherSpeakerIDs.push_back(owner->second);
            }
        }
        sortInSpeakerOrder(turn.otherSpeakerIDs, speakerOrder);
        turn.track = shown.track;
        turn.start = shown.start;
        turn.end = shown.end;
        turn.text = text.text(shown.spans);
        turn.overlap = shown.overlap;
        turn.score = shown.assignmentScore;
        turn.timing = shown.timing;
        turn.spans = shown.spans;
        turn.languages = languages.of(shown.spans);
        turn.attached = shown.interjection && shown.interjection->attachedSpeakerID() != nullptr;
        made.push_back(std::move(turn));
    }
    return made;
}

// Walks the turns once with a single open block, which each turn either extends or closes.
// `lineTimes` must be ascending.
std::vector<ExportBlock> ExportContent::makeBlocks(const std::vector<ExportTurn>& turns,
                                                   const std::vector<double>& lineTimes, const Labels& labels,
                                                   const SpeakerOrder& speakerOrder, double turnPauseSeconds) {
    std::vector<ExportBlock> made;
    std::optional<OpenBlock> open;
    for (const ExportTurn& turn : turns) {
        if (ExportText::isBlank(turn.text)) continue;
        const double s = exportOrderingStart(turn.start);
        bool joins = false;
        if (open) {
            // Finds the first line after the start of the block's last turn. With that start at 10
            // and a marker at 12, a turn from 11 may join, but one from 12 or later opens a new
            // block, so the marker can stand between them.
            const auto nextLine = std::upper_bound(lineTimes.begin(), lineTimes.end(), open->lastStart);
            // Turns with and without a start never share a block. The pause test is negated on
            // purpose of its result for NaN: when the difference is NaN, the pause doesn't keep
            // the turns apart. Overlapping turns give a negative pause and pass.
            joins = turn.groupKey == open->key && std::isnan(open->start) == std::isnan(turn.start) &&
                    !(s - open->end > (turn.voiceless ? turnPauseSeconds : blockJoinSeconds)) &&
                    (nextLine == lineTimes.end() || *nextLine > s);
        }
        if (joins) {
            open->lastStart = s;
            // The end only moves forward, so a short turn inside a longer one doesn't shorten the
            // block: 0 to 20 followed by 5 to 8 still ends at 20. A NaN end of the new turn is
            // ignored too.
            if (open->end <= turn.end) open->end = turn.end;
            open->turnIDs.push_back(turn.id);
            open->texts.push_back(turn.text);
            for (const auto& other : turn.otherSpeakerIDs) {
                if (std::find(open->others.begin(), open->others.end(), other) == open->others.end()) {
                    open->others.push_back(other);
                }
            }
            continue;
        }
        if (open) made.push_back(close(std::move(*open), labels, speakerOrder));
        // The block keeps the start as stored, NaN included, while the ordering start beside it
        // serves the line search.
        open = OpenBlock{turn.groupKey, turn.label,      turn.start, s, turn.end, {turn.id}, {turn.text},
                         {}};
        for (const auto& other : turn.otherSpeakerIDs) {
            if (std::find(open->others.begin(), open->others.end(), other) == open->others.end()) {
                open->others.push_back(other);
            }
        }
    }
    if (open) made.push_back(close(std::move(*open), labels, speakerOrder));
    return made;
}

// Turns the collected speaker ids into labels and joins the texts. Sorting comes first, while the
// ids are still there to look up positions by.
ExportBlock ExportContent::close(OpenBlock block, const Labels& labels, const SpeakerOrder& speakerOrder) {
    sortInSpeakerOrder(block.others, speakerOrder);
    std::vector<std::string> overlapWith;
    for (const auto& id : block.others) {
        const auto label = labels.find(id);
        std::string name = label == labels.end() ? exportUnknownSpeakerLabel : label->second;
        // Different speakers can have the same label, which is then listed once.
        if (std::find(overlapWith.begin(), overlapWith.end(), name) == overlapWith.end()) {
            overlapWith.push_back(std::move(name));
        }
    }
    // One extra byte per text leaves room for the spaces between them, so the string needn't grow
    // while it is filled.
    std::size_t length = block.texts.size();
    for (const auto piece : block.texts) length += piece.size();
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < block.texts.size(); ++i) {
        if (i > 0) text += ' ';
        text += block.texts[i];
    }
    return ExportBlock{std::move(block.label), block.start, std::move(block.turnIDs), std::move(text),
                       std::move(overlapWith)};
}

}  // namespace auren
