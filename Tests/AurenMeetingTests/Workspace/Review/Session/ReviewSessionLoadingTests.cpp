/*
 * Checks what a review knows once it has read a session folder and, if there is one, a people
 * store. The tests build a labelled meeting on disk, save or damage a store, then call
 * ReviewReading::load or one of its narrower steps and compare the values that come back. A people
 * store that cannot be read yields empty people and a log line, while a session that cannot be
 * read throws. The last tests share one transcript with a repeated segment id to pin down lookup,
 * text and the reduced copy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/People/SpeakerMatch.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Workspace/People/PeopleStoreFixture.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionLoadingTests {

using PeopleStoreFixture::at;
using PeopleStoreFixture::idsOf;
using PeopleStoreFixture::person;
using PeopleStoreFixture::StoreFolder;
using testsupport::LabelledSession;
using testsupport::spokenSegment;
using testsupport::thrownMessage;

// The meeting labelled S1, S2, S1, with a likely voice match of S1 to Zoe,
// and finished.
void recognise(LabelledSession& meeting) {
    // The match below refers to S1, which this call introduces. S2 gets no match.
    meeting.label({"S1", "S2", "S1"});
    // P9 is also the id under which the tests with a store save Zoe, so the match can point at a
    // stored person or, without a store, stand on its own.
    meeting.recognize({SpeakerMatch{"S1", "P9", "Zoe", 0.2, RecognitionTier::likely}});
    meeting.close();
}

// The lines of the "review" category.
std::vector<std::string> reviewLines(const LogCapture& capture) { return capture.messages("review"); }

TEST(ReviewSessionLoading, WithoutAPeopleStoreKnowsNobodyAndLetsRecognisedVoicesNameSpeakers) {
    LabelledSession meeting;
    recognise(meeting);
    const LogCapture capture;

    // No store at all is a different case from a store that cannot be read. Here recognition is
    // still applied, while the undecodable store further down switches it off.
    const ReviewSession::Loaded loaded = ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv());

    EXPECT_TRUE(loaded.people.empty());
    EXPECT_TRUE(loaded.profileNames.empty());
    EXPECT_FALSE(loaded.rememberVoices);
    EXPECT_FALSE(loaded.calibration);
    EXPECT_TRUE(loaded.editedExports.empty());
    EXPECT_TRUE(loaded.snapshot.recognition) << "recognition applied";
    ASSERT_TRUE(loaded.snapshot.projection);
    EXPECT_EQ(loaded.snapshot.manifest.id, meeting.id());
    // Having no store is a normal state, so the load reports nothing in this category.
    EXPECT_TRUE(reviewLines(capture).empty());
}

TEST(ReviewSessionLoading, ReadsThePeopleOfTheStoreAndWhetherTheirVoicesMayNameSpeakers) {
    struct Case {
        const char* name;
        bool remember;
    };
    // The two rounds differ in the remember flag alone, so a change in the recognition outcome
    // comes from that flag and not from the meeting or the profiles.
    for (const Case& c : std::vector<Case>{{"remembering", true}, {"not remembering", false}}) {
        LabelledSession meeting;
        recognise(meeting);
        const StoreFolder folder;
        SpeakerProfileDatabase database;
        database.rememberVoices = c.remember;
        database.profiles = {person("P1", "Ada", at(0)), person("P9", "Zoe", at(5))};
        folder.save(database);

        const auto loaded = ReviewReading::load(meeting.session(), folder.store(), testsupport::testEnv());

        // The list puts the latest use first, so Zoe at 5 comes before Ada at 0 although P1 sorts
        // before P9. The names are a std::map and therefore stand in id order.
        EXPECT_EQ(idsOf(loaded.people), (std::vector<std::string>{"P9", "P1"})) << c.name;
        EXPECT_EQ(loaded.profileNames, (std::map<std::string, std::string>{{"P1", "Ada"}, {"P9", "Zoe"}})) << c.name;
        EXPECT_EQ(loaded.rememberVoices, c.remember) << c.name;
        // The session carries the same saved match both times. With remember off the snapshot is
        // loaded without it, so the optional stays empty.
        EXPECT_EQ(loaded.snapshot.recognition.has_value(), c.remember) << c.name;
    }
}

TEST(ReviewSessionLoading, AnUndecodablePeopleStoreLeavesNobodyKnownAndLogsOnlyTheErrorsCategory) {
    LabelledSession meeting;
    recognise(meeting);
    const StoreFolder folder;
    // The text breaks off inside the profiles array, so decoding has to fail.
    folder.write("profiles.json", "{\"schemaVersion\": 1, \"profiles\": [ {\"id\": \"secret-person\"");
    // A trial load of the same broken store finds out which category text this error gets, so the
    // expected log line below needs no fixed wording. The inner lambda is called at once and turns
    // the exception into an exception_ptr, or gives null if nothing was thrown.
    const std::string category = ProcessSpawner::logCategory([&]() -> std::exception_ptr {
        try {
            folder.store().load();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }());
    // An empty category would reduce the expected line to its prefix, and the comparison would
    // then say nothing about the error.
    ASSERT_NE(category, "");
    // Created after the trial load, so the lines compared below belong to the load under test.
    const LogCapture capture;

    const auto loaded = ReviewReading::load(meeting.session(), folder.store(), testsupport::testEnv());

    EXPECT_TRUE(loaded.people.empty());
    EXPECT_TRUE(loaded.profileNames.empty());
    EXPECT_FALSE(loaded.rememberVoices);
    EXPECT_FALSE(loaded.calibration);
    EXPECT_FALSE(loaded.snapshot.recognition) << "an unreadable store allows no recognition";
    EXPECT_TRUE(loaded.snapshot.projection) << "the review still loads";
    EXPECT_EQ(reviewLines(capture), std::vector<std::string>{"Cannot read people: " + category});
    // The message was compared above. This loop looks at how it was made: the category goes in as
    // a public argument of a constant format and is not joined into the format text. Lines of
    // other categories are skipped because the load may log elsewhere too.
    for (const auto& line : capture.lines()) {
        if (line.category != "review") continue;
        EXPECT_EQ(line.level, LogLevel::error);
        EXPECT_EQ(line.format, "Cannot read people: %{public}s");
    }
}

TEST(ReviewSessionLoading, PeopleReadingThatFailsAnswersTheEmptyPeopleWhateverItThrew) {
    // An AurenError, a standard exception and a plain int are three unrelated types, so a handler
    // for std::exception alone would let at least the int through. The first two messages contain
    // Ada, which makes a leak of the message text into the log detectable below.
    const std::vector<std::function<SpeakerProfileDatabase()>> failures{
        []() -> SpeakerProfileDatabase { throw AurenError::permissionDenied("Your notes on Ada are private."); },
        []() -> SpeakerProfileDatabase { throw std::runtime_error("Ada's secret"); },
        []() -> SpeakerProfileDatabase { throw 42; },
    };
    for (std::size_t index = 0; index < failures.size(); ++index) {
        const LogCapture capture;
        EXPECT_EQ(ReviewReading::people(failures[index]), ReviewSession::KnownPeople{}) << "failure " << index;
        const auto lines = reviewLines(capture);
        // Has to be an ASSERT, since the next lines index the vector and would read past its end
        // if nothing had been logged.
        ASSERT_EQ(lines.size(), 1U) << "failure " << index;
        EXPECT_TRUE(lines[0].starts_with("Cannot read people: ")) << lines[0];
        EXPECT_EQ(lines[0].find("Ada"), std::string::npos) << lines[0];
    }
}

TEST(ReviewSessionLoading, TakesTheCalibrationOnlyWithThresholdsForItsModel) {
    const RecognitionThresholds thresholds{0.3, 0.1, 0.45, 20};
    const EmbeddingModelID model{"voice-model", "r1"};
    struct Case {
        const char* name;
        std::optional<RecognitionThresholds> thresholds;
        std::optional<EmbeddingModelID> model;
        bool calibrated;
    };
    // A calibration is a pair of thresholds and the model they belong to. The second and third
    // case each supply one half, and half a pair must give no calibration instead of one with a
    // default filled in.
    for (const Case& c : std::vector<Case>{{"thresholds for the model", thresholds, model, true},
                                           {"a model without thresholds", std::nullopt, model, false},
                                           {"thresholds without a model", thresholds, std::nullopt, false}}) {
        SpeakerProfileDatabase database;
        database.calibratedThresholds = c.thresholds;
        database.calibratedModel = c.model;
        // The reading step takes a function that returns the database, so a test can hand over one
        // built in memory without a folder.
        const auto known = ReviewReading::people([&] { return database; });
        if (c.calibrated) {
            EXPECT_EQ(known.calibration, (ReviewSession::Calibration{thresholds, model})) << c.name;
        } else {
            EXPECT_FALSE(known.calibration) << c.name;
        }
    }
}

TEST(ReviewSessionLoading, OrdersPeopleByLastUseThenNameIgnoringCaseThenID) {
    SpeakerProfileDatabase database;
    database.rememberVoices = false;
    // Traced through the three keys: p5 was used at 9 and leads, and the other four tie at 0. By
    // name without case, anna comes before Bert, although a capital B sorts before a small a in
    // plain byte order. The two named Cy tie again, and their ids put p1 before p3.
    database.profiles = {person("p4", "Bert", at(0)), person("p3", "Cy", at(0)), person("p2", "anna", at(0)),
                         person("p1", "Cy", at(0)), person("p5", "Zed", at(9))};
    const auto known = ReviewReading::people([&] { return database; });
    EXPECT_EQ(idsOf(known.people), (std::vector<std::string>{"p5", "p2", "p4", "p1", "p3"}));
    // Case is ignored for ordering only. The name itself keeps its spelling.
    EXPECT_EQ(known.names.at("p2"), "anna");
    EXPECT_EQ(known.names.size(), 5U);
    EXPECT_FALSE(known.remember);
}

TEST(ReviewSessionLoading, EditedExportsAreTheEntriesBeginningWithEditedInThatCase) {
    LabelledSession meeting;
    recognise(meeting);
    // A session that has never been exported has no such folder, and that must read as an empty
    // set and not as an error.
    EXPECT_EQ(ReviewReading::editedExports(meeting.session()), std::set<std::string>{}) << "no exports folder";

    const auto exports = SessionPaths::exports(meeting.session());
    std::filesystem::create_directories(exports);
    // The four names tell a match at the start from no match, from one that differs in case and
    // from one that sits further inside the name.
    for (const char* name : {"edited-a.md", "transcript.md", "Edited-b.md", "my-edited-c.md"}) {
        testsupport::writeFile(exports / name, "# Standup\n");
    }
    EXPECT_EQ(ReviewReading::editedExports(meeting.session()), std::set<std::string>{"edited-a.md"});
    EXPECT_EQ(ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv()).editedExports, std::set<std::string>{"edited-a.md"});
}

TEST(ReviewSessionLoading, ADamagedSessionFailsWithTheSnapshotsOwnError) {
    const testsupport::TemporaryFolder root;
    // This folder is never created, whereas the next one exists but holds nothing. Both have to
    // fail.
    const auto missing = root.path() / "5F1A1B2C-0000-4000-8000-000000000001.auren";
    const auto empty = root.path() / "5F1A1B2C-0000-4000-8000-000000000002.auren";
    std::filesystem::create_directories(empty);
    const StoreFolder folder;
    // A readable store with default contents, so a failure of the load that uses it comes from the
    // session.
    folder.save(SpeakerProfileDatabase{});
    for (const auto& session : {missing, empty}) {
        // The expected text is taken from the snapshot loader itself, so the test holds whatever
        // the wording is and shows that the error passes through unchanged.
        const std::string expected =
            thrownMessage([&] { SpeakerSessionSnapshot::load(session, {}, true, testsupport::testEnv()); });
        // Without this check the comparisons below could also be met by loads that all succeed.
        ASSERT_NE(expected, "no error") << session;
        EXPECT_EQ(thrownMessage([&] { ReviewReading::load(session, folder.store(), testsupport::testEnv()); }), expected) << session;
        EXPECT_EQ(thrownMessage([&] { ReviewReading::load(session, std::nullopt, testsupport::testEnv()); }), expected) << session;
    }
}

// A transcript of three segments, seg-1 twice: words a b c, x y and d e.
Transcript repeatingTranscript() {
    // The number beside a word runs on from 0 to 6 over the whole transcript. The spans used in
    // the tests count differently: they start again at 0 in each segment.
    Transcript transcript;
    transcript.id = "TR7";
    transcript.createdAt = at(3);
    transcript.source = "/recordings/standup";
    transcript.locale = "en-GB";
    transcript.languages = std::vector<std::string>{"en"};
    // This field, the languages and the engine are filled in so that the test of the reduced
    // transcript can show that they are left out there.
    transcript.fixedFrom = "TR6";
    transcript.engine = "whisper";
    transcript.segments = {spokenSegment("seg-1", "mic", {{"a", 0}, {"b", 1}, {"c", 2}}),
                           spokenSegment("seg-2", "system", {{"x", 3}, {"y", 4}}),
                           spokenSegment("seg-1", "mic", {{"d", 5}, {"e", 6}})};
    return transcript;
}

TEST(ReviewSessionLoading, TheSegmentIndexKeepsTheFirstOfRepeatedIDs) {
    const auto transcript = repeatingTranscript();
    const auto index = ReviewReading::segmentIndex(transcript);
    // Three segments make two entries. The words d and e of the second seg-1 cannot be reached
    // through the index.
    EXPECT_EQ(index.size(), 2U);
    EXPECT_EQ(index.at("seg-1"), transcript.segments[0]);
    EXPECT_EQ(index.at("seg-2"), transcript.segments[1]);
}

TEST(ReviewSessionLoading, TheTextOfSpansHasEverySpansWordsInSpanOrderOverTheSegmentsTheyName) {
    const auto transcript = repeatingTranscript();
    const auto index = ReviewReading::segmentIndex(transcript);
    struct Case {
        const char* name;
        std::vector<WordSpan> spans;
        std::string expected;
    };
    // A span is a segment id, a first word and an end that is not included. In the first case 2 to
    // 3 gives c, 0 to 1 gives a and 1 to 3 gives b c, so c appears twice: spans are neither sorted
    // nor merged. An unknown segment adds no word and no stray space.
    const std::vector<Case> cases{
        {"one segment three times", {{"seg-1", 2, 3}, {"seg-1", 0, 1}, {"seg-1", 1, 3}}, "c a b c"},
        {"two segments", {{"seg-2", 0, 2}, {"seg-1", 0, 2}}, "x y a b"},
        {"a segment not in the transcript", {{"seg-9", 0, 2}, {"seg-2", 1, 2}}, "y"},
        {"no spans", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReviewReading::text(c.spans, index, transcript), c.expected) << c.name;
        // Looking segments up in the index is meant as a shortcut, so its result has to equal the
        // exporter's over the full transcript, including for the repeated id.
        EXPECT_EQ(ReviewReading::text(c.spans, index, transcript), TranscriptExporter::text(c.spans, transcript))
            << c.name << ": as over the whole transcript";
    }
}

TEST(ReviewSessionLoading, TheTranscriptBehindTheTextHoldsEachNamedSegmentOnceAndTheRevisionsIdentity) {
    const auto transcript = repeatingTranscript();
    // Five spans name seg-2 twice, seg-1 twice and seg-9, which does not exist. The result follows
    // the first mention, so seg-2 stands before seg-1, the reverse of their order in the
    // transcript.
    const auto reduced = ReviewReading::reducedTranscript({{"seg-2", 0, 1}, {"seg-1", 0, 1}, {"seg-2", 1, 2},
                                                           {"seg-9", 0, 1}, {"seg-1", 2, 3}},
                                                          ReviewReading::segmentIndex(transcript), transcript);
    // The segments are compared whole: they are not cut down to the words the spans cover, so word
    // positions in the spans stay valid.
    EXPECT_EQ(reduced.segments, (std::vector<TranscriptSegment>{transcript.segments[1], transcript.segments[0]}));
    EXPECT_EQ(reduced.schemaVersion, 1);
    EXPECT_EQ(reduced.id, "TR7");
    EXPECT_EQ(reduced.createdAt, at(3));
    EXPECT_EQ(reduced.source, "/recordings/standup");
    EXPECT_EQ(reduced.locale, "en-GB");
    EXPECT_EQ(reduced.backend, transcript.backend);
    // The fields that identify the revision are copied, but these optional ones stay unset even
    // though the source has languages, fixedFrom and engine.
    EXPECT_FALSE(reduced.languages || reduced.fixedFrom || reduced.liveCorrectedFrom || reduced.engine);
}

}  // namespace ReviewSessionLoadingTests
}  // namespace auren
