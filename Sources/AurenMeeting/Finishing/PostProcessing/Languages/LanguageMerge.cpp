#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "AurenCore/Base/SideBySide.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMergeUnits.hpp"

namespace auren::LanguageMerge {

namespace {

// Half-open runs of word indices judged echo, disjoint and in order.
using EchoRuns = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr double defaultWindowSeconds = 3.0;
constexpr double windowIndexLimit = 1e15;

// The pieces of a text between runs of white space (line breaks are no
// white space here), empty pieces not counted.
std::int64_t mergeWhitespacePieces(std::string_view text) {
    std::int64_t count = 0;
    bool inPiece = false;
    for (std::size_t at = 0; at < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, at);
        const bool space = Unicode::isWhitespace(scalar.value);
        if (!space && !inPiece) ++count;
        inPiece = !space;
        at += scalar.length;
    }
    return count;
}

// Step 1: the units of one segment, in order, each handed to place(unit)
// when wanted(the middle that puts it in a window) holds.
template <class Wanted, class Place>
void eachUnitOf(const TranscriptSegment& segment, std::size_t candidate, std::size_t segmentIndex,
                const Wanted& wanted, const Place& place) {
    const double segmentMiddle = (segment.start + segment.end) * 0.5;
    if (!segment.words.empty()) {
        for (std::size_t index = 0; index < segment.words.size(); ++index) {
            const TimedWord& word = segment.words[index];
            const double wordMiddle = (word.start + word.end) * 0.5;
            const double middle = std::isfinite(wordMiddle) ? wordMiddle : segmentMiddle;
            if (!wanted(middle)) continue;
            std::optional<double> confidence;
            if (word.confidence && std::isfinite(*word.confidence)) confidence = word.confidence;
            place(Unit{candidate, segmentIndex, index, middle, Unicode::trimmedWhitespace(word.text), confidence, 1,
                       0});
        }
        return;
    }
    if (!wanted(segmentMiddle)) return;
    std::string text = Unicode::trimmedWhitespace(segment.text);
    if (text.empty()) return;
    const std::int64_t count = mergeWhitespacePieces(text);
    place(Unit{candidate, segmentIndex, std::nullopt, segmentMiddle, std::move(text), std::nullopt, count, 0});
}

// Step 2: a candidate's echo words by segment id, as disjoint runs.
std::map<std::string, EchoRuns> echoRunsOf(const std::vector<WordSpan>& echo) {
    std::map<std::string, EchoRuns> runs;
    for (const auto& span : echo)
        if (span.first < span.end) runs[span.segmentID].emplace_back(span.first, span.end);
    for (auto& [id, list] : runs) {
        std::sort(list.begin(), list.end());
        EchoRuns joined;
        for (const auto& run : list) {
            if (!joined.empty() && run.first <= joined.back().second)
                joined.back().second = std::max(joined.back().second, run.second);
            else
                joined.push_back(run);
        }
        list = std::move(joined);
    }
    return runs;
}

// How many indices of `runs` lie in [from, to).
std::int64_t echoIndicesWithin(const EchoRuns& runs, std::int64_t from, std::int64_t to) {
    std::int64_t count = 0;
    for (const auto& [first, end] : runs) {
        const std::int64_t low = std::max(first, from);
        const std::int64_t high = std::min(end, to);
        if (low < high) count += high - low;
    }
    return count;
}

// The echo words of a unit of a segment with echo `runs`: its word's, or
// those among the first wordCount of a segment without timed words.
std::int64_t echoWordsOf(const EchoRuns& runs, const Unit& unit) {
    if (!unit.word) return echoIndicesWithin(runs, 0, unit.wordCount);
    const auto word = static_cast<std::int64_t>(*unit.word);
    return echoIndicesWithin(runs, word, word + 1);
}

std::int64_t windowIndexOf(double middle, double divisor) {
    const double quotient = middle / divisor;
    if (!std::isfinite(quotient)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::floor(quotient), -windowIndexLimit, windowIndexLimit));
}

// The segments step 3 goes over: those of candidate `c`, with the echo runs
// that count their echo words and the window divisor.
struct CandidateSegments {
    const Candidate& candidate;
    std::size_t c;
    const std::map<std::string, EchoRuns>& echo;
    double divisor;
};

// Step 3 over the segments of candidate `c`: each unit in a window that
// wanted(window index) takes, its echo words counted by `echo` (the
// candidate's runs), handed to place(the windows of its track in `tracks`,
// its window index, the unit), in segment order. Every segment's track gets
// its entry in `tracks`; a segment that visits(its index) declines has no
// unit wanted.
template <class Tracks, class Wanted, class Place, class Visits>
void gatherSegments(const CandidateSegments& of, Tracks& tracks, const Wanted& wanted, const Place& place,
                    const Visits& visits) {
    const Candidate& candidate = of.candidate;
    const std::size_t c = of.c;
    const std::map<std::string, EchoRuns>& echo = of.echo;
    const double divisor = of.divisor;
    const auto& segments = candidate.segments;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const TranscriptSegment& segment = segments[s];
        if (!visits(s)) {
            tracks[segment.track];
            continue;
        }
        const EchoRuns* runs = nullptr;
        if (segment.track != TrackName::system && !echo.empty()) {
            const auto found = echo.find(segment.id);
            if (found != echo.end()) runs = &found->second;
        }
        auto& windows = tracks[segment.track];
        std::int64_t index = 0;
        eachUnitOf(
            segment, c, s,
            [&](double middle) {
                index = windowIndexOf(middle, divisor);
                return wanted(index);
            },
            [&](Unit&& unit) {
                if (runs) unit.echoWords = echoWordsOf(*runs, unit);
                place(windows, index, std::move(unit));
            });
    }
}

// Step 3: every unit in the bucket of its track, window and candidate.
std::map<Track, TrackWindows> gather(const std::vector<Candidate>& candidates, double divisor) {
    std::map<Track, TrackWindows> tracks;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const auto echo = echoRunsOf(candidates[c].echo);
        gatherSegments(
            {candidates[c], c, echo, divisor}, tracks, [](std::int64_t) { return true; },
            [&](TrackWindows& windows, std::int64_t index, Unit&& unit) {
                Window& window = windows[index];
                if (window.empty()) window.resize(candidates.size());
                window[c].push_back(std::move(unit));
            },
            [](std::size_t) { return true; });
    }
    return tracks;
}

// visit(track, its value) for each track in the order windows are scored:
// the system track first, then the others in track order. Stops at the
// first visit that returns false, and then returns false.
template <class Tracks, class Visit>
bool eachTrackInScoringOrder(Tracks& tracks, const Visit& visit) {
    const auto system = tracks.find(Track{TrackName::system});
    if (system != tracks.end() && !visit(system->first, system->second)) return false;
    for (auto track = tracks.begin(); track != tracks.end(); ++track)
        if (track != system && !visit(track->first, track->second)) return false;
    return true;
}

// Every unit in its window, and the raw choice (step 4) of each window in
// scoring order.
struct Gathered {
    std::map<Track, TrackWindows> tracks;
    std::vector<std::size_t> raw;
};

// Steps 3 and 4 on the calling thread with one scorer.
Gathered gatheredOnOneThread(const std::vector<Candidate>& candidates, double divisor,
                             const std::vector<std::string>& languages, const LanguageScorer& scorer) {
    Gathered gathered{gather(candidates, divisor), {}};
    eachTrackInScoringOrder(gathered.tracks, [&](const Track&, const TrackWindows& windows) {
        for (const auto& entry : windows) gathered.raw.push_back(choose(entry.second, languages, scorer));
        return true;
    });
    return gathered;
}

// The windows of one run of the side-by-side merge, with their raw choices:
// per track, one for each of its windows in order. A run that failed keeps
// its error and where it met it: the track's rank in scoring order and the
// window (its gathering failing before any window).
struct WindowRun {
    std::int64_t from = 0;  // the run's window indices: from ... to - 1
    std::int64_t to = 0;
    std::map<Track, TrackWindows> tracks;
    std::map<Track, std::vector<std::size_t>> raw;
    std::exception_ptr error;
    std::size_t failedTrack = 0;
    std::int64_t failedWindow = std::numeric_limits<std::int64_t>::min();
};

// Step 4 over a run's windows in scoring order, the system track first;
// stops at the first failure.
void scoreWindowRun(WindowRun& run, const std::vector<std::string>& languages, const LanguageScorer& scorer) {
    std::size_t rank = 0;
    const auto score = [&](const Track& track, const TrackWindows& windows) {
        std::vector<std::size_t>& raw = run.raw[track];
        raw.reserve(windows.size());
        for (const auto& [index, window] : windows) {
            try {
                raw.push_back(choose(window, languages, scorer));
            } catch (...) {
                run.error = std::current_exception();
                run.failedTrack = rank;
                run.failedWindow = index;
                return false;
            }
        }
        ++rank;
        return true;
    };
    eachTrackInScoringOrder(run.tracks, score);
}

// The lowest and highest window index of each segment's units, by
// candidate and segment; a segment without units has max() ... min().
using Reach = std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>>;

Reach reachOf(const std::vector<Candidate>& candidates, double divisor) {
    Reach reach(candidates.size());
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const auto& segments = candidates[c].segments;
        reach[c].reserve(segments.size());
        for (std::size_t s = 0; s < segments.size(); ++s) {
            std::pair<std::int64_t, std::int64_t> windows{std::numeric_limits<std::int64_t>::max(),
                                                          std::numeric_limits<std::int64_t>::min()};
            eachUnitOf(
                segments[s], c, s,
                [&](double middle) {
                    const std::int64_t window = windowIndexOf(middle, divisor);
                    windows = {std::min(windows.first, window), std::max(windows.second, window)};
                    return false;
                },
                [](Unit&&) {});
            reach[c].push_back(windows);
        }
    }
    return reach;
}

// Bounds that cut the windows into up to `count` runs of about as many
// segments: the lowest window indices of the segments at even ranks, each
// bound above the one before.
std::vector<std::int64_t> windowRunBounds(const Reach& reach, std::size_t count) {
    std::vector<std::int64_t> firsts;
    for (const auto& segments : reach) {
        for (const auto& [first, last] : segments)
            if (first <= last) firsts.push_back(first);
    }
    std::vector<std::int64_t> bounds{std::numeric_limits<std::int64_t>::min()};
    for (std::size_t run = 1; run < count && !firsts.empty(); ++run) {
        const auto rank = firsts.begin() + static_cast<std::ptrdiff_t>(run * firsts.size() / count);
        std::nth_element(firsts.begin(), rank, firsts.end());
        if (*rank > bounds.back()) bounds.push_back(*rank);
    }
    bounds.push_back(std::numeric_limits<std::int64_t>::max());
    return bounds;
}

// The echo words of the units of the runs' windows gathered without them,
// counted by `echoes` (each candidate's runs) as gatherSegments counts them.
void countEchoWords(std::vector<WindowRun>& runs, const std::vector<Candidate>& candidates,
                    const std::vector<std::map<std::string, EchoRuns>>& echoes) {
    // The runs of each candidate's segments that are not on the system track.
    std::vector<std::vector<const EchoRuns*>> bySegment(candidates.size());
    bool any = false;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (echoes[c].empty()) continue;
        const auto& segments = candidates[c].segments;
        bySegment[c].assign(segments.size(), nullptr);
        for (std::size_t s = 0; s < segments.size(); ++s) {
            if (segments[s].track == TrackName::system) continue;
            const auto found = echoes[c].find(segments[s].id);
            if (found == echoes[c].end()) continue;
            bySegment[c][s] = &found->second;
            any = true;
        }
    }
    if (!any) return;
    for (WindowRun& run : runs) {
        for (auto& [track, windows] : run.tracks) {
            if (track == Track{TrackName::system}) continue;
            for (auto& [index, window] : windows) {
                for (std::size_t c = 0; c < window.size(); ++c) {
                    if (bySegment[c].empty()) continue;
                    for (Unit& unit : window[c])
                        if (const EchoRuns* found = bySegment[c][unit.segment]) unit.echoWords = echoWordsOf(*found, unit);
                }
            }
        }
    }
}

// How the side-by-side runs go: the scorers they use (one per run, more
// made by makeScorer when there are fewer), how many parts the windows are
// cut into, and where the echo words come from afterwards (when given).
struct SideBySideRuns {
    std::vector<LanguageScorer>& scorers;
    const std::function<LanguageScorer()>& makeScorer;
    std::size_t parts;
    const EchoOf& echo;
};

// Steps 3 and 4 in runs side by side, each over a range of window indices
// of every track: a run gathers the units of its windows from every
// candidate (in segment order, as gather does) and scores them with its own
// scorer. With `echo`, the units are gathered without their echo words,
// which are counted from echo(c) once the runs have ended. The runs'
// windows are then joined in order, and their raw choices laid out in
// scoring order.
Gathered gatheredSideBySide(const std::vector<Candidate>& candidates, double divisor,
                            const std::vector<std::string>& languages, const SideBySideRuns& side) {
    std::vector<LanguageScorer>& scorers = side.scorers;
    const std::function<LanguageScorer()>& makeScorer = side.makeScorer;
    const std::size_t parts = side.parts;
    const EchoOf& echo = side.echo;
    // A run passes over the segments with no unit in its windows.
    const Reach reach = reachOf(candidates, divisor);
    const std::vector<std::int64_t> bounds = windowRunBounds(reach, std::max<std::size_t>(1, parts));
    const std::size_t count = bounds.size() - 1;
    while (scorers.size() < count) scorers.push_back(makeScorer());
    std::vector<std::map<std::string, EchoRuns>> echoes(candidates.size());
    if (!echo) {
        for (std::size_t c = 0; c < candidates.size(); ++c) echoes[c] = echoRunsOf(candidates[c].echo);
    }

    std::vector<WindowRun> runs(count);
    runSideBySide(count, [&](std::size_t index) {
        WindowRun& run = runs[index];
        run.from = bounds[index];
        run.to = bounds[index + 1];
        try {
            for (std::size_t c = 0; c < candidates.size(); ++c) {
                gatherSegments(
                    {candidates[c], c, echoes[c], divisor}, run.tracks,
                    [&run](std::int64_t window) { return window >= run.from && window < run.to; },
                    [&](TrackWindows& windows, std::int64_t window, Unit&& unit) {
                        Window& units = windows[window];
                        if (units.empty()) units.resize(candidates.size());
                        units[c].push_back(std::move(unit));
                    },
                    [&](std::size_t s) { return reach[c][s].second >= run.from && reach[c][s].first < run.to; });
            }
        } catch (...) {
            run.error = std::current_exception();
            return;
        }
        scoreWindowRun(run, languages, scorers[index]);
    });
    if (echo) {
        for (std::size_t c = 0; c < candidates.size(); ++c) echoes[c] = echoRunsOf(echo(c));
        countEchoWords(runs, candidates, echoes);
    }
    // The failure the one-thread merge would meet first.
    const WindowRun* failed = nullptr;
    for (const WindowRun& run : runs) {
        if (!run.error) continue;
        if (!failed ||
            std::tie(run.failedTrack, run.failedWindow) < std::tie(failed->failedTrack, failed->failedWindow))
            failed = &run;
    }
    if (failed) std::rethrow_exception(failed->error);

    Gathered gathered;
    for (WindowRun& run : runs) {
        for (auto& [track, windows] : run.tracks) {
            TrackWindows& into = gathered.tracks[track];
            while (!windows.empty()) into.insert(into.end(), windows.extract(windows.begin()));
        }
    }
    eachTrackInScoringOrder(gathered.tracks, [&](const Track& track, const TrackWindows&) {
        for (WindowRun& run : runs) {
            const auto found = run.raw.find(track);
            if (found == run.raw.end()) continue;
            gathered.raw.insert(gathered.raw.end(), found->second.begin(), found->second.end());
        }
        return true;
    });
    return gathered;
}

using Gathering = std::function<Gathered(const std::vector<Candidate>& candidates, double divisor,
                                         const std::vector<std::string>& languages)>;

double mergeWindowDivisor(const Parameters& parameters) {
    return parameters.windowSeconds > 0 && std::isfinite(parameters.windowSeconds) ? parameters.windowSeconds
                                                                                   : defaultWindowSeconds;
}

// Steps 3 to 10, steps 3 and 4 done by `gathering`; the windows are handed
// to `disposal`, when given, once the result is made.
Result mergeWith(const std::vector<Candidate>& candidates, const Parameters& parameters, const Gathering& gathering,
                 std::vector<Candidate>* movable = nullptr, BesideRelease* disposal = nullptr) {
    Result result;
    if (candidates.empty()) return result;
    std::vector<std::string> languages;
    for (const auto& candidate : candidates) languages.push_back(candidate.language);

    Gathered gathered = gathering(candidates, mergeWindowDivisor(parameters), languages);
    const std::map<Track, TrackWindows>& tracks = gathered.tracks;
    const std::size_t* raw = gathered.raw.data();
    // The system track first: the microphone's echo windows follow it.
    Choices system;
    std::size_t next = 0;
    const auto systemTrack = tracks.find(Track{TrackName::system});
    if (systemTrack != tracks.end()) {
        system = choices(systemTrack->second, raw, {}, parameters.switchWindows);
        next = systemTrack->second.size();
    }

    Summary& summary = result.summary;
    std::vector<const Unit*> chosen;  // into `tracks`
    for (const auto& [track, windows] : tracks) {
        Choices picked;
        if (track == Track{TrackName::system}) {
            picked = system;
        } else {
            picked = choices(windows, raw + next, system, parameters.switchWindows);
            next += windows.size();
        }
        std::optional<std::size_t> previous;
        for (const auto& [index, window] : windows) {
            const auto found = picked.find(index);
            const std::size_t c = found == picked.end() ? 0 : found->second;
            const std::string& language = languages[c];
            summary.windows += 1;
            summary.windowsByLanguage[language] += 1;
            if (previous && *previous != c) summary.switches += 1;
            previous = c;
            std::int64_t& words = summary.wordsByLanguage[language];
            for (const Unit& unit : window[c]) {
                words += unit.wordCount;
                chosen.push_back(&unit);
            }
        }
    }
    result.segments = segmentsFrom(chosen, candidates, movable);
    if (disposal) disposal->release(std::move(gathered));
    return result;
}

// A side-by-side merge over `parts`: what it keeps whole moves out of
// `movable`, its echo words come from `echo` and its windows go to
// `disposal`, each when given.
struct SideBySideMerge {
    std::size_t parts = 1;
    std::vector<Candidate>* movable = nullptr;
    const EchoOf* echo = nullptr;
    BesideRelease* disposal = nullptr;
};

// The side-by-side merge.
Result mergedSideBySide(const std::vector<Candidate>& candidates, const Parameters& parameters,
                        const std::function<LanguageScorer()>& makeScorer, const SideBySideMerge& request) {
    std::vector<LanguageScorer> scorers;
    scorers.push_back(makeScorer());
    const EchoOf none;
    const EchoOf& echo = request.echo ? *request.echo : none;
    return mergeWith(
        candidates, parameters,
        [&](const std::vector<Candidate>& all, double divisor, const std::vector<std::string>& languages) {
            return gatheredSideBySide(all, divisor, languages, {scorers, makeScorer, request.parts, echo});
        },
        request.movable, request.disposal);
}

}  // namespace

Result merge(const std::vector<Candidate>& candidates, const Parameters& parameters, const LanguageScorer& scorer) {
    return mergeWith(candidates, parameters,
                     [&scorer](const std::vector<Candidate>& all, double divisor,
                               const std::vector<std::string>& languages) {
                         return gatheredOnOneThread(all, divisor, languages, scorer);
                     });
}

Result mergeSideBySide(const std::vector<Candidate>& candidates, const Parameters& parameters,
                       const std::function<LanguageScorer()>& makeScorer, std::size_t parts) {
    return mergedSideBySide(candidates, parameters, makeScorer, {.parts = parts});
}

Result mergeSideBySide(const std::vector<Candidate>& candidates, const Parameters& parameters,
                       const std::function<LanguageScorer()>& makeScorer) {
    return mergeSideBySide(candidates, parameters, makeScorer, partsFor(candidates));
}

Result mergeSideBySideFrom(std::vector<Candidate>& candidates, const Parameters& parameters,
                           const std::function<LanguageScorer()>& makeScorer, std::size_t parts,
                           const EchoOf& echo, BesideRelease& disposal) {
    return mergedSideBySide(candidates, parameters, makeScorer,
                            {.parts = parts, .movable = &candidates, .echo = &echo, .disposal = &disposal});
}

std::size_t partsFor(const std::vector<Candidate>& candidates) {
    std::size_t segments = 0;
    for (const auto& candidate : candidates) segments += candidate.segments.size();
    return partsFor(segments);
}

std::size_t partsFor(std::size_t segments) {
    if (segments < 2 * segmentsPerPart) return 1;
    return partsFor(segments, usableCores());
}

std::size_t partsFor(std::size_t segments, std::size_t cores) noexcept {
    if (segments < 2 * segmentsPerPart) return 1;
    return std::max<std::size_t>(1, std::min({maximumParts, cores, segments / segmentsPerPart}));
}

}  // namespace auren::LanguageMerge
