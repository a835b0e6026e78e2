/*
 * Checks what a MeetingCapture answers when an implementation overrides little more than the
 * required members: no dropped buffers, no unavailable tracks, and tail tracks that repeat
 * whatever is unavailable now.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "AurenMeeting/Live/Capture/MeetingCapture.hpp"

namespace auren {
namespace MeetingCaptureTests {

using Tracks = std::set<std::string>;

// A capture that gives only what the contract requires, and optionally the
// tracks missing now.
class MinimalCapture final : public MeetingCapture {
public:
    explicit MinimalCapture(std::optional<Tracks> missing = std::nullopt) : missing_(std::move(missing)) {}

    const std::shared_ptr<CapturedAudioStream>& frames() const override { return frames_; }
    double hostTimeOrigin() const override { return 0; }
    // Without a set this falls through to the base class, so the plain object tests the default
    // itself. With Tracks{"system"} the override answers, and unavailableTailTracks, which is not
    // overridden here, has to pick that answer up.
    Tracks unavailableTracks() const override { return missing_ ? *missing_ : MeetingCapture::unavailableTracks(); }
    Task<void> start(CaptureRequest) override { co_return; }
    Task<void> stop() override { co_return; }

private:
    std::shared_ptr<CapturedAudioStream> frames_ = std::make_shared<CapturedAudioStream>(1);
    std::optional<Tracks> missing_;
};

TEST(MeetingCapture, answersTheTailTracksWithTheMissingOnesAndNothingLostByDefault) {
    const MinimalCapture plain;
    EXPECT_EQ(plain.droppedBuffers(), 0);
    EXPECT_EQ(plain.unavailableTracks(), Tracks{});
    EXPECT_EQ(plain.unavailableTailTracks(), Tracks{});

    const MinimalCapture missing(Tracks{"system"});
    EXPECT_EQ(missing.unavailableTailTracks(), Tracks{"system"});
}

}  // namespace MeetingCaptureTests
}  // namespace auren
