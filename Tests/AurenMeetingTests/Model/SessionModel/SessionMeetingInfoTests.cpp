/*
 * Checks SessionFiles::meetingInfo against one live session whose meeting.json is removed,
 * rewritten and damaged in turn. A missing file yields settings inferred from the manifest, a good
 * one is returned as written, and one that exists but cannot be used throws instead of falling
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionMeetingInfoTests {

using testsupport::errorOf;
using testsupport::writeFile;

TEST(SessionMeetingInfo, ReadsTheSessionsSettingsOrInfersThem) {
    testsupport::LiveSessionFixture fixture;
    const SessionManifest manifest = SessionArchive::readManifest(fixture.session(), testsupport::testEnv());
    const MeetingInfo inferred = MeetingInfo::inferred(manifest.id, manifest.source, manifest.createdAt);
    const auto file = fixture.session() / "meeting.json";
    std::filesystem::remove(file);
    {
        // The capture lives in its own block so that it covers this one read: a missing file is a
        // normal state and logs nothing.
        const LogCapture capture;
        EXPECT_EQ(SessionFiles::meetingInfo(fixture.session(), manifest, testsupport::testEnv()), inferred);
        EXPECT_TRUE(capture.lines().empty());
    }

    MeetingInfo inPerson = inferred;
    inPerson.mode = MeetingMode::inPerson;
    writeFile(file, AurenJSON::encode(inPerson, false));
    EXPECT_EQ(SessionFiles::meetingInfo(fixture.session(), manifest, testsupport::testEnv()), inPerson);
    // A file of exactly the cap is read.
    std::string atTheCap = AurenJSON::encode(inPerson, false);
    // Blanks after a JSON value are valid, so padding reaches the limit without changing the
    // settings.
    atTheCap.resize(SessionFiles::meetingInfoByteLimit, ' ');
    writeFile(file, atTheCap);
    EXPECT_EQ(SessionFiles::meetingInfo(fixture.session(), manifest, testsupport::testEnv()), inPerson);

    MeetingInfo other = inferred;
    other.sessionID = "another";
    nlohmann::json newer = nlohmann::json::parse(AurenJSON::encode(inferred, false));
    // Only the version differs from a good file. Version 2 counts as newer and is unavailable,
    // while 0 is invalid input.
    newer["schemaVersion"] = 2;
    nlohmann::json unsupported = newer;
    unsupported["schemaVersion"] = 0;
    struct Case {
        std::string content;
        AurenError error;
    };
    // The last row is one byte over the limit and holds only blanks. Its error is about size and
    // not damage, so the size is judged before the content is parsed.
    const std::vector<Case> cases{
        {AurenJSON::encode(other, false), AurenError::invalidInput("meeting.json belongs to another session.")},
        {newer.dump(), AurenError::unavailable(
                           "meeting.json was written by a newer version of Murmel; update Murmel to read it.")},
        {unsupported.dump(), AurenError::invalidInput("meeting.json has an unsupported schema version 0.")},
        {"{", AurenError::invalidInput("meeting.json is damaged or was not written by Murmel.")},
        {std::string(SessionFiles::meetingInfoByteLimit + 1, ' '),
         AurenError::invalidInput("meeting.json is larger than Murmel expects.")},
    };
    for (const auto& c : cases) {
        writeFile(file, c.content);
        EXPECT_EQ(errorOf([&] { SessionFiles::meetingInfo(fixture.session(), manifest, testsupport::testEnv()); }), c.error);
    }
}

}  // namespace SessionMeetingInfoTests
}  // namespace auren
