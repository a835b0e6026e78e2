#include "AurenAudio/Capture/ApplicationAudioMixer.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace ApplicationAudioMixerTests {

using Samples = std::vector<float>;

TEST(ApplicationAudioMixer, sumsWhatEachStreamHasAndFillsTheRestWithSilence) {
    ApplicationAudioMixer mixer(2, 4);
    EXPECT_EQ(mixer.mix(2), (Samples{0, 0, 0, 0}));  // no stream: silence at the clock's pace

    mixer.add(1);
    mixer.add(2);
    mixer.push(1, Samples{0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F});  // three frames
    mixer.push(2, Samples{0.5F, 0.5F});                          // one frame: behind
    mixer.push(9, Samples{1, 1});                                // not a stream of the application
    EXPECT_EQ(mixer.mix(2), (Samples{0.6F, 0.7F, 0.3F, 0.4F}));
    EXPECT_EQ(mixer.queuedFrames(1), 1u);
    EXPECT_EQ(mixer.queuedFrames(2), 0u);

    mixer.remove(1);
    EXPECT_EQ(mixer.mix(1), (Samples{0, 0}));
    EXPECT_FALSE(mixer.contains(1));
}

TEST(ApplicationAudioMixer, dropsTheOldestFramesOfAStreamThatRunsAhead) {
    ApplicationAudioMixer mixer(1, 2);
    mixer.add(1);
    mixer.push(1, Samples{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(mixer.mix(1), Samples{1});
    EXPECT_EQ(mixer.queuedFrames(1), 2u);  // 2, 3 and 4 dropped: the newest two stay
    EXPECT_EQ(mixer.mix(2), (Samples{5, 6}));
}

}  // namespace ApplicationAudioMixerTests
}  // namespace auren
