#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/ProcessLogSink.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "AurenMeetingTests/Workspace/Review/VoiceReview.hpp"

namespace auren {
namespace ReviewSessionVoiceCacheTests {

using testsupport::VoiceReview;

// A pass over the meeting's turns on worker threads, then the sample sync of
// a person linked to S1 on other worker threads, its microphone turns served
// from what the pass left in the review's voice cache: the base extractor is
// asked once per track, by the pass only.
TEST(ReviewSessionVoiceCache, ASyncAfterThePassIsServedFromTheReviewsVoiceCache) {
    VoiceReview review;
    review.meeting.journal({testsupport::linkTo("S1", "P1")});
    review.extractor->vectors = {{"T1", {1, 0, 0}}, {"T2", {0, 1, 0}}, {"T3", {0.9F, 0.1F, 0}}};
    ASSERT_TRUE(review.open());
    ASSERT_TRUE(review.passEnded());
    auto& state = review.state();
    ASSERT_TRUE(state.voiceAnalysis.isReady());
    ASSERT_EQ(review.extractor->calls, 2);
    const auto profiles = std::make_shared<testsupport::CategorySink>("profiles");
    const ProcessLogSink::Binding bound(profiles);

    ASSERT_TRUE(review.syncAnnsSample());

    EXPECT_FALSE(state.voiceProblem) << *state.voiceProblem;
    EXPECT_FALSE(review.session->sampleSync().samples().owed());
    EXPECT_EQ(review.extractor->calls, 2) << "the sync asked the cache only";
    const auto lines = profiles->messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Served 2 of 2 turn embeddings on mic from the review's voice cache"),
              lines.end());
    const std::optional<SpeakerProfile> ann = review.person("P1");
    ASSERT_TRUE(ann);
    EXPECT_FALSE(ann->samples.empty()) << "Ann's voice was learned from the meeting";
}

}  // namespace ReviewSessionVoiceCacheTests
}  // namespace auren
