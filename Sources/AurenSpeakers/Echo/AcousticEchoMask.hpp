#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "AurenSpeakers/Echo/EchoDelayFit.hpp"

namespace auren {

// The echo verdict on a meeting's microphone track, one 16 ms frame at a
// time: a class (silence, echo of the call's audio, or speech in the room)
// and an echo level, the estimated echo's power relative to the microphone in
// half-decibel steps. Frame i is centred at i × 0.016 + 0.032 s. It may
// carry the delay line the echo check found (the store gives it the one of
// its record), which words are matched at. An immutable value: labels,
// exports and review playback only read it.
class AcousticEchoMask {
public:
    enum class FrameClass : std::uint8_t { silence = 0, echo = 1, local = 2 };

    // The class of a raw byte; none above 2.
    static std::optional<FrameClass> frameClassFromRawValue(std::uint8_t raw);

    // A half-open range of frame indices.
    struct FrameRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;

        bool operator==(const FrameRange&) const = default;
    };

    // A run of local frames (with the short gaps between them) and how many of
    // them are evidence frames (below `evidenceDB`).
    struct LocalStretch {
        FrameRange frames;
        std::int64_t evidence = 0;

        bool hasEvidence() const { return evidence >= evidenceFrames; }
        // Half a hop before the first frame's centre, after the last one's.
        double start() const;
        double end() const;

        bool operator==(const LocalStretch&) const = default;
    };

    // Seconds from the start of the microphone track.
    struct Interval {
        double start = 0;
        double end = 0;

        bool operator==(const Interval&) const = default;
    };

    static constexpr double hopSeconds = 0.016;
    static constexpr double firstCentreSeconds = 0.032;
    // Share of a span's sounding frames that must be trusted for local speech.
    static constexpr double localWordShare = 0.3;
    // Median level at or above which a span of silence counts as echo.
    static constexpr double explainedEchoDB = -5.0;
    // Runs of local frames closer than this are one stretch.
    static constexpr double stretchGapSeconds = 0.3;
    // Playback of a stretch starts this much before it and ends this much after.
    static constexpr double playbackLeadSeconds = 0.064;
    static constexpr double playbackTailSeconds = 0.2;
    // The version of the word-trust rule, part of a stored mask's identity.
    static constexpr std::int64_t wordRuleVersion = 2;

    // The word-trust rule (which local frames count toward a word being the
    // user's own speech).
    static constexpr std::int64_t utteranceGapFrames = 3;
    static constexpr std::int64_t utteranceFrames = 3;
    static constexpr std::int64_t utteranceReachFrames = 15;
    static constexpr double sustainedLevelDB = -1.0;
    static constexpr double negligibleEchoDB = -20.0;
    static constexpr std::int64_t supportFrames = 18;
    static constexpr double evidenceDB = -6.0;
    static constexpr std::int64_t evidenceFrames = 3;
    static constexpr std::int64_t sustainedWindowFrames = 31;
    static constexpr double sustainedDensity = 0.5;

    // The empty mask (0 frames).
    AcousticEchoMask() = default;

    // None when the lengths differ or a class byte is above 2.
    static std::optional<AcousticEchoMask> make(std::vector<std::uint8_t> classes, std::vector<std::int8_t> echoLevels);
    // The stored byte form back: none for a negative count, an odd length, a
    // length that is not twice the count, or a class byte above 2.
    static std::optional<AcousticEchoMask> fromBytes(std::span<const std::uint8_t> bytes, std::int64_t frameCount);

    // The runs of trusted local frames: ascending, disjoint, never adjacent.
    static std::vector<FrameRange> trustedWordFrames(std::span<const std::uint8_t> classes,
                                                     std::span<const std::int8_t> echoLevels);

    const std::vector<std::uint8_t>& classes() const { return classes_; }
    const std::vector<std::int8_t>& echoLevels() const { return echoLevels_; }
    // The classes of every frame, then their levels as two's-complement bytes.
    std::vector<std::uint8_t> bytes() const;
    std::int64_t frameCount() const { return static_cast<std::int64_t>(classes_.size()); }

    // `index` must lie inside the mask.
    FrameClass frameClass(std::int64_t index) const;
    static double centre(std::int64_t frame) { return static_cast<double>(frame) * hopSeconds + firstCentreSeconds; }
    // The first frame centred at or after `seconds`, clamped to 0 … frameCount.
    std::int64_t firstFrame(double seconds) const;

    // Whether a word spanning start … end seconds is echo; none for times
    // that are not finite or a word starting after the last frame's centre.
    std::optional<bool> isEcho(double start, double end) const;

    std::vector<LocalStretch> localStretches() const;
    // Where review playback keeps the microphone: the stretches with evidence,
    // widened by the playback lead and tail.
    std::vector<Interval> localSpeechIntervals() const;
    // The same frames judged with every local frame trusted.
    AcousticEchoMask countingEveryLocalFrame() const;

    // The delay line of the echo check that found the mask, when it is known.
    const std::optional<EchoAnalysis::DelayFit>& delay() const { return delay_; }
    // The same frames with `delay` as their delay line.
    AcousticEchoMask withDelay(std::optional<EchoAnalysis::DelayFit> delay) const;
    // Seconds the microphone hears the call late at `seconds` from its
    // start; none without a delay line or for a delay that is not finite.
    std::optional<double> delaySeconds(double seconds) const;

    // "AcousticEchoMask(frames: N, echo: E, local: L)".
    std::string description() const;

    bool operator==(const AcousticEchoMask&) const = default;

private:
    AcousticEchoMask(std::vector<std::uint8_t> classes, std::vector<std::int8_t> echoLevels,
                     std::vector<FrameRange> wordStretches);

    struct FrameSpan {
        std::int64_t first = 0;
        std::int64_t last = 0;  // exclusive
    };
    std::optional<FrameSpan> frameSpan(double start, double end) const;

    std::vector<std::uint8_t> classes_;
    std::vector<std::int8_t> echoLevels_;
    std::vector<FrameRange> wordStretches_;
    std::optional<EchoAnalysis::DelayFit> delay_;
};

std::ostream& operator<<(std::ostream& stream, const AcousticEchoMask& mask);

}  // namespace auren
