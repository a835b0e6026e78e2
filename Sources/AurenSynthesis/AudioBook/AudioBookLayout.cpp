/*
 * Places parts and pauses end to end in one running sum of frames, then derives from it where each
 * chapter begins.
 */
#include "AurenSynthesis/AudioBook/AudioBookLayout.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"

namespace auren {

AudioBookLayout AudioBookLayout::make(const std::vector<std::int64_t>& lengths, const std::vector<double>& pauses,
                                      double rate) {
    const auto tooLong = [] { return AurenError::io("Reading parts are too long to join."); };
    AudioBookLayout layout;
    layout.silences.reserve(lengths.size());
    layout.starts.reserve(lengths.size());
    std::int64_t end = 0;
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        // A pause is needed for each length; with fewer, at() throws std::out_of_range.
        const std::int64_t silence = ReadingAudioFormat::silenceFrames(pauses.at(index), rate);
        std::int64_t start = 0;
        // The first addition puts the pause after the last end, the second the part after the
        // pause. Lengths 100 and 200 with pauses of 0 and 50 frames give starts 0 and 150 and a
        // total of 350.
        if (silence < 0 || lengths[index] < 0 || __builtin_add_overflow(end, silence, &start) ||
            __builtin_add_overflow(start, lengths[index], &end)) {
            throw tooLong();
        }
        layout.silences.push_back(silence);
        layout.starts.push_back(start);
    }
    layout.total = end;
    return layout;
}

std::vector<AudioBookChapterPlan::Entry<std::int64_t>> AudioBookLayout::chapterEntries(
    const std::vector<std::optional<std::string>>& chapters) const {
    std::vector<AudioBookChapterPlan::Entry<std::int64_t>> entries;
    entries.reserve(chapters.size());
    // Stops at the shorter list, so titles beyond the laid-out parts are dropped.
    for (std::size_t index = 0; index < chapters.size() && index < starts.size(); ++index) {
        // In that example the second chapter lies at 150 - 50 = 100, where the first part ends.
        entries.push_back({chapters[index], index == 0 ? 0 : starts[index] - silences[index]});
    }
    return entries;
}

}  // namespace auren
