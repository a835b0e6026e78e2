/*
 * Cleans up the labels of a track's words and cuts the words into speaker turns. smoothFlicker
 * walks runs of equal labels and hands a short run between two words of one cluster to that
 * cluster. buildTurns reads the labels as they stand, so smoothing has to come first if a flicker
 * is not to split a turn. Both rely on the word order they are given and do not sort.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <variant>

#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"

namespace auren::SpeakerAlignment {

namespace {

constexpr double turnsEps = timeTolerance;

// Whether the clusters R (own) and L (other) meet within t of the run's
// edges [e, f], and the run has no segment of its own long enough to hold it.
bool turnsFlickerMayChange(const ClusterTimeline& own, const ClusterTimeline& other, double e, double f,
                           const AlignmentParameters& parameters) {
    const double t = parameters.flickerBoundarySeconds;
    const auto ownNear = own.segmentsNear(e - t, f + t);
    const auto otherNear = other.segmentsNear(e - t, f + t);
    if (ownNear.empty() || otherNear.empty()) return false;
    bool meet = false;
    for (const auto& o : ownNear) {
        for (const auto& p : otherNear) {
            // lo to hi is the time both segments share; when they are apart, lo exceeds hi. Own
            // [5, 6] and other [6, 9] give lo = hi = 6, and touching counts as meeting.
            const double lo = std::max(o.start, p.start);
            const double hi = std::min(o.end, p.end);
            if (!(lo <= hi + turnsEps)) continue;
            if (std::abs(e - lo) <= t + turnsEps || std::abs(f - lo) <= t + turnsEps ||
                std::abs(e - hi) <= t + turnsEps || std::abs(f - hi) <= t + turnsEps) {
                meet = true;
                break;
            }
        }
        if (meet) break;
    }
    if (!meet) return false;
    // A single segment must span the whole run and be long enough, counting any part outside the
    // run; several short ones don't add up.
    for (const auto& o : own.segmentsNear(e, f)) {
        if (o.start <= e + turnsEps && o.end >= f - turnsEps &&
            std::max(o.end - o.start, 0.0) >= parameters.flickerMinOwnSegmentSeconds - turnsEps) {
            return false;
        }
    }
    return true;
}

void turnsRelabel(std::vector<AlignedWord>& words, std::size_t m, std::size_t k, const std::string& label,
                  const std::map<std::string, ClusterTimeline>& timelines) {
    const auto timeline = timelines.find(label);
    for (std::size_t i = m; i < k; ++i) {
        auto& word = words[i];
        word.label = label;
        // The old figure measured the old cluster, so it is worked out anew; it is 0 when the new
        // cluster doesn't reach the word.
        word.coveredSeconds = timeline == timelines.end() || !(word.start < word.end)
                                  ? 0.0
                                  : timeline->second.coveredSeconds(word.start, word.end);
        // Keeps the new label out of the word's list of other clusters; the former label is not
        // added in exchange.
        std::erase(word.overlapClusters, label);
    }
}

}  // namespace

void smoothFlicker(std::vector<AlignedWord>& words, const std::map<std::string, ClusterTimeline>& timelines,
                   const AlignmentParameters& parameters) {
    const std::size_t n = words.size();
    std::size_t m = 0;
    while (m < n) {
        std::size_t k = m + 1;
        while (k < n && words[k].label == words[m].label) ++k;
        const std::size_t next = k;
        const bool inside = m >= 1 && k < n;
        // The first and last runs have a neighbour on one side only and stay as they are. The
        // labels on both sides must be set and equal, so unlabelled neighbours never absorb a run.
        if (inside && words[m - 1].label && words[m - 1].label == words[k].label && words[m].label != words[k].label &&
            static_cast<std::int64_t>(k - m) <= parameters.flickerMaxWords) {
            const std::string neighbour = *words[k].label;
            double e = words[m].start;
            double f = words[m].end;
            // Words can overlap or end out of order, so the first start and last end may not give
            // the run's extent.
            for (std::size_t i = m; i < k; ++i) {
                e = std::min(e, words[i].start);
                f = std::max(f, words[i].end);
            }
            const bool short_ = f - e <= parameters.flickerMaxSeconds + turnsEps &&
                                words[m].start - words[m - 1].end <= parameters.flickerMaxGapSeconds + turnsEps &&
                                words[k].start - words[k - 1].end <= parameters.flickerMaxGapSeconds + turnsEps;
            if (short_) {
                bool change = !words[m].label.has_value();
                if (!change) {
                    const auto own = timelines.find(*words[m].label);
                    const auto other = timelines.find(neighbour);
                    change = own != timelines.end() && other != timelines.end() &&
                             turnsFlickerMayChange(own->second, other->second, e, f, parameters);
                }
                if (change) turnsRelabel(words, m, k, neighbour, timelines);
            }
        }
        // Relabelled words act as the left neighbour of what follows. In A B A C A, B becomes A
        // first, and C is then judged between two As.
        m = next;
    }
}

std::vector<SpeakerTurn> buildTurns(const std::vector<AlignedWord>& words, const AlignmentParameters& parameters,
                                    const TrackPolicy& policy) {
    std::vector<SpeakerTurn> turns;
    if (std::holds_alternative<TrackPolicy::Skipped>(policy.value)) return turns;
    const bool channel = std::holds_alternative<TrackPolicy::Channel>(policy.value);
    std::size_t first = 0;
    const auto flush = [&](std::size_t end) {
        if (end <= first) return;
        SpeakerTurn turn;
        turn.id = "T" + std::to_string(turns.size() + 1);
        turn.track = words[first].track;
        turn.start = words[first].start;
        turn.end = words[first].end;
        turn.speakerID = words[first].label;
        if (!channel) turn.clusterID = words[first].label;
        std::set<std::string> others;
        double length = 0;
        double covered = 0;
        std::size_t estimated = 0;
        for (std::size_t i = first; i < end; ++i) {
            const auto& word = words[i];
            turn.start = std::min(turn.start, word.start);
            turn.end = std::max(turn.end, word.end);
            // Spans are half-open: words 3, 4 and 6 of one segment give 3 to 5 and 6 to 7. A
            // missing number splits the span but not the turn.
            if (!turn.spans.empty() && turn.spans.back().segmentID == word.ref.segmentID &&
                turn.spans.back().end == word.ref.word) {
                ++turn.spans.back().end;
            } else {
                turn.spans.push_back(WordSpan{word.ref.segmentID, word.ref.word, word.ref.word + 1});
            }
            others.insert(word.overlapClusters.begin(), word.overlapClusters.end());
            length += word.end - word.start;
            covered += word.coveredSeconds;
            if (word.estimated) ++estimated;
        }
        if (channel) {
            turn.assignmentScore = 1;
        } else {
            turn.otherClusters.assign(others.begin(), others.end());
            turn.overlap = !turn.otherClusters.empty();
            // The share of word time that is covered: words of 0.4 s and 0.6 s, covered for 0.4 s
            // and 0.3 s, score 0.7. Snapped words add length but no cover, and so lower it.
            turn.assignmentScore = !turn.speakerID || !(length > 0) ? 0.0 : std::clamp(covered / length, 0.0, 1.0);
        }
        const std::size_t count = end - first;
        turn.timing = estimated == 0        ? WordTimingQuality::measured
                      : estimated == count ? WordTimingQuality::estimated
                                           : WordTimingQuality::mixed;
        turns.push_back(std::move(turn));
        first = end;
    };
    // A pause runs from the latest end of the turn's words so far: words come
    // in segment order, and a word that ends before an earlier one (Whisper
    // gives a short segment back inside a longer one) leaves no silence.
    double latestEnd = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Closing the turn before word i moves first to i, so latestEnd starts afresh below. After
        // words ending at 10 and then 8, a start at 10.5 is a pause of 0.5 s, not 2.5 s.
        if (i > first && (words[i].label != words[i - 1].label ||
                          words[i].start - latestEnd > parameters.turnPauseSeconds + turnsEps)) {
            flush(i);
        }
        latestEnd = i == first ? words[i].end : std::max(latestEnd, words[i].end);
    }
    // No later word closes the last turn, so it is closed here; with no words flush returns at
    // once.
    flush(words.size());
    return turns;
}

}  // namespace auren::SpeakerAlignment
