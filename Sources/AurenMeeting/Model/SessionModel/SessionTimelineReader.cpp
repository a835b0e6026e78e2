/*
 * Turns a session's event journal into gaps, markers and a count of skipped entries. One pass over
 * the events gathers candidate gaps, markers, and the ranges of pauses and sleeps. After that pass
 * the ranges still open are closed, the candidates are cut by them, and the pieces of different
 * tracks are joined and sorted. The order matters, because the end of a pause can stand in the
 * journal after the gap that it covers. Times are seconds parsed from text, and values that are
 * not finite are turned away at the parser, so the comparisons further down never meet a NaN.
 */
#include "AurenMeeting/Model/SessionModel/SessionTimelineReader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::SessionTimelineReader {

namespace {

// Shorter gaps and pieces are not worth telling.
constexpr double timelineShortestGap = TimelineGap::shortestSeconds;
// A gap of an unknown reason must last longer than this to be told.
constexpr double timelineShortestUnknownGap = 1.0;
// How far apart the ends of one gap on both tracks may lie.
constexpr double timelineTrackTolerance = 1.0;

// A detail as a finite number: the whole text must be a decimal number.
std::optional<double> timelineNumber(const std::map<std::string, std::string>& details, const std::string& key) {
    const auto found = details.find(key);
    if (found == details.end()) return std::nullopt;
    const std::string& text = found->second;
    double value = 0;
    // from_chars ignores the locale and stops at the first character that does not fit: "12.5"
    // gives 12.5, while "12.5s" stops early and is refused by the end check. It also accepts "inf"
    // and "nan", which is why isfinite is tested too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> timelineNonEmpty(const std::map<std::string, std::string>& details, const std::string& key) {
    const auto found = details.find(key);
    if (found == details.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// One open-and-close kind of entry (a pause, a sleep): its open start and
// the ranges closed so far.
struct TimelineSpans {
    std::optional<double> open;
    std::vector<Range> ranges;

    // A second start while one is open is ignored, so the earliest counts: paused at 10, paused at
    // 12 and resumed at 20 gives the range 10 to 20.
    void begin(double at) {
        if (!open) open = at;
    }
    // An end without a start does nothing. An end that lies before its start adds no range, which
    // keeps lower ≤ upper, but it still closes the span so that the next start counts afresh.
    void end(double at) {
        if (!open) return;
        if (*open <= at) ranges.push_back({*open, at});
        open.reset();
    }
    // An open span covers the rest of the recording.
    void finish() {
        // The largest double is never strictly inside a gap, so this bound makes no cut in split,
        // yet the range covers whatever follows its start.
        if (open) ranges.push_back({*open, std::numeric_limits<double>::max()});
        open.reset();
    }
};

bool timelineCovers(const std::vector<Range>& ranges, double at) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return r.lower <= at && at <= r.upper; });
}

// Orders by start, then track, then reason. A gap without a track compares as an empty name and so
// comes before named tracks.
bool timelineGapBefore(const TimelineGap& a, const TimelineGap& b) {
    if (a.start != b.start) return a.start < b.start;
    const std::string& trackA = a.track ? *a.track : std::string();
    const std::string& trackB = b.track ? *b.track : std::string();
    if (trackA != trackB) return trackA < trackB;
    return a.reason.rawValue < b.reason.rawValue;
}

// Needs g.track to be set, as it is dereferenced unchecked; mergeTracks tests it in its loop
// condition. h may lack a track and then does not join.
bool timelineJoins(const TimelineGap& g, const TimelineGap& h) {
    return h.track && *h.track != *g.track && h.reason == g.reason &&
           std::fabs(h.start - g.start) <= timelineTrackTolerance && std::fabs(h.end - g.end) <= timelineTrackTolerance;
}

}  // namespace

// The set is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::set<GapReason>& knownReasons() {
    static const std::set<GapReason> reasons{GapReason::paused,           GapReason::sleep,
                                             GapReason::deviceChanged,    GapReason::captureRestarted,
                                             GapReason::audioUnavailable, GapReason::overflow,
                                             GapReason::audioGap,         GapReason::redacted};
    return reasons;
}

Timeline readTimeline(const std::filesystem::path& session, const SystemEnv& env) {
    return timeline(SessionArchive::readEvents(session, env));
}

std::pair<std::vector<TimelineGap>, std::vector<TimelineMarker>> read(const std::filesystem::path& session,
                                                                   const SystemEnv& env) {
    Timeline result = readTimeline(session, env);
    return {std::move(result.gaps), std::move(result.markers)};
}

Timeline timeline(const EventJournal& journal) {
    Timeline result;
    // A torn last line counts as one skipped entry: two unreadable lines and a torn tail start the
    // count at 3.
    result.skippedEvents = journal.unreadableLines + (journal.tornTail ? 1 : 0);
    TimelineSpans pauses;
    TimelineSpans sleeps;
    std::vector<TimelineGap> candidates;
    for (const ArchiveEvent& event : journal.events) {
        const std::optional<double> at = timelineNumber(event.details, "at");
        if (event.kind == MeetingEventKind::audioDiscontinuity) {
            // gap returns nothing for unusable bounds and also for gaps too short to tell. The
            // bounds are tested here first so that the former alone count as skipped.
            if (!timelineNumber(event.details, "previousEnd") || !timelineNumber(event.details, "nextStart")) {
                ++result.skippedEvents;
            } else if (auto found = gap(event.details)) {
                candidates.push_back(std::move(*found));
            }
            continue;
        }
        const bool timed = event.kind == MeetingEventKind::paused || event.kind == MeetingEventKind::resumed ||
                           event.kind == MeetingEventKind::systemWillSleep ||
                           event.kind == MeetingEventKind::didWake || event.kind == MeetingEventKind::marker;
        // Other kinds of event are passed over without being counted. "at" is required just for
        // the kinds above, so a discontinuity without it is still used.
        if (!timed) continue;
        if (!at) {
            ++result.skippedEvents;
        } else if (event.kind == MeetingEventKind::paused) {
            pauses.begin(*at);
        } else if (event.kind == MeetingEventKind::resumed) {
            pauses.end(*at);
        } else if (event.kind == MeetingEventKind::systemWillSleep) {
            sleeps.begin(*at);
        } else if (event.kind == MeetingEventKind::didWake) {
            sleeps.end(*at);
        } else {
            result.markers.push_back(TimelineMarker{*at, timelineNonEmpty(event.details, "label")});
        }
    }
    // Has to run before the cutting below: a pause that was never resumed is not in the ranges
    // until it is finished.
    pauses.finish();
    sleeps.finish();

    std::vector<TimelineGap> pieces;
    for (const TimelineGap& candidate : candidates) {
        // Cutting comes before joining because mergeTracks compares reasons and times, and both
        // are final only once a gap is in pieces.
        for (TimelineGap& piece : split(candidate, pauses.ranges, sleeps.ranges)) pieces.push_back(std::move(piece));
    }
    result.gaps = mergeTracks(pieces);
    // mergeTracks already returns the gaps by start; this sort settles the order of equal starts
    // by track and reason.
    std::stable_sort(result.gaps.begin(), result.gaps.end(), timelineGapBefore);
    std::stable_sort(result.markers.begin(), result.markers.end(),
                     [](const TimelineMarker& a, const TimelineMarker& b) { return a.at < b.at; });
    return result;
}

std::optional<TimelineGap> gap(const std::map<std::string, std::string>& details) {
    const std::optional<double> previousEnd = timelineNumber(details, "previousEnd");
    const std::optional<double> nextStart = timelineNumber(details, "nextStart");
    if (!previousEnd || !nextStart) return std::nullopt;
    const double length = *nextStart - *previousEnd;
    // A next start that lies before the previous end gives a negative length and is dropped here
    // as well.
    if (length <= timelineShortestGap) return std::nullopt;
    const auto reasonDetail = details.find("reason");
    const GapReason reason(reasonDetail == details.end() ? std::string() : reasonDetail->second);
    TimelineGap result{timelineNonEmpty(details, "track"), *previousEnd, *nextStart, reason};
    // Known reasons return before the one-second test: a "paused" gap of 0.2 s is kept, while one
    // of 0.2 s with an unknown reason is not.
    if (knownReasons().contains(reason)) return result;
    if (reason.rawValue == "formatChanged" || length <= timelineShortestUnknownGap) return std::nullopt;
    result.reason = GapReason::audioGap;
    return result;
}

// Example: a deviceChanged gap from 10 to 20, a pause from 12 to 15 and a sleep from 14 to 18 give
// the cuts 10, 12, 14, 15, 18, 20. The pieces are deviceChanged 10 to 12, paused 12 to 15 (two
// pieces joined), sleep 15 to 18 and deviceChanged 18 to 20.
std::vector<TimelineGap> split(const TimelineGap& gap, const std::vector<Range>& pauses,
                               const std::vector<Range>& sleeps) {
    std::vector<double> cuts{gap.start, gap.end};
    for (const auto* ranges : {&pauses, &sleeps}) {
        for (const Range& range : *ranges) {
            for (const double bound : {range.lower, range.upper}) {
                if (gap.start < bound && bound < gap.end) cuts.push_back(bound);
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    // A pause that ends where a sleep begins adds the same cut twice, which would make a piece of
    // no length.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<TimelineGap> pieces;
    for (std::size_t index = 0; index + 1 < cuts.size(); ++index) {
        const double a = cuts[index];
        const double b = cuts[index + 1];
        // No range begins or ends inside a piece, so its middle speaks for the whole of it. The
        // ends would not do: ranges are closed, and a cut point can belong to the range on either
        // side.
        const double middle = (a + b) * 0.5;
        const GapReason& reason = timelineCovers(pauses, middle)   ? GapReason::paused
                                  : timelineCovers(sleeps, middle) ? GapReason::sleep
                                                                   : gap.reason;
        // The exact comparison of doubles holds because both values were copied from the same
        // entry of cuts.
        if (!pieces.empty() && pieces.back().reason == reason && pieces.back().end == a) {
            pieces.back().end = b;
        } else {
            pieces.push_back(TimelineGap{gap.track, a, b, reason});
        }
    }
    // Short pieces are dropped after neighbours were joined, so two touching pieces of 0.04 s with
    // one reason survive as 0.08 s. A dropped piece leaves a hole; the pieces around it are not
    // joined afterwards.
    std::vector<TimelineGap> kept;
    for (const TimelineGap& piece : pieces) {
        if (piece.end - piece.start > timelineShortestGap) kept.push_back(piece);
    }
    // A gap of 0.08 s cut in the middle has two pieces of 0.04 s and would vanish altogether;
    // keeping one piece still reports it. max_element returns the first of equals.
    if (kept.empty() && !pieces.empty()) {
        const auto longest = std::max_element(pieces.begin(), pieces.end(), [](const auto& x, const auto& y) {
            return x.end - x.start < y.end - y.start;
        });
        kept.push_back(*longest);
    }
    return kept;
}

std::vector<TimelineGap> mergeTracks(const std::vector<TimelineGap>& gaps) {
    // Sorts indices instead of gaps. joined is indexed by a gap's place in the input, not by its
    // position in this order.
    std::vector<std::size_t> order(gaps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return gaps[a].start < gaps[b].start; });
    std::vector<bool> joined(gaps.size(), false);
    std::vector<TimelineGap> result;
    for (std::size_t position = 0; position < order.size(); ++position) {
        const TimelineGap& g = gaps[order[position]];
        if (joined[order[position]]) continue;
        joined[order[position]] = true;
        std::optional<std::size_t> partner;
        // Searching forward is enough, since gaps earlier in the order have been joined or emitted
        // by now. The test of g.track must stay ahead of timelineJoins, which dereferences it.
        for (std::size_t later = position + 1; g.track && later < order.size() && !partner; ++later) {
            if (!joined[order[later]] && timelineJoins(g, gaps[order[later]])) partner = order[later];
        }
        if (!partner) {
            result.push_back(g);
            continue;
        }
        const TimelineGap& h = gaps[*partner];
        joined[*partner] = true;
        // Example: "mic" 10.0 to 15.0 and "system" 10.4 to 15.9 with one reason differ by 0.4 s
        // and 0.9 s, and become one gap from 10.0 to 15.9 without a track.
        result.push_back(TimelineGap{std::nullopt, std::min(g.start, h.start), std::max(g.end, h.end), g.reason});
    }
    return result;
}

}  // namespace auren::SessionTimelineReader
