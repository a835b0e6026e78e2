/*
 * Reads transcripts and post-processing records from a live session folder and checks which faults
 * are thrown, which are logged and which count as simply absent. The tests write good, foreign,
 * newer and cut-off JSON straight into the folder of a fixture and compare the kind and exact
 * wording of the error. A transcript is asked for by ID or found through transcripts/current.json,
 * and a post-processing record is tied to its session through the manifest. The last test covers
 * the helper that puts a prefix before an error's message without changing its kind.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/TranscriptPointer.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionFilesTests {

using nlohmann::json;

using testsupport::errorOf;
using testsupport::writeFile;

// Fixed times and text make two calls with the same ID equal, so a test can compare what was read
// with a new revision(id) and need not keep the one it saved.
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
    EXPECT_EQ(SessionFiles::transcript("R1", fixture.session(), testsupport::testEnv()), revision("R1"));

    // A case with empty content leaves the disk alone, which serves both the invalid IDs and the
    // revision that is missing.
    struct Case {
        std::string id;
        std::string content;  // written as transcripts/<id>.json first, unless empty
        AurenError::Kind kind;
        std::string message;
    };
    const auto text = [](const Transcript& t) { return AurenJSON::encode(t, true); };
    // The ID is right and the version is the one thing changed, so the refusal can come from
    // nothing else.
    json newer = json::parse(text(revision("R3")));
    newer["schemaVersion"] = 2;
    // An empty ID and one with a path in it are refused as IDs, not reported as missing files. The
    // content of R2.json is a sound transcript with the ID R1, which shows that the ID inside the
    // file is compared with the one asked for and the file name is not enough.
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
        // The check also keeps the invalid IDs from being made into a path here, where "../R1"
        // would lead out of the transcripts folder.
        if (!c.content.empty()) writeFile(SessionPaths::transcript(c.id, fixture.session()), c.content);
        const auto error = errorOf([&] { SessionFiles::transcript(c.id, fixture.session(), testsupport::testEnv()); });
        // ASSERT stops the test before error is dereferenced below.
        ASSERT_TRUE(error) << c.id;
        EXPECT_EQ(error->kind(), c.kind) << c.id;
        EXPECT_EQ(std::string(error->what()), c.message);
    }
}

PostProcessingRecord recordOf(std::string sessionID) {
    PostProcessingRecord record;
    record.sessionID = std::move(sessionID);
    record.state = PostProcessingState::running;
    record.pid = 42;
    record.startedAt = dateFromUnixSeconds(1'700'000'000);
    record.updatedAt = dateFromUnixSeconds(1'700'000'060);
    return record;
}

TEST(SessionFiles, ReadsThePostProcessingRecordOfThisSessionOnly) {
    testsupport::LiveSessionFixture fixture;
    // Read while the file is still good, since the loop damages it. The cases that pass a manifest
    // use this copy.
    const SessionManifest manifest = SessionArchive::readManifest(fixture.session(), testsupport::testEnv());
    const auto file = SessionPaths::postprocess(fixture.session());
    const auto manifestFile = SessionPaths::manifest(fixture.session());
    const std::string goodManifest = testsupport::readFile(manifestFile);

    // damageManifest and passManifest are separate because the manifest is needed only to learn
    // whose record it is: it can be handed in, read from the folder, or not needed at all.
    struct Case {
        std::string name;
        std::optional<std::string> record;  // postprocess.json; absent: no file
        bool damageManifest;
        bool passManifest;
        std::optional<PostProcessingRecord> expected;
        std::optional<AurenError> error;  // the manifest's own error when damaged and not passed
    };
    const std::string mine = AurenJSON::encode(recordOf(fixture.id()), true);
    const std::string others = AurenJSON::encode(recordOf("another"), true);
    const auto belongs = AurenError::invalidInput("postprocess.json belongs to another session.");
    // The first row proves that with no record there is nothing to compare, so a damaged manifest
    // goes unread and raises no error. The last row holds a version and nothing else; it is
    // reported as newer and not as damaged, so the version must be judged before the missing
    // fields.
    const std::vector<Case> cases{
        {"absent, manifest damaged", std::nullopt, true, false, std::nullopt, std::nullopt},
        {"present, manifest given", mine, false, true, recordOf(fixture.id()), std::nullopt},
        {"present, manifest read", mine, false, false, recordOf(fixture.id()), std::nullopt},
        {"another session, manifest given", others, false, true, std::nullopt, belongs},
        {"another session, manifest read", others, false, false, std::nullopt, belongs},
        {"newer", R"({"schemaVersion":2})", false, true, std::nullopt,
         AurenError::unavailable("postprocess.json was written by a newer version of Murmel; update Murmel to read it.")},
    };
    for (const auto& c : cases) {
        // Removes the record of the row before. It is no error if there is none, as in the first
        // round.
        std::filesystem::remove(file);
        if (c.record) writeFile(file, *c.record);
        // Written again in each round, because the first row leaves "{" behind and later rows need
        // the good text.
        writeFile(manifestFile, c.damageManifest ? std::string("{") : goodManifest);
        const std::optional<SessionManifest> given = c.passManifest ? std::optional(manifest) : std::nullopt;
        // Stays empty when the reader throws, which is what the rows with an error expect.
        std::optional<PostProcessingRecord> read;
        EXPECT_EQ(errorOf([&] { read = SessionFiles::postProcessingRecord(fixture.session(), given,
                                                                          testsupport::testEnv()); }), c.error)
            << c.name;
        EXPECT_EQ(read, c.expected) << c.name;
    }

    // With the record present, a damaged manifest that must be read is its own error.
    writeFile(file, mine);
    writeFile(manifestFile, "{");
    // The expected error is taken from the manifest reader itself, so this test does not fix its
    // wording, just that it arrives unchanged.
    const auto manifestError = errorOf([&] { SessionArchive::readManifest(fixture.session(),
                                                                          testsupport::testEnv()); });
    // Without this, two missing errors would compare equal and the next check would prove nothing.
    ASSERT_TRUE(manifestError);
    EXPECT_EQ(errorOf([&] { SessionFiles::postProcessingRecord(fixture.session(), std::nullopt,
                                                               testsupport::testEnv()); }), manifestError);
    // With the manifest handed in, the same damaged file does no harm, as it is not read.
    EXPECT_EQ(SessionFiles::postProcessingRecord(fixture.session(), manifest,
                                                 testsupport::testEnv()), recordOf(fixture.id()));
    writeFile(manifestFile, goodManifest);
}

// Points transcripts/current.json at `id`, as a save does.
void pointAt(const std::filesystem::path& session, const std::string& id) {
    // Does not check that the revision exists, so the tests can point at one that is missing or
    // wrong.
    TranscriptPointer pointer;
    pointer.transcriptID = id;
    pointer.updatedAt = dateFromUnixSeconds(1'700'000'000);
    writeFile(SessionPaths::transcriptPointer(session), AurenJSON::encode(pointer, true));
}

TEST(SessionFiles, TheCurrentTranscriptIsReadOrToldUnusableOnce) {
    testsupport::LiveSessionFixture fixture;
    const auto& session = fixture.session();
    {
        // A session with no transcript yet is a normal state: both readers return nothing and no
        // line is logged. The block ends this capture before the later ones begin.
        const LogCapture capture;
        EXPECT_EQ(SessionFiles::currentTranscript(session, testsupport::testEnv()), std::nullopt);
        EXPECT_EQ(SessionFiles::readableCurrentTranscriptID(session, testsupport::testEnv()), std::nullopt);
        EXPECT_TRUE(capture.lines().empty());
    }
    // Saving also makes the revision current, so no pointer has to be written by hand here.
    fixture.archive()->saveTranscript(revision("R1"), false);
    EXPECT_EQ(SessionFiles::currentTranscript(session, testsupport::testEnv()), revision("R1"));
    EXPECT_EQ(SessionFiles::readableCurrentTranscriptID(session, testsupport::testEnv()), "R1");

    json newer = json::parse(AurenJSON::encode(revision("R9"), true));
    newer["schemaVersion"] = 2;
    writeFile(SessionPaths::transcript("R9", session), newer.dump());
    // R8.json holds the transcript R1, R9.json a newer version, and R7 is not written at all: the
    // three faults of the table below.
    writeFile(SessionPaths::transcript("R8", session), AurenJSON::encode(revision("R1"), true));
    struct Case {
        std::string current;
        std::string logged;  // empty: the error passes through
        std::optional<AurenError> thrown;
    };
    // A missing or foreign transcript is logged and treated as no transcript, while one from a
    // newer version is thrown on, so a caller can tell "update Murmel" from "nothing usable".
    const std::vector<Case> cases{
        {"R7", "The current transcript is unusable: transcripts/current.json names a transcript revision that is missing.",
         std::nullopt},
        {"R8", "The current transcript is unusable: transcripts/R8.json does not describe transcript R8.", std::nullopt},
        {"R9", "",
         AurenError::unavailable("transcripts/R9.json was written by a newer version of Murmel; update Murmel to read it.")},
    };
    for (const auto& c : cases) {
        pointAt(session, c.current);
        const LogCapture capture;
        // Starts with a value so that the check for nullopt below proves the reader returned
        // nothing; an empty start would look the same if the assignment had not happened.
        std::optional<std::string> id{"unset"};
        EXPECT_EQ(errorOf([&] { id = SessionFiles::readableCurrentTranscriptID(session, testsupport::testEnv()); }),
                  c.thrown)
            << c.current;
        if (c.logged.empty()) {
            EXPECT_TRUE(capture.lines().empty()) << c.current;
            // R9 threw, so id still holds its starting value and there is no line to look at.
            continue;
        }
        EXPECT_EQ(id, std::nullopt) << c.current;
        // ASSERT, because the checks below index the first line.
        ASSERT_EQ(capture.lines().size(), 1U) << c.current;
        EXPECT_EQ(capture.lines()[0].category, "meeting");
        EXPECT_EQ(capture.lines()[0].level, LogLevel::error);
        EXPECT_EQ(capture.lines()[0].message, c.logged);
        // The plain reader passes the same fault on.
        EXPECT_TRUE(errorOf([&] { SessionFiles::currentTranscript(session, testsupport::testEnv()); })) << c.current;
    }
}

// prefixed() has two forms, one for an AurenError and one for an exception_ptr. Both keep the
// kind, which callers use to tell errors apart, and change just the message: "gone." becomes
// "Cannot read the transcript: gone."
TEST(SessionFiles, PrefixingKeepsTheKindAndLeavesOtherErrorsAlone) {
    for (const auto& error : {AurenError::incomplete("gone."), AurenError::invalidInput("bad."),
                              AurenError::unavailable("newer."), AurenError::permissionDenied("denied."),
                              AurenError::io("broken.")}) {
        const AurenError made = SessionFiles::prefixed(error, "Cannot read the transcript: ");
        EXPECT_EQ(made.kind(), error.kind());
        EXPECT_EQ(made.message(), "Cannot read the transcript: " + error.message());
        const auto wrapped = SessionFiles::prefixed(std::make_exception_ptr(error), "Cannot read the transcript: ");
        // An exception_ptr cannot be looked into directly, so it is thrown again and caught to
        // compare it with the error made from the value.
        EXPECT_EQ(errorOf([&] { std::rethrow_exception(wrapped); }), made);
    }
    const auto cancelled = std::make_exception_ptr(CancellationError());
    // Equality of two exception_ptr means the same exception object, so this asks for the very
    // pointer that went in, not a copy or a new wrapping.
    EXPECT_EQ(SessionFiles::prefixed(cancelled, "Cannot read the transcript: "), cancelled);
    // A cancellation must keep its type, or code that catches CancellationError would take it for
    // a failure.
    EXPECT_THROW(std::rethrow_exception(SessionFiles::prefixed(cancelled, "x: ")), CancellationError);
}

}  // namespace SessionFilesTests
}  // namespace auren
