/*
 * Rebuilds speech ranges from the detector's frame probabilities in two passes. The first walks
 * the frames as a small state machine that opens, closes and cuts raw ranges; the second joins
 * ranges lying close together, drops short ones and rounds the rest to the 10 ms clock. The second
 * pass also counts how many ranges later frames cannot alter.
 */
#include "AurenWhisper/WhisperSpeechRanges.hpp"

#include <climits>

namespace auren::WhisperSpeechRanges {

namespace {

constexpr std::int64_t speechRate = 16000;
// Ranges closer than this (200 ms) are joined.
constexpr std::int64_t speechJoinGap = speechRate * 200 / 1000;

// A sample index through whisper.cpp's centiseconds (rounded, then kept as
// a float) back to samples.
std::int64_t speechOnClock(std::int64_t sample) {
    // The round trip moves a sample to the nearest centisecond: 512 becomes 3 and then 480, 1536
    // becomes 10 and then 1600.
    const auto centiseconds =
        static_cast<std::int64_t>((static_cast<double>(sample) / static_cast<double>(speechRate)) * 100.0 + 0.5);
    return static_cast<std::int64_t>(static_cast<float>(centiseconds) * 160.0F);
}

}  // namespace

Found speech(std::span<const float> probabilities, const Settings& settings, bool complete) {
    const auto frames = static_cast<std::int64_t>(probabilities.size());
    const std::int64_t minSilence = speechRate * settings.minSilenceMilliseconds / 1000;
    const std::int64_t minSpeech = speechRate * settings.minSpeechMilliseconds / 1000;
    std::int64_t maxSpeech = INT_MAX / 2;
    // Keeps the FLT_MAX default, which means no limit, out of the integer conversion, where it
    // would not fit.
    if (settings.maxSpeechSeconds <= 100000.0F) {
        const std::int64_t limit =
            speechRate * static_cast<std::int64_t>(settings.maxSpeechSeconds) - window;
        if (limit >= 0) maxSpeech = limit > INT_MAX ? INT_MAX / 2 : limit;
    }
    // A silence this long marks where a range too long may be cut (98 ms).
    const std::int64_t cutSilence = speechRate * 98 / 1000;
    // Speech opens at the threshold but a silence starts only below this lower one, 0.35 for a
    // threshold of 0.5. Probabilities in between neither open a range nor begin a silence.
    const float lowThreshold = settings.threshold - 0.15F < 0.01F ? 0.01F : settings.threshold - 0.15F;

    std::vector<SampleRange> raw;
    bool inSpeech = false;
    // For these three, 0 means unset: where the current silence began, the end of the last
    // silence-marked cut point, and where speech resumed after it.
    std::int64_t tempEnd = 0;
    std::int64_t prevEnd = 0;
    std::int64_t nextStart = 0;
    std::int64_t start = 0;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const float p = probabilities[static_cast<std::size_t>(frame)];
        const std::int64_t sample = window * frame;
        if (p >= settings.threshold && tempEnd != 0) {
            tempEnd = 0;
            if (nextStart < prevEnd) nextStart = sample;
        }
        if (p >= settings.threshold && !inSpeech) {
            inSpeech = true;
            start = sample;
            continue;
        }
        if (inSpeech && sample - start > maxSpeech) {
            // A range too long is cut at the last marked silence. If speech has resumed since, the
            // range goes on from there; otherwise it closes. With no marked silence it is cut at
            // this frame.
            if (prevEnd != 0) {
                raw.push_back({start, prevEnd});
                if (nextStart < prevEnd) {
                    inSpeech = false;
                } else {
                    start = nextStart;
                }
                prevEnd = nextStart = tempEnd = 0;
            } else {
                raw.push_back({start, sample});
                prevEnd = nextStart = tempEnd = 0;
                inSpeech = false;
                continue;
            }
        }
        if (p < lowThreshold && inSpeech) {
            if (tempEnd == 0) tempEnd = sample;
            if (sample - tempEnd > cutSilence) prevEnd = tempEnd;
            // Silence is measured in steps of 512 samples, so a minimum of 1600 is met at 2048,
            // four frames after the silence began.
            if (sample - tempEnd < minSilence) continue;
            if (tempEnd - start > minSpeech) raw.push_back({start, tempEnd});
            prevEnd = nextStart = tempEnd = 0;
            inSpeech = false;
            continue;
        }
    }
    // Later ranges start at the open range's start, or after these frames.
    const std::int64_t later = inSpeech ? start : window * frames;
    // The end of the track closes a range still open. Before that, an open range is left out of
    // the result.
    if (complete && inSpeech && window * frames - start > minSpeech) raw.push_back({start, window * frames});

    Found found;
    std::size_t index = 0;
    while (index < raw.size()) {
        SampleRange joined = raw[index++];
        while (index < raw.size() && raw[index].start - joined.end < speechJoinGap) joined.end = raw[index++].end;
        // The last range may yet be joined by one that starts later.
        const bool final = complete || index < raw.size() || later - joined.end >= speechJoinGap;
        if (joined.end - joined.start < minSpeech) {
            if (final) continue;
            break;
        }
        found.speech.push_back({speechOnClock(joined.start), speechOnClock(joined.end)});
        // Only the last joined range can be unsettled, so the count covers all the ranges before
        // it.
        if (final) found.settled = found.speech.size();
    }
    return found;
}

}  // namespace auren::WhisperSpeechRanges
