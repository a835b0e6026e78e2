// A review's voice pass and sample sync with the tool's own `speakers embed`
// as the base extractor: SubprocessVoiceSampleExtractor over embed_probe (the
// command with a fixture engine in place of the speaker models) and over the
// real tool, which has no speaker models here.
//
// The review fixture is the meeting tests' VoiceReview
// (Tests/AurenMeetingTests/Workspace/Review/VoiceReview.hpp, included by path).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/ProcessLogSink.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SubprocessVoiceSampleExtractor.hpp"
#include "AurenMeetingTests/Workspace/Review/VoiceReview.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace ReviewVoicesThroughTheToolTests {

namespace fs = std::filesystem;
using testsupport::VoiceReview;

SpeakerEditAction linkTo(std::string speakerID, std::string profileID) {
    return {SpeakerEditAction::LinkProfile{std::move(speakerID), std::move(profileID)}};
}

// The tool's extractor, counting the calls that reach it.
class CountedExtractor final : public VoiceSampleExtractor {
public:
    CountedExtractor(const std::string& program, const fs::path& calls) : tool_(program, calls, testsupport::testEnv()) {}

    std::vector<TurnEmbedding> turnEmbeddings(const fs::path& session, const std::string& track,
                                              const std::vector<TurnRef>& turns, std::stop_token stop) override {
        ++calls;
        return tool_.turnEmbeddings(session, track, turns, std::move(stop));
    }

    std::atomic<int> calls{0};

private:
    SubprocessVoiceSampleExtractor tool_;
};

// The folders the tool finds set in this process for the scope (the tool the
// extractor starts inherits them): the review's sessions folder and scratch
// support, data, configuration, state, cache and home folders, so that no
// speaker models and no earlier work folders are found.
class ToolEnvironment {
public:
    explicit ToolEnvironment(const VoiceReview& review) {
        const std::pair<std::string, fs::path> folders[] = {
            {"AUREN_DATA_DIR", review.meeting.session().parent_path()},
            {"AUREN_SUPPORT_DIR", scratch_ / "Support"},
            {"XDG_DATA_HOME", scratch_ / "data"},
            {"XDG_CONFIG_HOME", scratch_ / "config"},
            {"XDG_STATE_HOME", scratch_ / "state"},
            {"XDG_CACHE_HOME", scratch_ / "cache"},
            {"HOME", scratch_ / "home"},
        };
        for (const auto& [name, folder] : folders) {
            scopes_.push_back(std::make_unique<testsupport::EnvironmentScope>(name, folder.string()));
        }
    }

    // The work folders `speakers embed` left in its private temporary folder.
    std::vector<std::string> workFolders() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(scratch_ / "cache" / "Auren" / "tmp", error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("auren-voice-")) names.push_back(name);
        }
        return names;
    }

private:
    testsupport::TemporaryFolder scratch_;
    std::vector<std::unique_ptr<testsupport::EnvironmentScope>> scopes_;
};

// The review's services with `extractor` as the base extractor.
ReviewSession::Services servicesWith(VoiceReview& review, std::shared_ptr<VoiceSampleExtractor> extractor) {
    ReviewSession::Services services = review.services();
    services.baseExtractor = std::move(extractor);
    return services;
}

// The pass asks the tool once per track (T1 and T3 on the microphone, T2 on
// the system track); the sample sync of the person linked to S1 then takes
// both microphone turns from the review's voice cache, asks the tool
// nothing more, and learns the person's voice from them.
TEST(ReviewVoicesThroughTheTool, APassThroughTheToolThenASyncServedFromTheReviewsVoiceCache) {
    VoiceReview review;
    review.meeting.journal({linkTo("S1", "P1")});
    const ToolEnvironment environment(review);
    testsupport::TemporaryFolder calls;
    const auto tool = std::make_shared<CountedExtractor>(testsupport::cliHelper("embed_probe"), calls.path());
    ASSERT_TRUE(review.open(servicesWith(review, tool)));
    ASSERT_TRUE(review.passEnded());
    auto& state = review.state();
    ASSERT_TRUE(state.voiceAnalysis.isReady()) << (state.voiceAnalysis.isFailed()
                                                       ? std::get<ReviewVoiceAnalysis::Failed>(state.voiceAnalysis.value)
                                                             .description
                                                       : std::string("not failed"));
    EXPECT_EQ(tool->calls, 2);
    EXPECT_EQ(state.voiceCache->coveredTurns(), 3);
    // The probe's embedding of a turn is [start, end].
    ASSERT_EQ(review.session->voiceAnalyser().voices().embeddings().size(), 3U);
    EXPECT_EQ(review.session->voiceAnalyser().voices().embeddings().at("T2").vector, (FloatVector{{10.0F, 13.3F}}));

    const auto profiles = std::make_shared<testsupport::CategorySink>("profiles");
    const ProcessLogSink::Binding bound(profiles);
    ASSERT_TRUE(review.syncAnnsSample());

    EXPECT_FALSE(state.voiceProblem) << *state.voiceProblem;
    EXPECT_EQ(tool->calls, 2) << "the sync asked the cache only";
    const auto lines = profiles->messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Served 2 of 2 turn embeddings on mic from the review's voice cache"),
              lines.end());
    const std::optional<SpeakerProfile> ann = review.person("P1");
    ASSERT_TRUE(ann);
    EXPECT_FALSE(ann->samples.empty()) << "Ann's voice was learned from the meeting";
    EXPECT_TRUE(environment.workFolders().empty());
    EXPECT_TRUE(fs::is_empty(calls.path()));
}

// Without speaker models the tool refuses every track: the pass ends failed
// with the tool's sentence, no embeddings held and nothing cached.
TEST(ReviewVoicesThroughTheTool, WithoutSpeakerModelsThePassOverTheRealToolFailsWithTheirSentence) {
    VoiceReview review;
    const ToolEnvironment environment(review);
    testsupport::TemporaryFolder calls;
    const auto tool = std::make_shared<CountedExtractor>(testsupport::murmelPath(), calls.path());
    ASSERT_TRUE(review.open(servicesWith(review, tool)));
    ASSERT_TRUE(review.passEnded());
    auto& state = review.state();
    EXPECT_EQ(state.voiceAnalysis,
              ReviewVoiceAnalysis::failed("Speaker models are not installed, so voices can't be learned. Install "
                                          "them with murmel setup --speakers."));
    EXPECT_EQ(tool->calls, 2);
    EXPECT_TRUE(review.session->voiceAnalyser().voices().embeddings().empty());
    EXPECT_EQ(state.voiceCache->coveredTurns(), 0);
    EXPECT_TRUE(environment.workFolders().empty());
    EXPECT_TRUE(fs::is_empty(calls.path()));
}

}  // namespace ReviewVoicesThroughTheToolTests
}  // namespace auren
