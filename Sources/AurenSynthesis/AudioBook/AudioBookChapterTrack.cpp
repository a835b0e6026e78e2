/*
 * Turns the plan's positions into frame ranges, a title into a length-prefixed sample, and a rate
 * into an integer time scale.
 */
#include "AurenSynthesis/AudioBook/AudioBookChapterTrack.hpp"

#include <cmath>

#include "AurenCore/Base/AurenError.hpp"

namespace auren::AudioBookWriter {

std::vector<ChapterMark> chapterMarks(const std::vector<AudioBookChapterPlan::Mark<std::int64_t>>& marks,
                                      std::int64_t total) {
    std::vector<ChapterMark> result;
    result.reserve(marks.size());
    for (std::size_t index = 0; index < marks.size(); ++index) {
        // Marks at 0 and 500 with a total of 900 give 0 to 500 and 500 to 900, without a gap.
        const std::int64_t end = index + 1 < marks.size() ? marks[index + 1].position : total;
        result.push_back(ChapterMark{marks[index].title, marks[index].position, end});
    }
    return result;
}

std::vector<std::uint8_t> blockBuffer(std::span<const std::uint8_t> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> chapterSample(const std::string& title) {
    // Two bytes hold no larger length; a longer title would be stored with its high bits lost.
    if (title.size() > 65535) throw AurenError::invalidInput("A chapter title is too long.");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(title.size() + 2);
    // The size counts bytes, not characters: 300 bytes are written as 1 and 44.
    bytes.push_back(static_cast<std::uint8_t>(title.size() >> 8));
    bytes.push_back(static_cast<std::uint8_t>(title.size() & 0xFF));
    bytes.insert(bytes.end(), title.begin(), title.end());
    return blockBuffer(bytes);
}

std::int32_t timeScale(double rate) { return static_cast<std::int32_t>(std::lround(rate)); }

}  // namespace auren::AudioBookWriter
