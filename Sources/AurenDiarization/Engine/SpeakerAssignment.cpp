/*
 * Maps clustered pieces back to speakers on the track, then turns activity per frame into sample
 * ranges. localSpeakers gives every track frame a vote per speaker, in samples covered by that
 * speaker's pieces, and lets each window's local speakers sum the votes of their active frames.
 * spans works later on activity already combined per track speaker. Both place frame j at samples
 * j · step + lead, so they must keep the same geometry.
 */
#include "AurenDiarization/Engine/SpeakerAssignment.hpp"

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/TrackActivity.hpp"

namespace auren {

std::vector<std::vector<int>> SpeakerAssignment::localSpeakers(const std::vector<TrackSegmentation::Window>& windows,
                                                               const std::vector<EmbeddingPlan::Piece>& pieces,
                                                               const std::vector<std::size_t>& pieceSpeakers,
                                                               std::size_t speakers, const Geometry& geometry) {
    if (pieces.size() != pieceSpeakers.size() || geometry.frameStep < 1) {
        throw AurenError::invalidInput("The speakers of the embedded pieces do not fit the pieces.");
    }
    const auto step = geometry.frameStep;
    // Centres a frame's step within what it sees: with a step of 270 and a field of 991, lead is
    // 360 and frame 0 stands for samples 360 to 630.
    const auto lead = (geometry.receptiveField - step) / 2;
    std::int64_t frames = 0;
    for (const auto& window : windows) {
        frames = std::max(frames, TrackActivity::frameOffset(window.start, step) + window.activity.frames);
    }
    // Per track frame, how much of it each speaker's pieces cover.
    std::vector<double> votes(static_cast<std::size_t>(frames) * speakers, 0.0);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (pieceSpeakers[p] >= speakers) throw AurenError::invalidInput("A piece went to a speaker that does not exist.");
        const auto& piece = pieces[p];
        // The range is a frame wider than needed on each side because integer division truncates;
        // the overlap test drops the excess. In the geometry above, a piece from 1000 to 1500
        // tries frames 1 to 5 and adds 170, 270 and 60 samples to frames 2, 3 and 4.
        const auto first = std::max<std::int64_t>(0, (piece.start - lead) / step - 1);
        const auto last = std::min(frames, (piece.end - lead) / step + 2);
        for (auto j = first; j < last; ++j) {
            const auto from = std::max(piece.start, j * step + lead);
            const auto to = std::min(piece.end, j * step + lead + step);
            if (to > from) votes[static_cast<std::size_t>(j) * speakers + pieceSpeakers[p]] += double(to - from);
        }
    }
    std::vector<std::vector<int>> labels(windows.size());
    std::vector<double> overlap(speakers);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const auto& activity = windows[w].activity;
        const auto width = static_cast<std::size_t>(activity.width);
        const auto offset = TrackActivity::frameOffset(windows[w].start, step);
        labels[w].assign(width, TrackActivity::unassigned);
        for (std::size_t s = 0; s < width; ++s) {
            std::fill(overlap.begin(), overlap.end(), 0.0);
            for (std::int64_t i = 0; i < activity.frames; ++i) {
                // A value of exactly 0.5 counts as inactive, and so does NaN.
                if (!(activity.values[static_cast<std::size_t>(i) * width + s] > 0.5f)) continue;
                const auto frame = static_cast<std::size_t>(offset + i);
                for (std::size_t k = 0; k < speakers; ++k) overlap[k] += votes[frame * speakers + k];
            }
            // On a tie the lowest speaker index wins. Each local speaker chooses on its own, so
            // two in one window may get the same track speaker.
            const auto best = std::max_element(overlap.begin(), overlap.end());
            if (best != overlap.end() && *best > 0) labels[w][s] = static_cast<int>(best - overlap.begin());
        }
    }
    return labels;
}

std::vector<SpeakerAssignment::Span> SpeakerAssignment::spans(const std::vector<std::vector<bool>>& active,
                                                              const Geometry& geometry, std::int64_t gapSamples,
                                                              bool keepApart) {
    const auto step = std::max<std::int64_t>(1, geometry.frameStep);
    const auto lead = (geometry.receptiveField - step) / 2;
    // Whether another speaker than `k` is active in frames [from, to).
    const auto othersIn = [&](std::size_t k, std::size_t from, std::size_t to) {
        for (std::size_t other = 0; other < active.size(); ++other) {
            if (other == k) continue;
            // Activity lists may differ in length; frames past the end of one count as inactive.
            for (auto j = from; j < std::min(to, active[other].size()); ++j) {
                if (active[other][j]) return true;
            }
        }
        return false;
    };
    std::vector<Span> result;
    for (std::size_t k = 0; k < active.size(); ++k) {
        std::vector<Span> runs;
        std::size_t lastFrame = 0;
        const auto& frames = active[k];
        for (std::size_t j = 0; j < frames.size(); ++j) {
            if (!frames[j]) continue;
            const auto at = static_cast<std::int64_t>(j) * step + lead;
            const auto start = std::max<std::int64_t>(0, at);
            const auto end = std::min(geometry.trackSamples, at + step);
            // Frames wholly outside the track are skipped and do not move lastFrame.
            if (end <= start) continue;
            // Neighbouring frames are 0 samples apart, so the minimum of 1 joins them even with
            // gapSamples at 0. With a step of 270, active frames 0 and 2 lie 270 apart and join
            // only from a gapSamples of 271. For neighbours the range given to othersIn is empty,
            // so keepApart never splits an unbroken run.
            const bool joins = !runs.empty() && start - runs.back().end < std::max<std::int64_t>(gapSamples, 1) &&
                               !(keepApart && othersIn(k, lastFrame + 1, j));
            if (joins) {
                runs.back().end = end;
            } else {
                runs.push_back({k, start, end});
            }
            lastFrame = j;
        }
        result.insert(result.end(), runs.begin(), runs.end());
    }
    // The runs were gathered speaker by speaker, so they need sorting to follow the track's time.
    std::stable_sort(result.begin(), result.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.speaker < b.speaker;
    });
    return result;
}

}  // namespace auren
