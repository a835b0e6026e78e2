/*
 * Judges stretches of a microphone track from two parallel columns, one class byte and one echo
 * level per frame. Construction checks the columns and works out once which local frames are
 * trusted, and word verdicts read that result. Questions about time first turn seconds into frame
 * indices, then count classes over those frames, falling back to the echo levels where nothing
 * sounds. No method here changes a mask in place: a variant with another delay or wider trust is a
 * new mask.
 */
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <utility>

namespace auren {

namespace {

// 8 ms, so a stretch of frame 0 alone runs from 0.024 to 0.040 s.
constexpr double echoMaskHalfHop = AcousticEchoMask::hopSeconds / 2;

// Levels count half decibels: −12 is −6 dB.
double echoMaskDecibels(std::int8_t level) { return static_cast<double>(level) / 2; }

}  // namespace

std::optional<AcousticEchoMask::FrameClass> AcousticEchoMask::frameClassFromRawValue(std::uint8_t raw) {
    if (raw > 2) return std::nullopt;
    return static_cast<FrameClass>(raw);
}

double AcousticEchoMask::LocalStretch::start() const { return centre(frames.lower) - echoMaskHalfHop; }

double AcousticEchoMask::LocalStretch::end() const { return centre(frames.upper - 1) + echoMaskHalfHop; }

AcousticEchoMask::AcousticEchoMask(std::vector<std::uint8_t> classes, std::vector<std::int8_t> echoLevels,
                                   std::vector<FrameRange> wordStretches)
    : classes_(std::move(classes)), echoLevels_(std::move(echoLevels)), wordStretches_(std::move(wordStretches)) {}

std::optional<AcousticEchoMask> AcousticEchoMask::make(std::vector<std::uint8_t> classes,
                                                       std::vector<std::int8_t> echoLevels) {
    if (classes.size() != echoLevels.size()) return std::nullopt;
    if (std::any_of(classes.begin(), classes.end(), [](std::uint8_t raw) { return raw > 2; })) return std::nullopt;
    // Must run before the moves on the next line, which empty both columns.
    auto stretches = trustedWordFrames(classes, echoLevels);
    return AcousticEchoMask(std::move(classes), std::move(echoLevels), std::move(stretches));
}

std::optional<AcousticEchoMask> AcousticEchoMask::fromBytes(std::span<const std::uint8_t> bytes,
                                                            std::int64_t frameCount) {
    // Half the length is compared with the count: twice a stored count could overflow.
    if (frameCount < 0 || bytes.size() % 2 != 0) return std::nullopt;
    const std::size_t half = bytes.size() / 2;
    if (half != static_cast<std::uint64_t>(frameCount)) return std::nullopt;
    std::vector<std::uint8_t> classes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half));
    std::vector<std::int8_t> levels(half);
    // The cast restores the sign: byte 244 becomes −12, which is −6 dB. Trusted stretches and the
    // delay are not in the bytes; the stretches are worked out again by make, and the delay stays
    // unset until withDelay.
    for (std::size_t i = 0; i < half; ++i) levels[i] = static_cast<std::int8_t>(bytes[half + i]);
    return make(std::move(classes), std::move(levels));
}

std::vector<std::uint8_t> AcousticEchoMask::bytes() const {
    std::vector<std::uint8_t> result;
    result.reserve(classes_.size() * 2);
    result.insert(result.end(), classes_.begin(), classes_.end());
    for (const std::int8_t level : echoLevels_) result.push_back(static_cast<std::uint8_t>(level));
    return result;
}

AcousticEchoMask::FrameClass AcousticEchoMask::frameClass(std::int64_t index) const {
    assert(index >= 0 && index < frameCount());
    switch (classes_[static_cast<std::size_t>(index)]) {
        case 2: return FrameClass::local;
        case 1: return FrameClass::echo;
        default: return FrameClass::silence;
    }
}

// Estimates the index by division, then corrects it against centre(), so that rounding cannot put
// a time that equals a frame's centre on the wrong side of it. For 0.05 s the estimate is 1.125,
// rounded up to 2: centre(1) is 0.048, too early, and centre(2) is 0.064.
std::int64_t AcousticEchoMask::firstFrame(double seconds) const {
    const std::int64_t n = frameCount();
    const double a = (seconds - firstCentreSeconds) / hopSeconds;
    // Written as a negation so that NaN also ends here, as frame 0. Together with the next check
    // it keeps huge and infinite values away from the integer cast, whose result would be
    // undefined.
    if (!(a > 0)) return 0;
    if (!(a < static_cast<double>(n + 1))) return n;
    auto b = static_cast<std::int64_t>(std::ceil(a));
    while (b >= 1 && seconds <= centre(b - 1)) --b;
    while (b < n && centre(b) < seconds) ++b;
    return std::min(b, n);
}

std::optional<AcousticEchoMask::FrameSpan> AcousticEchoMask::frameSpan(double start, double end) const {
    const std::int64_t n = frameCount();
    const std::int64_t first = firstFrame(start);
    if (first >= n) return std::nullopt;
    // A word too short to hold a frame centre still gets one frame: 0.050 to 0.055 s gives first 2
    // and last 3. An end before the start is treated the same way, so a span is never empty.
    const std::int64_t last = std::min(std::max(firstFrame(end), first + 1), n);
    return FrameSpan{first, last};
}

std::optional<bool> AcousticEchoMask::isEcho(double start, double end) const {
    if (!std::isfinite(start) || !std::isfinite(end)) return std::nullopt;
    const auto span = frameSpan(start, end);
    if (!span) return std::nullopt;

    // The first trusted stretch that ends after the span's first frame. The search and the
    // forward-only cursor below both need the stretches ascending and disjoint.
    auto cursor = std::upper_bound(wordStretches_.begin(), wordStretches_.end(), span->first,
                                   [](std::int64_t frame, const FrameRange& r) { return frame < r.upper; });
    std::int64_t sounding = 0;
    std::int64_t trusted = 0;
    for (std::int64_t f = span->first; f < span->last; ++f) {
        const std::uint8_t raw = classes_[static_cast<std::size_t>(f)];
        if (raw == static_cast<std::uint8_t>(FrameClass::echo)) {
            ++sounding;
        } else if (raw == static_cast<std::uint8_t>(FrameClass::local)) {
            ++sounding;
            while (cursor != wordStretches_.end() && cursor->upper <= f) ++cursor;
            // Only frames of class local are looked up, so gaps of other classes inside a stretch
            // never add to the trusted count.
            if (cursor != wordStretches_.end() && cursor->lower <= f) ++trusted;
        }
    }
    // Silence frames do not weigh in. With 10 sounding frames the bar is 3: two trusted ones give
    // echo, three give local speech.
    if (sounding >= 1) return static_cast<double>(sounding) * localWordShare > static_cast<double>(trusted);

    // Every frame is silence: the median level, on the stack for words of
    // ordinary length. Half-decibel steps make the median exact in integers:
    // value / 2 for an odd count, (a + b) / 4 for an even one.
    const auto count = static_cast<std::size_t>(span->last - span->first);
    std::array<std::int8_t, 256> onStack{};
    std::vector<std::int8_t> onHeap;
    std::int8_t* levels = onStack.data();
    if (count > onStack.size()) {
        onHeap.resize(count);
        levels = onHeap.data();
    }
    // A copy, because the selection below reorders the levels.
    std::copy(echoLevels_.begin() + span->first, echoLevels_.begin() + span->last, levels);
    const std::size_t middle = count / 2;
    std::nth_element(levels, levels + middle, levels + count);
    const double upper = levels[middle];
    if (count % 2 == 1) return upper / 2 >= explainedEchoDB;
    // After nth_element the smaller half lies before `middle`, so its largest value is the lower
    // of the two middle ones. Levels −12 and −9 give −21 / 4 = −5.25 dB, which is below −5 and so
    // not echo.
    const double lower = *std::max_element(levels, levels + middle);
    return (lower + upper) / 4 >= explainedEchoDB;
}

std::vector<AcousticEchoMask::LocalStretch> AcousticEchoMask::localStretches() const {
    std::vector<LocalStretch> stretches;
    const std::int64_t n = frameCount();
    const auto isLocal = [&](std::int64_t f) {
        return classes_[static_cast<std::size_t>(f)] == static_cast<std::uint8_t>(FrameClass::local);
    };
    std::int64_t i = 0;
    while (i < n) {
        if (!isLocal(i)) {
            ++i;
            continue;
        }
        std::int64_t j = i;
        std::int64_t evidence = 0;
        while (j < n && isLocal(j)) {
            if (echoMaskDecibels(echoLevels_[static_cast<std::size_t>(j)]) < evidenceDB) ++evidence;
            ++j;
        }
        // The difference is the time of the non-local frames in between: 18 of them last 0.288 s
        // and join the runs, 19 last 0.304 s and keep them apart. Joining extends the stretch over
        // the gap, but evidence is added from local frames alone.
        if (!stretches.empty() &&
            (centre(i) - echoMaskHalfHop) - (centre(stretches.back().frames.upper - 1) + echoMaskHalfHop) <
                stretchGapSeconds) {
            stretches.back().frames.upper = j;
            stretches.back().evidence += evidence;
        } else {
            stretches.push_back(LocalStretch{FrameRange{i, j}, evidence});
        }
        i = j;
    }
    return stretches;
}

std::vector<AcousticEchoMask::Interval> AcousticEchoMask::localSpeechIntervals() const {
    std::vector<Interval> intervals;
    for (const auto& stretch : localStretches()) {
        if (!stretch.hasEvidence()) continue;
        // Widening cannot make two intervals overlap: stretches lie at least 0.3 s apart, while
        // tail and lead together take 0.264 s. The start is held at 0; the end may pass the last
        // frame.
        intervals.push_back(
            Interval{std::max(0.0, stretch.start() - playbackLeadSeconds), stretch.end() + playbackTailSeconds});
    }
    return intervals;
}

AcousticEchoMask AcousticEchoMask::countingEveryLocalFrame() const {
    std::vector<FrameRange> stretches;
    for (const auto& stretch : localStretches()) stretches.push_back(stretch.frames);
    // The private constructor takes the stretches as given instead of applying the word-trust
    // rule. isEcho then compares all local frames of a span with its sounding ones.
    AcousticEchoMask counted(classes_, echoLevels_, std::move(stretches));
    counted.delay_ = delay_;
    return counted;
}

AcousticEchoMask AcousticEchoMask::withDelay(std::optional<EchoAnalysis::DelayFit> delay) const {
    AcousticEchoMask copy = *this;
    copy.delay_ = std::move(delay);
    return copy;
}

std::optional<double> AcousticEchoMask::delaySeconds(double seconds) const {
    if (!delay_ || !std::isfinite(seconds)) return std::nullopt;
    const auto milliseconds = delay_->milliseconds(seconds);
    if (!milliseconds || !std::isfinite(*milliseconds)) return std::nullopt;
    return *milliseconds / 1000;
}

std::string AcousticEchoMask::description() const {
    const auto count = [&](FrameClass c) {
        return std::count(classes_.begin(), classes_.end(), static_cast<std::uint8_t>(c));
    };
    return "AcousticEchoMask(frames: " + std::to_string(frameCount()) + ", echo: " +
           std::to_string(count(FrameClass::echo)) + ", local: " + std::to_string(count(FrameClass::local)) + ")";
}

std::ostream& operator<<(std::ostream& stream, const AcousticEchoMask& mask) { return stream << mask.description(); }

}  // namespace auren
