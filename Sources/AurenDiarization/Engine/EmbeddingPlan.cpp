/*
 * Turns the per-frame speaker activity of overlapping windows into half-open sample ranges of the
 * track, keeping no state between calls. `pieces` first calls `stretches`, which checks the
 * settings and builds runs window by window, then speaker by speaker; after that it settles which
 * window keeps a run, cuts long runs and trims the results. Ownership is worked out from
 * neighbouring window centres, so the windows must come in ascending order of start.
 */
#include "AurenDiarization/Engine/EmbeddingPlan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

void checkEmbeddingPlanSettings(const EmbeddingPlan::Settings& settings) {
    const bool finite = std::isfinite(settings.sampleRate) && std::isfinite(settings.minimumSeconds) &&
                        std::isfinite(settings.gapSeconds) && std::isfinite(settings.pieceSeconds) &&
                        std::isfinite(settings.lengthQuantumSeconds);
    // The upper limits also keep the conversion to samples small: 3600 s at 192000 Hz is
    // 691200000, far inside 64 bits.
    if (!finite || !(settings.sampleRate > 0) || settings.sampleRate > 192000 || settings.frameStep < 1 ||
        settings.receptiveField < 1 || settings.windowSamples < 1 || settings.minimumSeconds < 0 ||
        settings.gapSeconds < 0 || settings.lengthQuantumSeconds < 0 ||
        !(settings.pieceSeconds >= settings.minimumSeconds) || settings.pieceSeconds > 3600 ||
        settings.minimumSeconds > 3600 || settings.gapSeconds > 3600 || settings.lengthQuantumSeconds > 3600) {
        throw AurenError::invalidInput("The speaker embedding's stretch settings are out of range.");
    }
}

std::int64_t embeddingPlanSamples(double seconds, double rate) { return std::llround(seconds * rate); }

}  // namespace

std::vector<EmbeddingPlan::Piece> EmbeddingPlan::stretches(const std::vector<TrackSegmentation::Window>& windows,
                                                           std::int64_t trackSamples, const Settings& settings) {
    checkEmbeddingPlanSettings(settings);
    const auto step = settings.frameStep;
    // With a step of 160 and a field of 400 the lead is 120, so frame 0 of a window starting at 0
    // stands for samples 120 to 279.
    const auto lead = (settings.receptiveField - step) / 2;
    const auto gap = embeddingPlanSamples(settings.gapSeconds, settings.sampleRate);
    const auto minimum = embeddingPlanSamples(settings.minimumSeconds, settings.sampleRate);
    std::vector<Piece> found;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const auto& window = windows[w];
        const auto& activity = window.activity;
        const auto width = static_cast<std::size_t>(activity.width);
        const auto first = std::max<std::int64_t>(0, window.start);
        const auto last = std::min(window.start + settings.windowSamples, trackSamples);
        for (std::size_t s = 0; s < width; ++s) {
            std::vector<Piece> runs;
            for (std::int64_t i = 0; i < activity.frames; ++i) {
                const auto row = static_cast<std::size_t>(i) * width;
                bool alone = activity.values[row + s] > 0.5f;
                for (std::size_t other = 0; settings.excludeOverlap && alone && other < width; ++other) {
                    if (other != s && activity.values[row + other] > 0.5f) alone = false;
                }
                if (!alone) continue;
                const auto start = std::max(first, window.start + i * step + lead);
                const auto end = std::min(last, window.start + i * step + lead + step);
                if (end <= start) continue;
                // Adjacent frames differ by 0, so the floor of 1 joins them even with a gap
                // setting of 0. With 1600 samples, a silence of 1599 is closed and one of 1600
                // starts a new run. A closed gap becomes part of the run, even where it was a
                // brief overlap with another speaker.
                if (!runs.empty() && start - runs.back().end < std::max<std::int64_t>(gap, 1)) {
                    runs.back().end = end;
                } else {
                    runs.push_back({w, static_cast<int>(s), start, end});
                }
            }
            for (const auto& run : runs) {
                if (run.end - run.start >= std::max<std::int64_t>(minimum, 1)) found.push_back(run);
            }
        }
    }
    return found;
}

std::vector<EmbeddingPlan::Piece> EmbeddingPlan::pieces(const std::vector<TrackSegmentation::Window>& windows,
                                                        std::int64_t trackSamples, const Settings& settings) {
    const auto found = stretches(windows, trackSamples, settings);
    std::vector<double> centres;
    centres.reserve(windows.size());
    for (const auto& window : windows) {
        centres.push_back(static_cast<double>(window.start) + static_cast<double>(settings.windowSamples) / 2);
    }
    const auto owner = [&](double middle) {
        std::size_t best = 0;
        for (std::size_t w = 1; w < centres.size(); ++w) {
            if (std::fabs(centres[w] - middle) < std::fabs(centres[best] - middle)) best = w;
        }
        return best;
    };
    const auto bound = std::max<std::int64_t>(1, embeddingPlanSamples(settings.pieceSeconds, settings.sampleRate));
    const auto minimum = std::max<std::int64_t>(1, embeddingPlanSamples(settings.minimumSeconds, settings.sampleRate));
    const auto quantum = embeddingPlanSamples(settings.lengthQuantumSeconds, settings.sampleRate);
    // Window w's own part of the track: the instants nearer its centre than
    // any other window's (from the middle between centres on).
    const auto coreStart = [&](std::size_t w) {
        // Rounding up here and in `coreEnd` gives neighbours one shared border: centres 80000 and
        // 96000 meet at 88000, which ends the first part and begins the second.
        return w == 0 ? std::numeric_limits<std::int64_t>::min()
                      : static_cast<std::int64_t>(std::ceil((centres[w - 1] + centres[w]) / 2));
    };
    const auto coreEnd = [&](std::size_t w) {
        return w + 1 == centres.size() ? std::numeric_limits<std::int64_t>::max()
                                       : static_cast<std::int64_t>(std::ceil((centres[w] + centres[w + 1]) / 2));
    };
    std::vector<Piece> planned;
    for (auto stretch : found) {
        Piece own = stretch;
        own.start = std::max(stretch.start, coreStart(stretch.window));
        own.end = std::min(stretch.end, coreEnd(stretch.window));
        // A stretch lying wholly outside its window's own part gives a negative length, which
        // fails this test because the minimum is at least 1.
        if (own.end - own.start >= minimum) {
            stretch = own;
        } else if (owner((static_cast<double>(stretch.start) + static_cast<double>(stretch.end)) / 2) !=
                   stretch.window) {
            continue;
        }
        const auto length = stretch.end - stretch.start;
        // Rounded up: 400000 samples under a bound of 160000 make 3 parts, cut at 133333 and
        // 266666. Multiplying before dividing makes the end of one part the start of the next.
        const auto parts = (length + bound - 1) / bound;
        for (std::int64_t part = 0; part < parts; ++part) {
            Piece piece = stretch;
            piece.start = stretch.start + length * part / parts;
            piece.end = stretch.start + length * (part + 1) / parts;
            const auto size = piece.end - piece.start;
            if (quantum > 1) {
                // 133333 samples with a quantum of 4000 keep 132000, and the surplus of 1333 moves
                // the start by 666. The inner minimum stops short parts from growing: 17000
                // samples under a bound and a minimum of 16000 give two parts of 8500, which stay
                // 8500.
                const auto kept = std::max(size / quantum * quantum, std::min(size, minimum));
                piece.start += (size - kept) / 2;
                piece.end = piece.start + kept;
            }
            planned.push_back(piece);
        }
    }
    return planned;
}

}  // namespace auren
