/*
 * Checks the last step of moving speaker labels to another transcript: making the planned run the
 * session's head. The run must be stored before its head is published, so the test tries it first
 * without the run and then with it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "AurenMeeting/PostProcessing/SpeakerTranscriptRetarget.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SpeakerTranscriptRetargetTests {

using testsupport::errorOf;

TEST(SpeakerTranscriptRetarget, PublishesTheHeadOfAStoredRunOnly) {
    testsupport::TemporaryFolder root;
    const auto archive = SessionArchive::create(root.path(), "Standup", AudioSource::microphone, "en-US",
                                                SpeechBackend::speech, std::nullopt);
    const auto session = archive->directory();
    archive->finish("complete", false);
    // The plan is filled by hand with just the IDs this step needs; its run is not yet on disk.
    SpeakerTranscriptRetarget::Plan plan;
    plan.run.id = "run-2";
    plan.run.sessionID = archive->id();
    plan.run.transcriptID = "R2";
    const Date now = dateFromUnixSeconds(1'700'000'600);

    EXPECT_EQ(errorOf([&] { SpeakerTranscriptRetarget::publishHead(plan, session, now); }),
              AurenError::invalidInput("Speaker run run-2 does not exist in this session."));
    // The refusal must come before anything is written, or the head would name a run that cannot
    // be read.
    EXPECT_EQ(SessionSpeakerStore::readHead(session), std::nullopt);

    SessionSpeakerStore::writeRun(plan.run, session);
    SpeakerTranscriptRetarget::publishHead(plan, session, now);
    EXPECT_EQ(SessionSpeakerStore::readHead(session), (SpeakerHead{1, "run-2", now}));
}

}  // namespace SpeakerTranscriptRetargetTests
}  // namespace auren
