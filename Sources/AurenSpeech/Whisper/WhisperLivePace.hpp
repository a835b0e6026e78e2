#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace auren {

// Where a live input's windows end, so that they follow the audio, not the
// moments it arrived: each window ends a step of the stream's own samples
// after the last one, wherever the input that brought that audio ended.
// The step is as long as the quickest of the last `recentDecodes` decodes
// took (at least the shortest step, at most `longestSeconds`), so that one
// or two slow decodes (a window the model wrote on and on in) only delay the
// next ones, which then take the audio waiting at once, and windows stay
// where they fall when decodes keep up, and they grow where they all take
// longer than a step. Where the audio waiting past a window's end after its
// decode (followed from what waited when it began and what the decode took)
// passes `behindSeconds` more than a step, the next window takes the whole
// steps waiting at once (no more than the longest step), so that the live
// text does not stay that far behind the speech. Pure.
class WhisperLivePace {
public:
    static constexpr std::size_t recentDecodes = 3;
    static constexpr double behindSeconds = 4.0;

    // `stepSeconds`: the shortest step; `longestSeconds`: the longest.
    WhisperLivePace(double stepSeconds, double longestSeconds, double sampleRate);

    double step() const noexcept { return step_; }

    // The end of the next window after a window that ended at `decodedThrough`
    // (stream samples): a step after it, or as many whole steps as wait.
    std::int64_t nextEnd(std::int64_t decodedThrough) const;

    // The decode of the window that ended at `end` (stream samples) took
    // `seconds`.
    void decoded(std::int64_t end, double seconds);

private:
    double shortest_;
    double longest_;
    double sampleRate_;
    double step_;
    std::deque<double> recent_;
    // The audio (seconds) waiting past the last window's end when its decode ended.
    double behind_ = 0;
    std::int64_t lastEnd_ = 0;
};

}  // namespace auren
