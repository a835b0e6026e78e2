/*
 * Turns two lists of labelled intervals into pieces by a sweep: each interval becomes a start and
 * an end event, the events are sorted by frame, and running depths tell who speaks between one
 * event frame and the next. The same sweep fills the table of shared frames, which the pairing
 * then reads, exactly through the Hungarian method or greedily when there are many speakers.
 * Speakers are handled as indices into the sorted name lists, and names come back only when a
 * pairing is translated for the caller.
 */
#include "AurenSpeakers/Scoring/FrameTimeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

enum class FrameEventKind { reference, hypothesis, collar };

// A change of depth at one frame: +1 where a span begins and -1 at the first frame after it. An
// interval from 0.0 to 1.0 gives +1 at frame 0 and -1 at frame 100.
struct FrameEvent {
    std::int64_t frame;
    FrameEventKind kind;
    std::size_t index;  // the speaker's, for reference and hypothesis events
    int delta;
};

// Bounds the value so that 100 times it fits easily in 64 bits. NaN passes through, so callers
// must rule it out before the cast to an integer.
double frameTimelineClamp(double seconds) {
    return std::clamp(seconds, -FrameTimeline::clampSeconds, FrameTimeline::clampSeconds);
}

// The valid intervals' distinct names, ascending by the code points of their
// composed form (byte order of UTF-8), exact text breaking ties.
std::vector<std::string> frameTimelineNames(const std::vector<LabelledInterval>& intervals) {
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const auto& interval : intervals) {
        if (interval.isValid()) keyed.emplace_back(Unicode::nfc(interval.speaker), interval.speaker);
    }
    std::sort(keyed.begin(), keyed.end());
    // Sorting has put equal pairs side by side, as unique needs. Names that differ in bytes but
    // share a composed form stay separate speakers.
    keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
    std::vector<std::string> names;
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
    return names;
}

}  // namespace

// Frame k has its centre at (k + 0.5) / 100, so the first centre at or after a time is found by
// subtracting half a frame and rounding up: 1.0 gives ceil(99.5), frame 100.
std::int64_t FrameTimeline::frame(double seconds) {
    return static_cast<std::int64_t>(std::ceil(100 * frameTimelineClamp(seconds) - 0.5));
}

std::pair<std::int64_t, std::int64_t> FrameTimeline::collarFrames(double seconds, double collar) {
    if (!(collar > 0) || !std::isfinite(collar)) return {0, 0};
    // Floor plus one, not ceil, leaves out a centre lying exactly on the lower edge. For a
    // boundary at 1.0 and a collar of 0.25 the range is [75, 125), 50 frames.
    const auto lower = static_cast<std::int64_t>(std::floor(100 * frameTimelineClamp(seconds - collar) - 0.5)) + 1;
    const auto upper = static_cast<std::int64_t>(std::ceil(100 * frameTimelineClamp(seconds + collar) - 0.5));
    // If both edges round to the same frame centre, upper falls one below lower; the max makes
    // that an empty range, not an inverted one.
    return {lower, std::max(lower, upper)};
}

namespace {

// The start and end events of the valid intervals that cover a frame, and,
// for the reference, the collars around every valid interval's boundaries.
std::vector<FrameEvent> frameTimelineEvents(const std::vector<LabelledInterval>& intervals,
                                            const std::vector<std::string>& names, FrameEventKind kind,
                                            double collar) {
    std::map<std::string, std::size_t> indices;
    for (std::size_t i = 0; i < names.size(); ++i) indices.emplace(names[i], i);
    std::vector<FrameEvent> events;
    for (const auto& interval : intervals) {
        if (!interval.isValid()) continue;
        // Cannot throw, as the names were gathered from the same valid intervals.
        const std::size_t index = indices.at(interval.speaker);
        const auto first = FrameTimeline::frame(interval.start);
        const auto end = FrameTimeline::frame(interval.end);
        // An interval that contains no frame centre adds no speech, yet its speaker stays in the
        // names and its boundaries still get collars.
        if (first < end) {
            events.push_back({first, kind, index, +1});
            events.push_back({end, kind, index, -1});
        }
        if (!(collar > 0)) continue;
        for (const double boundary : {interval.start, interval.end}) {
            const auto [lower, upper] = FrameTimeline::collarFrames(boundary, collar);
            if (lower < upper) {
                events.push_back({lower, FrameEventKind::collar, 0, +1});
                events.push_back({upper, FrameEventKind::collar, 0, -1});
            }
        }
    }
    return events;
}

}  // namespace

// Sweeps the merged events in frame order. With A from 0 to 2 s in the reference, X from 1 to 3 s
// in the hypothesis and no collar, the events at frames 0, 100, 200 and 300 give three pieces of
// 100 frames: A alone, A with X, X alone; shared[0][0] becomes 100.
FrameTimeline::FrameTimeline(const std::vector<LabelledInterval>& reference,
                             const std::vector<LabelledInterval>& hypothesis, double collar)
    : referenceNames(frameTimelineNames(reference)), hypothesisNames(frameTimelineNames(hypothesis)) {
    const double effectiveCollar = std::isfinite(collar) && collar > 0 ? collar : 0;
    shared.assign(referenceNames.size(), std::vector<std::int64_t>(hypothesisNames.size(), 0));
    auto events = frameTimelineEvents(reference, referenceNames, FrameEventKind::reference, effectiveCollar);
    // The zero keeps hypothesis boundaries from hiding time.
    const auto hypothesisEvents = frameTimelineEvents(hypothesis, hypothesisNames, FrameEventKind::hypothesis, 0);
    events.insert(events.end(), hypothesisEvents.begin(), hypothesisEvents.end());
    std::stable_sort(events.begin(), events.end(),
                     [](const FrameEvent& a, const FrameEvent& b) { return a.frame < b.frame; });

    // Depths are counts, not flags, because intervals of one speaker may overlap: the speaker
    // stays active until the last of them ends, and is listed once in a piece. Collars around
    // nearby boundaries overlap in the same way.
    std::vector<std::int64_t> referenceDepth(referenceNames.size(), 0);
    std::vector<std::int64_t> hypothesisDepth(hypothesisNames.size(), 0);
    std::int64_t collarDepth = 0;
    std::size_t next = 0;
    while (next < events.size()) {
        const std::int64_t at = events[next].frame;
        // Applies all events of this frame before looking at the depths, so the order of events
        // within a frame has no effect and no piece of zero frames arises.
        for (; next < events.size() && events[next].frame == at; ++next) {
            const FrameEvent& event = events[next];
            switch (event.kind) {
                case FrameEventKind::reference: referenceDepth[event.index] += event.delta; break;
                case FrameEventKind::hypothesis: hypothesisDepth[event.index] += event.delta; break;
                case FrameEventKind::collar: collarDepth += event.delta; break;
            }
        }
        // After the last event every span is closed and there is no next frame to measure to.
        // Inside a collar the depths have still been updated, so the sweep is right again once the
        // collar ends.
        if (next == events.size() || collarDepth > 0) continue;
        Piece piece;
        piece.frames = events[next].frame - at;
        for (std::size_t r = 0; r < referenceDepth.size(); ++r)
            if (referenceDepth[r] >= 1) piece.reference.push_back(r);
        for (std::size_t h = 0; h < hypothesisDepth.size(); ++h)
            if (hypothesisDepth[h] >= 1) piece.hypothesis.push_back(h);
        if (piece.reference.empty() && piece.hypothesis.empty()) continue;
        // Overlapped speech credits the full length of the piece to every pair in it.
        for (const std::size_t r : piece.reference)
            for (const std::size_t h : piece.hypothesis) shared[r][h] += piece.frames;
        pieces.push_back(std::move(piece));
    }
}

std::map<std::size_t, std::size_t> FrameTimeline::optimalMapping() const {
    const std::size_t referenceCount = referenceNames.size();
    const std::size_t hypothesisCount = hypothesisNames.size();
    std::map<std::size_t, std::size_t> mapping;
    if (referenceCount == 0 || hypothesisCount == 0) return mapping;
    if (referenceCount > exactPairingLimit || hypothesisCount > exactPairingLimit) {
        mapping = greedyMapping();
    } else if (hypothesisCount >= referenceCount) {
        // The method needs at least as many columns as rows, so the smaller side supplies the
        // rows. Costs are negated shared frames, which makes the cheapest assignment the one with
        // the most time together.
        std::vector<std::vector<std::int64_t>> cost(referenceCount, std::vector<std::int64_t>(hypothesisCount));
        for (std::size_t r = 0; r < referenceCount; ++r)
            for (std::size_t h = 0; h < hypothesisCount; ++h) cost[r][h] = -shared[r][h];
        const auto columns = hungarian(cost);
        for (std::size_t r = 0; r < columns.size(); ++r) mapping.emplace(r, columns[r]);
    } else {
        std::vector<std::vector<std::int64_t>> cost(hypothesisCount, std::vector<std::int64_t>(referenceCount));
        for (std::size_t h = 0; h < hypothesisCount; ++h)
            for (std::size_t r = 0; r < referenceCount; ++r) cost[h][r] = -shared[r][h];
        const auto columns = hungarian(cost);
        // Here rows are hypothesis speakers, so each result is turned round to keep the reference
        // index as the key. Assigned columns are distinct, so no entry is lost.
        for (std::size_t h = 0; h < columns.size(); ++h) mapping.emplace(columns[h], h);
    }
    // The assignment gives every row a column even when the two share nothing; such pairs must not
    // count as partners.
    std::erase_if(mapping, [&](const auto& pair) { return shared[pair.first][pair.second] < 1; });
    return mapping;
}

// Takes the pairs from most to least shared frames, skipping speakers already paired. The total
// can be below the best: with shared {{10, 9}, {9, 0}} it takes 10 and stops, while the exact
// pairing reaches 18.
std::map<std::size_t, std::size_t> FrameTimeline::greedyMapping() const {
    std::vector<std::tuple<std::int64_t, std::size_t, std::size_t>> pairs;
    for (std::size_t r = 0; r < shared.size(); ++r)
        for (std::size_t h = 0; h < shared[r].size(); ++h)
            if (shared[r][h] >= 1) pairs.emplace_back(shared[r][h], r, h);
    // Equal frame counts are ordered by reference, then hypothesis index, which makes the result
    // repeatable.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
        if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
        return std::get<2>(a) < std::get<2>(b);
    });
    std::map<std::size_t, std::size_t> mapping;
    std::vector<bool> hypothesisTaken(hypothesisNames.size(), false);
    for (const auto& [frames, r, h] : pairs) {
        if (mapping.contains(r) || hypothesisTaken[h]) continue;
        mapping.emplace(r, h);
        hypothesisTaken[h] = true;
    }
    return mapping;
}

std::map<std::string, std::string> FrameTimeline::names(const std::map<std::size_t, std::size_t>& mapping) const {
    std::map<std::string, std::string> named;
    for (const auto& [r, h] : mapping) named.emplace(referenceNames.at(r), hypothesisNames.at(h));
    return named;
}

// Adds one row at a time and, where its best column is taken, moves earlier rows along the
// cheapest chain. For {{-5, -4}, {-6, 0}} row 1 first takes column 1; row 2 then takes it over and
// row 1 moves to column 2, giving {1, 0} at a total of -10. With more rows than columns the search
// would have no free column to end on.
std::vector<std::size_t> FrameTimeline::hungarian(const std::vector<std::vector<std::int64_t>>& cost) {
    const std::size_t n = cost.size();
    if (n == 0) return {};
    const std::size_t m = cost.front().size();
    constexpr std::int64_t infinity = std::numeric_limits<std::int64_t>::max();
    // Rows and columns count from 1 here. u and v are the row and column potentials, p[j] is the
    // row holding column j (0 when free), and way[j] is the column before j on the chain.
    std::vector<std::int64_t> u(n + 1, 0);
    std::vector<std::int64_t> v(m + 1, 0);
    std::vector<std::size_t> p(m + 1, 0);
    std::vector<std::size_t> way(m + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        p[0] = i;
        std::size_t j0 = 0;
        std::vector<std::int64_t> minv(m + 1, infinity);
        std::vector<bool> used(m + 1, false);
        do {
            used[j0] = true;
            const std::size_t i0 = p[j0];
            std::int64_t delta = infinity;
            std::size_t j1 = 0;
            for (std::size_t j = 1; j <= m; ++j) {
                if (used[j]) continue;
                const std::int64_t cur = cost[i0 - 1][j - 1] - u[i0] - v[j];
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                // The strict comparison lets the lower column win a tie.
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Shifting the potentials by delta brings the reduced cost of the chosen column to
            // zero and keeps those of the assigned pairs at zero. Unused columns got a real cost
            // in the first pass, so infinity is not what is being lowered.
            for (std::size_t j = 0; j <= m; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // Walks the chain back to column 0, handing each column the row of the one before it; the
        // new row lands in the last column updated.
        do {
            const std::size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<std::size_t> columns(n, 0);
    for (std::size_t j = 1; j <= m; ++j)
        if (p[j] != 0) columns[p[j] - 1] = j - 1;
    return columns;
}

}  // namespace auren
