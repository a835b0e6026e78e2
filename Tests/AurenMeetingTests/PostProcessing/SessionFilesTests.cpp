/*
 * Checks that a transcript revision is read from a session by its ID and that the reader tells
 * apart the ways this can fail. A revision saved through the archive must come back equal; the
 * failure cases write their own file contents, so that each one trips a different check.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/PostProcessing/SessionFiles.hpp"
#include "LiveSessionTestSupport.hpp"

namespace auren {
namespace SessionFilesTests {

using nlohmann::json;

using testsupport::errorOf;
using testsupport::writeFile;

// The date is fixed, so two calls with the same ID give equal transcripts and the saved one can be
// compared with a fresh one.
Transcript revision(std::string id) {
    Transcript t;
    t.id = std::move(id);
    t.createdAt = dateFromUnixSeconds(1'700'000'000);
    t.locale = "en-US";
    TranscriptSegment s;
    s.id = "s1";
    s.text = "hello";
    t.segments.push_back(s);
    return t;
}

TEST(SessionFiles, ReadsTheRevisionItWasAskedFor) {
    testsupport::LiveSessionFixture fixture;
    fixture.archive()->saveTranscript(revision("R1"), false);
    EXPECT_EQ(SessionFiles::transcript("R1", fixture.session()), revision("R1"));

    struct Case {
        std::string id;
        std::string content;  // written as transcripts/<id>.json first, unless empty
        AurenError::Kind kind;
        std::string message;
    };
    const auto text = [](const Transcript& t) { return AurenJSON::encode(t, true); };
    // This stays a valid transcript with the matching ID R3, so the raised schema version is the
    // one reason to refuse it.
    json newer = json::parse(text(revision("R3")));
    newer["schemaVersion"] = 2;
    // "../R1" would point outside the transcripts folder, so it is refused as an ID and not
    // reported as a missing file. R2.json holds the record of R1: a file name alone does not prove
    // which transcript is inside.
    const std::vector<Case> cases{
        {"", "", AurenError::Kind::invalidInput, "Invalid transcript ID."},
        {"../R1", "", AurenError::Kind::invalidInput, "Invalid transcript ID."},
        {"R0", "", AurenError::Kind::incomplete, "transcripts/R0.json is missing."},
        {"R2", text(revision("R1")), AurenError::Kind::invalidInput,
         "transcripts/R2.json does not describe transcript R2."},
        {"R3", newer.dump(), AurenError::Kind::unavailable,
         "transcripts/R3.json was written by a newer version of Murmel; update Murmel to read it."},
        {"R4", "{", AurenError::Kind::invalidInput, "transcripts/R4.json is damaged or was not written by Murmel."},
    };
    for (const auto& c : cases) {
        // The cases with invalid IDs have no content, so no path is built from them for writing.
        if (!c.content.empty()) writeFile(SessionPaths::transcript(c.id, fixture.session()), c.content);
        const auto error = errorOf([&] { SessionFiles::transcript(c.id, fixture.session()); });
        // Stops the test here when nothing was thrown, because the next lines read through the
        // error.
        ASSERT_TRUE(error) << c.id;
        EXPECT_EQ(error->kind(), c.kind) << c.id;
        EXPECT_EQ(std::string(error->what()), c.message);
    }
}

}  // namespace SessionFilesTests
}  // namespace auren
