#pragma once

// Checks of a transcript of the speech tests' sentence (flite's slt voice)
// placed on the meeting timeline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenSpeechTests/SpeechTestSupport.hpp"

namespace auren::testsupport {

// Every segment (and word) lies within the sound placed at `at` and is
// labelled "mic", and the text holds most of the spoken words.
inline void expectSpokenAt(const std::vector<TranscriptSegment>& segments, const Sound& sound, double at) {
    ASSERT_FALSE(segments.empty());
    std::string text;
    for (const auto& s : segments) {
        EXPECT_GE(s.start, at);
        EXPECT_LE(s.end, at + static_cast<double>(sound.samples.size()) / sound.sampleRate + 0.5);
        EXPECT_EQ(s.track, "mic");
        for (const auto& word : s.words) EXPECT_GE(word.start, at);
        text += s.text + " ";
    }
    EXPECT_GE(wordOverlap(testSentence, text), 0.6) << text;
}

}  // namespace auren::testsupport
