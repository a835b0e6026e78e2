/*
 * Compares two echo judgements of the same microphone words: one by a mask derived from the given
 * one, one by the given mask itself. The comparison walks the microphone segments once, tallying
 * verdict changes and collecting each mask's echo spans. With a diarization run, those spans then
 * feed two replays of the speaker projection, whose microphone rows are paired and compared. The
 * resulting records can be summed, printed as one line and written as JSON, so a new count has to
 * be carried through each of those steps.
 */
#include "AurenSpeakers/EchoLabels/EchoLabelStats.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

namespace {

using EchoLabelFrameClass = AcousticEchoMask::FrameClass;

// Review-edited words and the words of the run's dropped spans.
std::unordered_set<WordRef> echoLabelExcludedWords(const Transcript& transcript,
                                                   const std::optional<DiarizationRun>& run) {
    // Words the user edited are left out even without a run; the dropped spans are added on top.
    std::unordered_set<WordRef> excluded = EchoFilter::reviewEditedWords(transcript);
    if (!run || run->droppedWords.empty()) return excluded;
    std::unordered_map<std::string, std::int64_t> counts;
    for (const auto& segment : transcript.segments) {
        // When two segments share an id, the first one's word count stands.
        if (!counts.contains(segment.id)) {
            counts.emplace(segment.id, static_cast<std::int64_t>(WordTiming::effectiveWordCount(segment)));
        }
    }
    for (const auto& dropped : run->droppedWords) {
        for (const auto& span : dropped.spans) {
            const auto count = counts.find(span.segmentID);
            // A span may name a segment the transcript does not have; it is skipped.
            if (count == counts.end()) continue;
            // The span is clipped to the words that exist: first -1 and end 12 in a segment of 8
            // words excludes words 0 to 7. This also bounds the loop when a stored end is huge.
            const std::int64_t end = std::min(span.end, count->second);
            for (std::int64_t word = std::max<std::int64_t>(span.first, 0); word < end; ++word) {
                excluded.insert(WordRef{span.segmentID, word});
            }
        }
    }
    return excluded;
}

// The times of a segment's words and whether they were estimated: its timed
// words as they are (as WordTiming::effectiveWords gives them, without
// copying their texts), else the words spread over its text.
struct EchoLabelWordTimes {
    double start = 0;
    double end = 0;
    bool estimated = false;
};

// The position of an entry is the word's index in its segment, which the caller uses to build word
// references, so no word may be skipped or reordered here.
std::vector<EchoLabelWordTimes> echoLabelWordTimes(const TranscriptSegment& segment) {
    std::vector<EchoLabelWordTimes> times;
    if (!segment.words.empty()) {
        times.reserve(segment.words.size());
        for (const auto& word : segment.words) times.push_back({word.start, word.end, false});
        return times;
    }
    for (const auto& word : WordTiming::effectiveWords(segment)) times.push_back({word.start, word.end, word.estimated});
    return times;
}

// Echo frames outnumber local frames by the dominance around the word's middle.
bool echoLabelInEcho(const AcousticEchoMask& mask, double start, double end) {
    const double middle = (start + end) * 0.5;
    const std::int64_t lo = mask.firstFrame(middle - EchoLabelStats::surroundingSeconds);
    // Keeps the range from running backwards; an empty range counts no frames and answers false.
    const std::int64_t hi = std::max(lo, mask.firstFrame(middle + EchoLabelStats::surroundingSeconds));
    std::int64_t echo = 0;
    std::int64_t local = 0;
    const auto& classes = mask.classes();
    for (std::int64_t frame = lo; frame < hi; ++frame) {
        const auto value = classes[static_cast<std::size_t>(frame)];
        if (value == static_cast<std::uint8_t>(EchoLabelFrameClass::echo)) ++echo;
        if (value == static_cast<std::uint8_t>(EchoLabelFrameClass::local)) ++local;
    }
    // At least one echo frame is required, since otherwise a stretch with neither class would pass
    // as 0 against 0. With no local frame, a single echo frame is enough.
    return echo >= 1 && echo >= EchoLabelStats::echoDominance * local;
}

// Adds `word` of `segmentID` to spans in word order, joining it to the last.
void echoLabelAppend(std::vector<WordSpan>& spans, const std::string& segmentID, std::int64_t word) {
    // Joins only when the word directly follows the last span in the same segment: words 3, 4 and
    // 6 become the spans 3 to 5 and 6 to 7, ends exclusive. Words must therefore arrive in rising
    // order.
    if (!spans.empty() && spans.back().segmentID == segmentID && spans.back().end == word) {
        ++spans.back().end;
    } else {
        spans.push_back(WordSpan{segmentID, word, word + 1});
    }
}

// The rows of a projection that hold a microphone turn.
std::vector<EchoLabelStats::ShownRow> echoLabelRows(const SpeakerProjection& projection,
                                                    const EchoLabelStats::Rows& rows) {
    std::vector<EchoLabelStats::ShownRow> shown;
    for (const auto& row : rows(projection.shownTurns)) {
        // One microphone turn is enough to keep a row, and then the turns of other tracks in it
        // are kept too.
        const bool microphone =
            std::any_of(row.begin(), row.end(), [](const ProjectedTurn& turn) { return turn.track == "mic"; });
        if (!microphone) continue;
        EchoLabelStats::ShownRow made;
        // The row cannot be empty here, because a microphone turn was found in it. The first
        // turn's speaker stands for the whole row.
        made.speakerID = row.front().speakerID;
        for (const auto& turn : row) {
            made.turnIDs.push_back(turn.id);
            made.spans.insert(made.spans.end(), turn.spans.begin(), turn.spans.end());
        }
        shown.push_back(std::move(made));
    }
    return shown;
}

// The microphone rows of the run's projections under the two masks, with
// same-name joining on. `echoBefore` and `echoAfter` are the microphone words
// each mask judges echo, as the projection would find them: one context
// serves both, judged again under the second mask.
std::pair<std::vector<EchoLabelStats::ShownRow>, std::vector<EchoLabelStats::ShownRow>> echoLabelRowsUnder(
    const Transcript& transcript, const DiarizationRun& run, const std::vector<SpeakerEdit>& edits,
    const EchoLabelStats::Rows& rows, const AcousticEchoMask& before, const std::vector<WordSpan>& echoBefore,
    const AcousticEchoMask& after, const std::vector<WordSpan>& echoAfter) {
    std::vector<SpeakerProjection::JournalEntry> journal;
    std::int64_t otherRunEdits = 0;
    for (const auto& edit : edits) {
        // Only edits made on this run are replayed; the others are merely counted, and the same
        // count goes into both replays.
        if (edit.baseRunID == run.id) {
            journal.push_back({edit.id, edit.action, edit.expected, edit.batchID});
        } else {
            ++otherRunEdits;
        }
    }
    SpeakerProjection::Context context = ProjectionBuilder::judgedUnder(
        ProjectionBuilder::context(run, transcript, std::nullopt, {}, std::nullopt), before, echoBefore);
    // Set once on the context, which is then handed on to the second replay, so both sides are
    // meant to be grouped under the same setting.
    context.joinsSameNames = true;
    SpeakerProjection projection = SpeakerProjection::replay(std::move(context), journal, otherRunEdits);
    // The first rows are copied out before the next step moves the context away and the projection
    // is replaced.
    auto rowsBefore = echoLabelRows(projection, rows);
    context = ProjectionBuilder::judgedUnder(std::move(projection.context), after, echoAfter);
    // The journal was copied into the first replay because it is needed again; this is its last
    // use, so it can be moved.
    projection = SpeakerProjection::replay(std::move(context), std::move(journal), otherRunEdits);
    return {std::move(rowsBefore), echoLabelRows(projection, rows)};
}

// Counts the rows whose first turn has no speaker.
std::int64_t echoLabelUnknown(const std::vector<EchoLabelStats::ShownRow>& rows) {
    return static_cast<std::int64_t>(std::count_if(rows.begin(), rows.end(),
                                                   [](const EchoLabelStats::ShownRow& row) { return !row.speakerID; }));
}

// A missing value adds nothing but does not erase a present one: none and 5 give 5, 3 and none
// give 3, and two missing values stay missing rather than becoming 0.
void echoLabelAddOptional(std::optional<std::int64_t>& into, const std::optional<std::int64_t>& other) {
    if (!into) {
        into = other;
    } else {
        *into += other.value_or(0);
    }
}

}  // namespace

EchoLabelStats EchoLabelStats::compare(const Transcript& transcript, const AcousticEchoMask& mask,
                                       const std::optional<DiarizationRun>& run, const std::vector<SpeakerEdit>& edits,
                                       const Rows& rows) {
    // The earlier side is computed from the same mask, so the caller needs no stored result to
    // compare with.
    const AcousticEchoMask before = mask.countingEveryLocalFrame();
    const AcousticEchoMask& after = mask;
    const auto excluded = echoLabelExcludedWords(transcript, run);
    EchoLabelStats stats;
    // The words each mask judges echo, gathered for the projections.
    std::vector<WordSpan> echoBefore;
    std::vector<WordSpan> echoAfter;
    for (const std::size_t index : SpeakerAlignment::trackSegmentIndices(transcript.segments, "mic", false)) {
        const TranscriptSegment& segment = transcript.segments[index];
        const auto words = echoLabelWordTimes(segment);
        for (std::size_t i = 0; i < words.size(); ++i) {
            const EchoLabelWordTimes& word = words[i];
            // Counted before anything is filtered out, so this total includes excluded and
            // estimated words that the judged count leaves out.
            ++stats.microphoneWords;
            const auto at = static_cast<std::int64_t>(i);
            // Testing for an empty set first avoids building a reference, with its copy of the
            // segment id, for every word of a transcript that excludes nothing.
            if (word.estimated || (!excluded.empty() && excluded.contains(WordRef{segment.id, at}))) continue;
            const auto wasEcho = before.isEcho(word.start, word.end);
            const auto isEcho = after.isEcho(word.start, word.end);
            // An absent verdict does not equal true, so it adds no span. Both spans are gathered
            // before the next check because a word that only one mask can judge must still reach
            // that mask's projection.
            if (wasEcho == true) echoLabelAppend(echoBefore, segment.id, at);
            if (isEcho == true) echoLabelAppend(echoAfter, segment.id, at);
            // Verdict changes are counted only where both masks give an answer, which keeps the
            // before and after tallies on the same set of words.
            if (!wasEcho || !isEcho) continue;
            ++stats.judgedWords;
            // The surroundings are read from the later mask for both tallies, so a difference
            // between them comes from the verdicts and not from a shifted yardstick.
            const bool inEcho = echoLabelInEcho(after, word.start, word.end);
            if (!*wasEcho) {
                ++stats.localBefore;
                if (inEcho) ++stats.localInEchoBefore;
            }
            if (!*isEcho) {
                ++stats.localAfter;
                if (inEcho) ++stats.localInEchoAfter;
            }
            if (*wasEcho && !*isEcho) ++stats.echoToLocal;
            // From here on only words that went from local to echo remain. For example, echo to
            // local was counted just above and leaves here, as do unchanged words.
            if (*wasEcho || !*isEcho) continue;
            ++stats.localToEcho;
            // Each such word lands in exactly one of the two counts, so together they equal the
            // local to echo count.
            ++(inEcho ? stats.localToEchoInEcho : stats.localToEchoElsewhere);
            const auto frames = localFrames(mask, word.start, word.end);
            // A word without local frames has no level or share to record, so the distributions
            // may hold fewer entries than the count of changed words.
            if (!frames) continue;
            stats.localToEchoLevels.add(frames->level);
            stats.localToEchoShares.add(frames->share);
            if (!inEcho) {
                stats.localToEchoElsewhereLevels.add(frames->level);
                stats.localToEchoElsewhereShares.add(frames->share);
            }
        }
    }
    // Rows need a diarization run; without one the word counts are returned and the row fields are
    // left as they were constructed.
    if (!run) return stats;
    const auto [rowsBefore, rowsAfter] =
        echoLabelRowsUnder(transcript, *run, edits, rows, before, echoBefore, after, echoAfter);
    stats.microphoneRowsBefore = static_cast<std::int64_t>(rowsBefore.size());
    stats.microphoneRowsAfter = static_cast<std::int64_t>(rowsAfter.size());
    stats.unknownRowsBefore = echoLabelUnknown(rowsBefore);
    stats.unknownRowsAfter = echoLabelUnknown(rowsAfter);
    stats.rowsChanged = changedRows(rowsBefore, rowsAfter);
    return stats;
}

// Describes the local frames within a word: the median of their halved echo levels, and their
// share among local and echo frames. With stored levels 10 and 14 on two local frames beside one
// echo frame, the level is 6 and the share 2/3. Frames of other classes count toward neither.
std::optional<EchoLabelStats::LocalFrames> EchoLabelStats::localFrames(const AcousticEchoMask& mask, double start,
                                                                       double end) {
    if (!std::isfinite(start) || !std::isfinite(end)) return std::nullopt;
    const std::int64_t count = mask.frameCount();
    const std::int64_t first = mask.firstFrame(start);
    if (first >= count) return std::nullopt;
    // A word too short to reach the next frame still gets one, and the end is then clipped to the
    // mask. The order matters: the start is already known to lie before the end of the mask, so
    // the range is never empty.
    const std::int64_t last = std::min(std::max(mask.firstFrame(end), first + 1), count);
    std::vector<double> levels;
    std::int64_t voiced = 0;
    for (std::int64_t frame = first; frame < last; ++frame) {
        const auto index = static_cast<std::size_t>(frame);
        const auto value = mask.classes()[index];
        if (value == static_cast<std::uint8_t>(EchoLabelFrameClass::local)) {
            ++voiced;
            levels.push_back(static_cast<double>(mask.echoLevels()[index]) * 0.5);
        } else if (value == static_cast<std::uint8_t>(EchoLabelFrameClass::echo)) {
            ++voiced;
        }
    }
    // Besides meaning that there is nothing to describe, this guards the median's indexing and the
    // division, as a local frame also counts as voiced.
    if (levels.empty()) return std::nullopt;
    std::sort(levels.begin(), levels.end());
    const std::size_t middle = levels.size() / 2;
    const double level = levels.size() % 2 == 1 ? levels[middle] : (levels[middle - 1] + levels[middle]) / 2;
    return LocalFrames{level, static_cast<double>(levels.size()) / static_cast<double>(voiced)};
}

// Pairs rows by shared turn ids and counts differing pairs plus the rows left over on either side.
// If rows holding t1 and t2 merge into one, the merged row pairs with the first and differs, and
// the second is left over, giving 2.
std::int64_t EchoLabelStats::changedRows(const std::vector<ShownRow>& before, const std::vector<ShownRow>& after) {
    std::unordered_map<std::string, std::size_t> owner;
    for (std::size_t index = 0; index < before.size(); ++index) {
        // If a turn id occurs in several rows, the first row keeps it.
        for (const auto& id : before[index].turnIDs) owner.emplace(id, index);
    }
    std::set<std::size_t> matched;
    std::int64_t changed = 0;
    for (const auto& row : after) {
        std::optional<std::size_t> smallest;
        for (const auto& id : row.turnIDs) {
            const auto found = owner.find(id);
            // An earlier row is paired once at most. When a row splits in two, the first half
            // takes it and the second half counts as new unless it shares a turn with another free
            // row.
            if (found == owner.end() || matched.contains(found->second)) continue;
            // Taking the lowest free index makes the result independent of the order of turns
            // within a row.
            if (!smallest || found->second < *smallest) smallest = found->second;
        }
        if (!smallest) {
            ++changed;
            continue;
        }
        matched.insert(*smallest);
        if (!(before[*smallest] == row)) ++changed;
    }
    // The final difference is the number of earlier rows that found no partner; two empty lists
    // give 0.
    return changed + static_cast<std::int64_t>(before.size()) - static_cast<std::int64_t>(matched.size());
}

// Sums plain counts, merges the distributions and lets the optional row counts tolerate gaps. A
// count missing from this list would silently stay at its initial value in every total.
void EchoLabelStats::add(const EchoLabelStats& other) {
    microphoneWords += other.microphoneWords;
    judgedWords += other.judgedWords;
    localBefore += other.localBefore;
    localAfter += other.localAfter;
    localToEcho += other.localToEcho;
    echoToLocal += other.echoToLocal;
    localToEchoInEcho += other.localToEchoInEcho;
    localToEchoElsewhere += other.localToEchoElsewhere;
    localToEchoLevels.add(other.localToEchoLevels);
    localToEchoElsewhereLevels.add(other.localToEchoElsewhereLevels);
    localToEchoShares.add(other.localToEchoShares);
    localToEchoElsewhereShares.add(other.localToEchoElsewhereShares);
    localInEchoBefore += other.localInEchoBefore;
    localInEchoAfter += other.localInEchoAfter;
    echoLabelAddOptional(microphoneRowsBefore, other.microphoneRowsBefore);
    echoLabelAddOptional(microphoneRowsAfter, other.microphoneRowsAfter);
    echoLabelAddOptional(unknownRowsBefore, other.unknownRowsBefore);
    echoLabelAddOptional(unknownRowsAfter, other.unknownRowsAfter);
    echoLabelAddOptional(rowsChanged, other.rowsChanged);
}

// Word counts are summed over all records, but row counts survive only if no record lacks them.
// Records with 4 rows and with none would otherwise total 4, which would read as covering both. An
// empty list gives a freshly constructed record.
EchoLabelStats EchoLabelStats::total(const std::vector<EchoLabelStats>& records) {
    EchoLabelStats sum;
    for (const auto& record : records) sum.add(record);
    // The earlier microphone row count stands for all five row fields, because compare sets them
    // together.
    const bool partial = std::any_of(records.begin(), records.end(),
                                     [](const EchoLabelStats& record) { return !record.microphoneRowsBefore; });
    if (partial) {
        sum.microphoneRowsBefore.reset();
        sum.microphoneRowsAfter.reset();
        sum.unknownRowsBefore.reset();
        sum.unknownRowsAfter.reset();
        sum.rowsChanged.reset();
    }
    return sum;
}

std::string EchoLabelStats::bucketsText() const {
    return "levels " + localToEchoLevels.text() + " (elsewhere " + localToEchoElsewhereLevels.text() + "); shares "
           + localToEchoShares.text() + " (elsewhere " + localToEchoElsewhereShares.text() + ")";
}

std::string EchoLabelStats::line() const {
    const auto n = [](std::int64_t value) { return std::to_string(value); };
    std::string text = "mic words " + n(microphoneWords) + ", judged " + n(judgedWords) + "; user's " + n(localBefore)
                       + " -> " + n(localAfter) + " (local->echo " + n(localToEcho) + " [in echo "
                       + n(localToEchoInEcho) + ", elsewhere " + n(localToEchoElsewhere) + "], echo->local "
                       + n(echoToLocal) + "); in echo " + n(localInEchoBefore) + " -> " + n(localInEchoAfter);
    // The row part appears only when all four numbers are there, since each is dereferenced.
    if (microphoneRowsBefore && microphoneRowsAfter && unknownRowsBefore && unknownRowsAfter) {
        text += "; mic rows " + n(*microphoneRowsBefore) + " -> " + n(*microphoneRowsAfter) + ", unknown "
                + n(*unknownRowsBefore) + " -> " + n(*unknownRowsAfter);
    }
    if (rowsChanged) text += "; rows changed " + n(*rowsChanged);
    // Without a word that changed from local to echo, the distributions have nothing to show.
    if (localToEcho >= 1) text += "; " + bucketsText();
    return text;
}

// The encoder receives this list of fields, so a count added to the struct must also be named here
// to be written.
constexpr auto echoLabelStatsWrittenFields =
    AUREN_JSON_FIELDS(EchoLabelStats, microphoneWords, judgedWords, localBefore, localAfter, localToEcho, echoToLocal,
        localToEchoInEcho, localToEchoElsewhere, localToEchoLevels, localToEchoElsewhereLevels, localToEchoShares,
        localToEchoElsewhereShares, localInEchoBefore, localInEchoAfter, microphoneRowsBefore, microphoneRowsAfter,
        unknownRowsBefore, unknownRowsAfter, rowsChanged);

void to_json(nlohmann::json& j, const EchoLabelStats& value) {
    JSONFields::encode(j, value, echoLabelStatsWrittenFields);
}

}  // namespace auren
