// The word-trust rule of the acoustic echo mask: which local frames count
// toward a word being the user's own speech.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

namespace auren {

namespace {

using WordTrustMask = AcousticEchoMask;

constexpr std::uint8_t wordTrustLocalRaw = static_cast<std::uint8_t>(AcousticEchoMask::FrameClass::local);

double wordTrustDecibels(std::int8_t level) { return static_cast<double>(level) / 2; }

// Cumulative counts: entry i counts over frames 0 … i−1.
struct WordTrustCounts {
    std::vector<std::int32_t> local;      // local frames
    std::vector<std::int32_t> evidence;   // local frames below evidenceDB
    std::vector<std::int32_t> sustained;  // local frames below sustainedLevelDB

    // Both spans must be equally long. Each column has one more entry than there are frames, so
    // the count over frames b … e − 1 is entry e less entry b, also when e is the frame count.
    WordTrustCounts(std::span<const std::uint8_t> classes, std::span<const std::int8_t> levels)
        : local(classes.size() + 1, 0), evidence(classes.size() + 1, 0), sustained(classes.size() + 1, 0) {
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const bool isLocal = classes[i] == wordTrustLocalRaw;
            const double db = wordTrustDecibels(levels[i]);
            local[i + 1] = local[i] + (isLocal ? 1 : 0);
            evidence[i + 1] = evidence[i] + (isLocal && db < WordTrustMask::evidenceDB ? 1 : 0);
            sustained[i + 1] = sustained[i] + (isLocal && db < WordTrustMask::sustainedLevelDB ? 1 : 0);
        }
    }
};

// Marks the frames of one utterance (its local frames, in order) that more
// than half of the utterance frames within reach of them support as quiet echo.
void wordTrustCloseUtterance(std::vector<std::int64_t>& utterance, std::span<const std::int8_t> levels,
                    std::vector<bool>& trusted, std::vector<std::int64_t>& quietPrefix) {
    // An utterance of fewer than three local frames marks nothing here and is only cleared; its
    // frames can still be trusted one by one later.
    const std::size_t m = utterance.size();
    if (m >= static_cast<std::size_t>(WordTrustMask::utteranceFrames)) {
        quietPrefix.assign(m + 1, 0);
        for (std::size_t k = 0; k < m; ++k) {
            const bool quiet =
                wordTrustDecibels(levels[static_cast<std::size_t>(utterance[k])]) < WordTrustMask::sustainedLevelDB;
            quietPrefix[k + 1] = quietPrefix[k] + (quiet ? 1 : 0);
        }
        // The frames are ascending, so both ends of the reach window only move forward and the
        // pass stays linear. `lo` cannot run past `k`, since a frame is within its own reach.
        std::size_t lo = 0;
        std::size_t hi = 0;
        for (std::size_t k = 0; k < m; ++k) {
            const std::int64_t pos = utterance[k];
            while (utterance[lo] < pos - WordTrustMask::utteranceReachFrames) ++lo;
            while (hi < m && utterance[hi] <= pos + WordTrustMask::utteranceReachFrames) ++hi;
            const auto size = static_cast<std::int64_t>(hi - lo);
            // A strict majority: of 4 frames in reach, 2 quiet ones fail (4 < 4) and 3 pass (4 <
            // 6). Frames are counted along the utterance, so the non-local ones between them do
            // not dilute the share.
            if (size >= WordTrustMask::utteranceFrames && size < 2 * (quietPrefix[hi] - quietPrefix[lo])) {
                trusted[static_cast<std::size_t>(pos)] = true;
            }
        }
    }
    // Cleared on every path, since the caller collects the next utterance in the same vector.
    utterance.clear();
}

}  // namespace

std::vector<AcousticEchoMask::FrameRange> AcousticEchoMask::trustedWordFrames(std::span<const std::uint8_t> classes,
                                                                              std::span<const std::int8_t> echoLevels) {
    // Unequal lengths are cut to the shorter one, as the code below indexes both spans with the
    // same frame number.
    const auto n = static_cast<std::int64_t>(std::min(classes.size(), echoLevels.size()));
    classes = classes.first(static_cast<std::size_t>(n));
    echoLevels = echoLevels.first(static_cast<std::size_t>(n));
    const WordTrustCounts counts(classes, echoLevels);
    std::vector<bool> trusted(static_cast<std::size_t>(n), false);

    // Utterances: local frames with at most three non-local frames between neighbours.
    std::vector<std::int64_t> utterance;
    std::vector<std::int64_t> quietPrefix;
    for (std::int64_t j = 0; j < n; ++j) {
        if (classes[static_cast<std::size_t>(j)] != wordTrustLocalRaw) continue;
        // Frames 10 and 14 have three others between them and stay together; 10 and 15 have four,
        // which closes the utterance before 15 is added.
        if (!utterance.empty() && j - utterance.back() - 1 > utteranceGapFrames) {
            wordTrustCloseUtterance(utterance, echoLevels, trusted, quietPrefix);
        }
        utterance.push_back(j);
    }
    // The last utterance has no later frame to close it. With no local frames at all this call
    // does nothing.
    wordTrustCloseUtterance(utterance, echoLevels, trusted, quietPrefix);

    // Frames on their own: a negligible echo, evidence nearby, or sustained quiet echo around them.
    const auto window = [](const std::vector<std::int32_t>& count, std::int64_t begin, std::int64_t end) {
        return static_cast<std::int64_t>(count[static_cast<std::size_t>(end)] - count[static_cast<std::size_t>(begin)]);
    };
    const std::int64_t sustainedReach = sustainedWindowFrames / 2;
    // This pass only adds trust, and its tests read the counts rather than the flags, so a frame
    // trusted here does not influence its neighbours.
    for (std::int64_t j = 0; j < n; ++j) {
        const auto index = static_cast<std::size_t>(j);
        if (classes[index] != wordTrustLocalRaw || trusted[index]) continue;
        // Evidence frames among the 18 on either side and the frame itself, with the window cut at
        // the ends of the track.
        const std::int64_t evidence =
            window(counts.evidence, std::max<std::int64_t>(0, j - supportFrames), std::min(j + supportFrames + 1, n));
        if (wordTrustDecibels(echoLevels[index]) <= negligibleEchoDB || evidence >= evidenceFrames) {
            trusted[index] = true;
            continue;
        }
        const std::int64_t begin = std::max<std::int64_t>(0, j - sustainedReach);
        const std::int64_t end = std::min(j + sustainedReach + 1, n);
        const std::int64_t local = window(counts.local, begin, end);
        // At least half the window must be local: 16 of a full 31 frames, but 8 of the 16 left
        // around frame 0, because the density is taken over the cut window.
        if (static_cast<double>(end - begin) * sustainedDensity > static_cast<double>(local)) continue;
        // More than half of those local frames must be below −1 dB: with 16 local frames, 8 are
        // too few and 9 are enough.
        if (local < 2 * window(counts.sustained, begin, end)) trusted[index] = true;
    }

    // Turns the flags into half-open runs: frames 1, 2 and 4 give 1 … 3 and 4 … 5. Going upward
    // and extending a run that ends at `k` keeps them sorted and never adjacent, the order
    // isEcho's binary search relies on.
    std::vector<FrameRange> ranges;
    for (std::int64_t k = 0; k < n; ++k) {
        if (!trusted[static_cast<std::size_t>(k)]) continue;
        if (!ranges.empty() && ranges.back().upper == k) {
            ranges.back().upper = k + 1;
        } else {
            ranges.push_back(FrameRange{k, k + 1});
        }
    }
    return ranges;
}

}  // namespace auren
