#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "AurenSynthesis/AudioBook/AudioBookChapterPlan.hpp"

// The chapter track of an audio book: its chapters on the timeline of the
// joined audio and the bytes of each chapter's text sample.
namespace auren::AudioBookWriter {

// One chapter of the chapter track, in sample frames of the joined audio.
struct ChapterMark {
    // Already passed through fileText.
    std::string title;
    // Its first frame.
    std::int64_t start = 0;
    // Where the next chapter starts, or the end of the audio for the last.
    std::int64_t end = 0;

    bool operator==(const ChapterMark&) const = default;

    // At least one frame, also for a last chapter that starts at the very end.
    std::int64_t duration() const { return end - start > 1 ? end - start : 1; }
};

// The chapter plan's marks as chapters: each ends where the next begins, the
// last at `total`.
std::vector<ChapterMark> chapterMarks(const std::vector<AudioBookChapterPlan::Mark<std::int64_t>>& marks,
                                      std::int64_t total);

// A copy of `bytes` that the sample owns.
std::vector<std::uint8_t> blockBuffer(std::span<const std::uint8_t> bytes);

// A chapter's text sample: the title's UTF-8 length as two bytes, high byte
// first, then the title without terminator. Throws AurenError::invalidInput
// "A chapter title is too long." past 65535 bytes.
std::vector<std::uint8_t> chapterSample(const std::string& title);

// The time scale of `rate`: the rate to the nearest integer, halves away
// from zero.
std::int32_t timeScale(double rate);

}  // namespace auren::AudioBookWriter
