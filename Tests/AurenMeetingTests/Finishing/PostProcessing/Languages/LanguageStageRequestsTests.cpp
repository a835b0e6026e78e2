/*
 * Tests the helpers that the languages stage is built from, each called directly on a session on
 * disk. They cover journaling a request, refusing to replace an edited transcript, publishing a
 * merge, and working out echo parameters, tracks and the summary sentence. Most tests write a
 * session, finish it to get the lease, call one helper and then read the journal, the current
 * transcript and the folder back. Failures are provoked by dropping the lease from a request or by
 * putting a directory where a file is expected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRequests.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Files/StagedWrite.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Finishing/PostProcessing/Languages/LanguageSessionFixtures.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LanguageStageRequestsTests {

using Details = std::map<std::string, std::string>;
using Languages = std::vector<std::string>;
using testsupport::LanguageSession;
using testsupport::languageRevision;

// Returns the details in journal order, so a test can compare the whole list and notice an extra
// event as well as an absent one.
std::vector<Details> languageEvents(const LanguageSession& session) {
    std::vector<Details> found;
    for (const auto& event : session.events())
        if (event.kind == MeetingEventKind::languagesDetected) found.push_back(event.details);
    return found;
}

// Marks the first word of the first segment as fixed by a review edit, so the transcript needs at
// least one segment.
Transcript withReviewEdit(Transcript transcript) {
    transcript.segments[0].fixes = std::vector<TranscriptWordFix>{
        TranscriptWordFix{0, 1, "won", TranscriptWordFixKind::reviewEdit, 1, std::nullopt}};
    return transcript;
}

// The entries of `folder` whose names begin with a dot: temporary files.
std::size_t hiddenEntries(const std::filesystem::path& folder) {
    // Staged revisions are written under such names, so a count of zero shows that publishing left
    // none behind. The iterator throws when the folder does not exist.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with('.')) ++count;
    return count;
}

// F is the current transcript, but the wordsFixed event names R as its base, so the request has to
// be journaled for R. The stage finds R through the events alone, since only F is passed in.
TEST(LanguageStageRequests, ARequestIsJournaledOnceForTheTranscriptBeforeWordFixes) {
    LanguageSession session;
    const Transcript recorded = languageRevision("R");
    const Transcript fixed = languageRevision("F");
    session.save(recorded);
    session.save(fixed);
    session.journal(MeetingEventKind::wordsFixed, {{"transcriptID", "F"}, {"base", "R"}});
    session.finish();

    // Without requested languages nothing is written.
    EXPECT_EQ(LanguageStage::recordRequest({"fr-FR"}, fixed, session.events(), session.request(fixed)),
              std::nullopt);
    EXPECT_TRUE(languageEvents(session).empty());

    const Languages requested{"fr-FR", "en-US"};
    // The events are read again for each call, so the second one sees the request that the first
    // one wrote and adds nothing.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(LanguageStage::recordRequest(requested, fixed, session.events(), session.request(fixed, requested)),
                  std::nullopt);
    }
    // One event after two calls. Its base is empty because R is not a merge, its language is R's
    // locale, and the requested languages keep the order in which they were asked.
    EXPECT_EQ(languageEvents(session),
              (std::vector<Details>{
                  {{"transcriptID", "R"}, {"base", ""}, {"language", "en-US"}, {"requested", "fr-FR,en-US"}}}));
}

TEST(LanguageStageRequests, ARequestOnAMergeRepeatsTheMergeWithTheNewRequest) {
    LanguageSession session;
    // The spelling "en_us" matters only in the second half, where the languages come from the
    // transcript and have to be written as "en-US".
    const Transcript merged = languageRevision("M", "en-US", Languages{"en_us", "fr-FR"});
    session.save(languageRevision("R"));
    session.save(merged);
    // The sources and the fallback are included to show that a repeated event carries them along
    // instead of dropping them.
    const Details merge{{"transcriptID", "M"},         {"base", "R"},          {"requested", "en-US,fr-FR"},
                        {"language", "en-US,fr-FR"},   {"source.en-US", "P1"}, {"source.fr-FR", "P2"},
                        {"fallback", "fr-FR"}};
    session.journal(MeetingEventKind::languagesDetected, merge);
    session.finish();

    // The same two languages as in the merge's own request, but in another order, which already
    // counts as a new request.
    const Languages asked{"fr-FR", "en-US"};
    EXPECT_EQ(LanguageStage::recordRequest(asked, merged, session.events(), session.request(merged, asked)),
              std::nullopt);
    // Only the requested languages differ from the first event. The journal is appended to, so the
    // first event stays as it was.
    Details expected = merge;
    expected["requested"] = "fr-FR,en-US";
    EXPECT_EQ(languageEvents(session), (std::vector<Details>{merge, expected}));

    // A merged transcript never journaled gives its own languages.
    LanguageSession unjournaled;
    // M is saved without a languagesDetected event, so there are no earlier details to repeat.
    unjournaled.save(merged);
    unjournaled.finish();
    LanguageStage::recordRequest(asked, merged, unjournaled.events(), unjournaled.request(merged, asked));
    EXPECT_EQ(languageEvents(unjournaled).at(0).at("language"), "en-US,fr-FR");
}

TEST(LanguageStageRequests, AJournalThatCannotBeWrittenGivesTheNoteAndAStopIsThrown) {
    LanguageSession session;
    const Transcript recorded = languageRevision("R");
    session.save(recorded);
    session.finish();
    const Languages asked{"fr-FR", "en-US"};

    // The stop is requested before the call. It has to come out as an exception and not as a note,
    // because a note would read like a failed journal write.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(LanguageStage::recordRequest(asked, recorded, session.events(), session.request(recorded, asked),
                                              stop.get_token()),
                 CancellationError);
    EXPECT_TRUE(languageEvents(session).empty());

    // A request without a lease writes nothing either.
    auto unleased = session.request(recorded, asked);
    // Only this request loses its lease; the session keeps its own, and the requests made further
    // down carry it.
    unleased.lease.reset();
    EXPECT_EQ(LanguageStage::recordRequest(asked, recorded, session.events(), unleased),
              std::string(LanguageStage::requestNotRecordedPrefix) + "No processing lease is held for this meeting.");
    // Without a lease publish() throws, whereas recordRequest() returns the reason as a note.
    EXPECT_THROW(LanguageStage::publish(recorded, {}, unleased), AurenError);
    EXPECT_TRUE(languageEvents(session).empty());

    // The events are read while the journal is still a file. Afterwards a directory takes its
    // place, so it is the write that fails and not the reading before it.
    const auto events = session.events();
    std::filesystem::remove(SessionPaths::events(session.session()));
    std::filesystem::create_directory(SessionPaths::events(session.session()));
    // Started just before the call, so the single line counted below comes from the failed write.
    const LogCapture capture;
    const auto note = LanguageStage::recordRequest(asked, recorded, events, session.request(recorded, asked));
    ASSERT_TRUE(note.has_value());
    EXPECT_TRUE(note->starts_with(LanguageStage::requestNotRecordedPrefix)) << *note;
    // The prefix alone is not enough; the reason for the failure has to follow it.
    EXPECT_GT(note->size(), LanguageStage::requestNotRecordedPrefix.size());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].format, "Session %{public}s: the languages asked for were not journaled: %{private}s");
    EXPECT_EQ(capture.lines()[0].category, "postprocess");
}

TEST(LanguageStageRequests, EditedTranscriptsAreKeptUnlessForcedWithLanguages) {
    const std::string reviewRefusal(LanguageStage::reviewEditsRefusal);
    const std::string labelsRefusal(LanguageStage::editedLabelsRefusal);
    // One combination of edits and request. labels runs on the finished session, and expected is
    // the refusal, or nullopt when the transcript may be replaced.
    struct Case {
        const char* name;
        bool reviewEdits;
        std::function<void(LanguageSession&)> labels;
        std::optional<Languages> requested;
        bool force;
        std::optional<std::string> expected;
    };
    // The inner lambda copies the id, because the reference it was built from is gone by the time
    // the case runs.
    const auto editedOn = [](const std::string& id) { return [id](LanguageSession& s) { s.label(id, true); }; };
    const auto noLabels = [](LanguageSession&) {};
    // Edits are overridden only by force together with requested languages; either one alone still
    // refuses. Labels count only when they were made for the transcript at hand, so edits on OLD
    // do not protect R.
    const std::vector<Case> cases{
        {"nothing edited", false, noLabels, std::nullopt, false, std::nullopt},
        {"review edits", true, noLabels, std::nullopt, false, reviewRefusal},
        {"review edits, force without languages", true, noLabels, std::nullopt, true, reviewRefusal},
        {"review edits, languages without force", true, noLabels, Languages{"fr-FR"}, false, reviewRefusal},
        {"review edits, force with languages", true, noLabels, Languages{"fr-FR"}, true, std::nullopt},
        {"labels edited", false, editedOn("R"), std::nullopt, false, labelsRefusal},
        {"labels edited, force with languages", false, editedOn("R"), Languages{"fr-FR"}, true, std::nullopt},
        {"labels of another transcript edited", false, editedOn("OLD"), std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageSession session;
        const Transcript recorded = c.reviewEdits ? withReviewEdit(languageRevision("R")) : languageRevision("R");
        // OLD is saved first so that R, saved after it, is the current transcript in each case.
        session.save(languageRevision("OLD"));
        session.save(recorded);
        session.finish();
        // Runs after finish() because the labels are written straight into the session's folder
        // and not through the archive.
        c.labels(session);
        EXPECT_EQ(LanguageStage::editedHeadProblem(session.request(recorded, c.requested, c.force)), c.expected);
    }

    // With no transcript there is nothing to protect, so the answer is nullopt.
    LanguageSession session;
    session.finish();
    EXPECT_EQ(LanguageStage::editedHeadProblem(session.request(std::nullopt)), std::nullopt);
}

TEST(LanguageStageRequests, UnreadableLabelsRefuseEvenWhenForcedWithLanguages) {
    LanguageSession session;
    const Transcript recorded = languageRevision("R");
    session.save(recorded);
    session.finish();
    session.label("R", false);
    // label() was called without an edit, so this path is still free and a directory can be
    // created there.
    std::filesystem::create_directories(SessionPaths::edits(session.session()));  // the edit journal cannot be read
    // Forcing with languages overrides edits that are known, but not labels that cannot be read:
    // both rounds have to refuse.
    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden);
        const auto request = overridden ? session.request(recorded, Languages{"fr-FR"}, true) : session.request(recorded);
        const auto problem = LanguageStage::editedHeadProblem(request);
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->starts_with(LanguageStage::unreadableLabelsPrefix)) << *problem;
        EXPECT_GT(problem->size(), LanguageStage::unreadableLabelsPrefix.size());
    }
}

// Four blocks: a plain publication, a refusal because of a late edit, revisions prepared ahead,
// and preparations that fail. Each block or case uses its own session, so that one publication
// cannot hide another's result.
TEST(LanguageStageRequests, PublishWritesTheMergeUnderTheHoldAndChecksEditsThereAgain) {
    const Transcript recorded = languageRevision("R");
    const Transcript merged = languageRevision("M", "en-US", Languages{"en-US", "fr-FR"});
    const Details details{{"transcriptID", "M"}, {"base", "R"}, {"requested", "en-US,fr-FR"}};
    {
        LanguageSession session;
        session.save(recorded);
        session.finish();
        session.label("R", false);
        // Starts false and is set only in the hook, so the check below shows both that the hook
        // ran and that the session was active at that moment.
        bool heldWhilePublishing = false;
        auto request = session.request(recorded);
        request.whilePublishing = [&] { heldWhilePublishing = SessionArchive::isActive(session.session(),
                                                                                       testsupport::testEnv()); };
        EXPECT_EQ(LanguageStage::publish(merged, details, request), std::nullopt);
        EXPECT_TRUE(heldWhilePublishing);
        EXPECT_EQ(SessionFiles::currentTranscript(session.session(), testsupport::testEnv()).value().id, "M");
        // The details are journaled exactly as they were passed in, and once.
        EXPECT_EQ(languageEvents(session), std::vector<Details>{details});
    }
    {
        // Labels edited after the stage's first check still keep the transcript.
        LanguageSession session;
        session.save(recorded);
        session.finish();
        session.label("R", false);
        auto request = session.request(recorded);
        ASSERT_EQ(LanguageStage::editedHeadProblem(request), std::nullopt);
        // The rename comes after the request was built and checked, so publish() can refuse only
        // if it reads the labels again itself.
        session.renameSpeaker();
        bool hookCalled = false;
        request.whilePublishing = [&] { hookCalled = true; };
        EXPECT_EQ(LanguageStage::publish(merged, details, request), std::string(LanguageStage::editedLabelsRefusal));
        // The refusal has to come before the hook, and it leaves R current, no event and no file
        // for M.
        EXPECT_FALSE(hookCalled);
        EXPECT_EQ(SessionFiles::currentTranscript(session.session(), testsupport::testEnv()).value().id, "R");
        EXPECT_TRUE(languageEvents(session).empty());
        EXPECT_FALSE(std::filesystem::exists(SessionPaths::transcript("M", session.session())));
    }
    {
        // A revision made ahead is the one published: its bytes alone, or its
        // file staged in the session, or staged in another folder (then not
        // taken, and removed); no temporary file stays behind.
        const std::string made = AurenJSON::encode(merged, true);
        // Stays open during all the cases; only its transcripts folder is used, as the wrong place
        // to stage into.
        LanguageSession elsewhere;
        // Each way gives the revision's bytes, and the staged ones also a prepared temporary file.
        // The function is called by publish() and not by the test.
        const std::vector<std::pair<std::string, std::function<SessionArchive::StagedRevision(const LanguageSession&)>>>
            ways{
                {"bytes", [&made](const LanguageSession&) { return SessionArchive::StagedRevision{made, {}, {}}; }},
                {"staged",
                 [&](const LanguageSession& own) {
                     return SessionArchive::stageRevision(merged, own.session(), made, testsupport::testEnv());
                 }},
                {"staged elsewhere",
                 [&](const LanguageSession&) {
                     return SessionArchive::stageRevision(merged, elsewhere.session(), made, testsupport::testEnv());
                 }},
            };
        for (const auto& [name, way] : ways) {
            SCOPED_TRACE(name);
            LanguageSession session;
            session.save(recorded);
            session.finish();
            EXPECT_EQ(LanguageStage::publish(merged, details, session.request(recorded), {},
                                             [&way, &session] { return way(session); }),
                      std::nullopt);
            // Compared byte for byte with what was made ahead, so a second encoding with a
            // different result would be noticed.
            EXPECT_EQ(testsupport::readFile(SessionPaths::transcript("M", session.session())), made);
            EXPECT_EQ(SessionFiles::currentTranscript(session.session(), testsupport::testEnv()).value().id, "M");
            EXPECT_EQ(hiddenEntries(SessionPaths::transcripts(session.session())), 0U);
            // Matters for the revision staged elsewhere: its temporary file has to be removed from
            // the other session's folder too.
            EXPECT_EQ(hiddenEntries(SessionPaths::transcripts(elsewhere.session())), 0U);
        }
    }
    {
        // When making the revision or staging its file failed, the
        // publication fails and the current transcript stays.
        const std::vector<std::pair<std::string, std::function<SessionArchive::StagedRevision(const LanguageSession&)>>>
            failures{
                {"not encoded",
                 [](const LanguageSession&) -> SessionArchive::StagedRevision {
                     // The failure happens inside the function that publish() calls, before there
                     // is a revision at all.
                     throw AurenError::invalidInput("not encoded");
                 }},
                {"not staged",
                 [&](const LanguageSession& own) {
                     // Here the bytes exist, but the prepared write holds an exception in place of
                     // a file. publish() has to raise that error and not write the bytes some
                     // other way.
                     return SessionArchive::StagedRevision{
                         AurenJSON::encode(merged, true), SessionPaths::transcript("M", own.session()),
                         AtomicFile::PreparedWrite{std::nullopt,
                                                   std::make_exception_ptr(AurenError::io("not staged"))}};
                 }},
            };
        for (const auto& [name, failure] : failures) {
            SCOPED_TRACE(name);
            LanguageSession failing;
            failing.save(recorded);
            failing.finish();
            try {
                LanguageStage::publish(merged, details, failing.request(recorded), {},
                                       [&failure, &failing] { return failure(failing); });
                // Reached only when publish() returned. ADD_FAILURE records the failure and lets
                // the checks below still run.
                ADD_FAILURE() << "published";
            } catch (const AurenError& error) {
                // The case's name doubles as the expected error text, so the original error has to
                // arrive unchanged.
                EXPECT_EQ(std::string(error.what()), name);
            }
            EXPECT_EQ(SessionFiles::currentTranscript(failing.session(), testsupport::testEnv()).value().id, "R");
            EXPECT_FALSE(std::filesystem::exists(SessionPaths::transcript("M", failing.session())));
            EXPECT_EQ(hiddenEntries(SessionPaths::transcripts(failing.session())), 0U);
        }
    }
}

TEST(LanguageStageRequests, EchoParametersOnlyForACallOfThisSession) {
    struct Case {
        const char* name;
        MeetingMode mode;
        std::optional<std::string> sessionID;
        // Only a call recorded in this very session gets parameters; a meeting.json that names
        // another session is treated as if it said nothing.
        std::optional<double> window;  // none: no parameters
    };
    const std::vector<Case> cases{
        {"call", MeetingMode::call, std::nullopt, 1.0},
        {"in person", MeetingMode::inPerson, std::nullopt, std::nullopt},
        {"meeting.json of another session", MeetingMode::call, "OTHER", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageSession session;
        session.meeting({"en-US"}, c.mode, c.sessionID);
        session.finish();
        const auto parameters = LanguageStage::echoParameters(session.request(std::nullopt));
        ASSERT_EQ(parameters.has_value(), c.window.has_value());
        if (!parameters) continue;
        // The result is the v1 set with nothing but the echo window changed, here to 1.0 s.
        AlignmentParameters expected = AlignmentParameters::v1;
        expected.echoWindowSeconds = c.window;
        EXPECT_EQ(*parameters, expected);
    }

    LanguageSession newer;
    newer.finish();
    // A newer schema is an error and not an empty answer: reading it as "no call" would silently
    // drop the echo handling.
    testsupport::writeFile(newer.session() / "meeting.json", R"({"schemaVersion": 2})");
    try {
        LanguageStage::echoParameters(newer.request(std::nullopt));
        FAIL() << "a newer meeting.json was read";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
    }
}

TEST(LanguageStageRequests, OnlyTheOneTrackOfASessionFillsSegmentsWithoutTrack) {
    // The first segment already has a track and the second has none.
    std::vector<TranscriptSegment> segments(2);
    segments[0].track = "system";
    // A segment without a track is filled only when the session has exactly one, because with two
    // or none the right one is unknown. A track that is already set stays, even "system" in a
    // session that lists only "mic".
    const std::vector<std::pair<Languages, std::vector<std::optional<std::string>>>> cases{
        {{"mic"}, {"system", "mic"}},
        {{"mic", "system"}, {"system", std::nullopt}},
        {{}, {"system", std::nullopt}},
    };
    for (const auto& [tracks, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(tracks));
        const auto result = LanguageStage::attributed(segments, tracks);
        ASSERT_EQ(result.size(), expected.size());
        for (std::size_t i = 0; i < result.size(); ++i) EXPECT_EQ(result[i].track, expected[i]);
    }
}

TEST(LanguageStageRequests, SummaryNamesEachLanguagesShareAndTheSwitches) {
    // The summary is given as the number of windows, the windows of each language, the number of
    // switches and a last part left empty here.
    struct Case {
        LanguageMerge::Summary summary;
        Languages languages;
        std::string expected;
    };
    // Shares are windows of the language over all windows, each rounded by itself with halves
    // going up: 5, 1 and 2 of 8 are 62.5, 12.5 and 25 %, shown as 63, 13 and 25, which add up to
    // 101. The order follows the language list, a listed language without windows shows 0 %, and
    // exactly one switch is written in the singular.
    const std::vector<Case> cases{
        {{0, {}, 0, {}}, {"en-US"}, "No words were recognized in any language."},
        {{4, {{"en-US", 4}}, 0, {}}, {"en-US"}, "Kept English (United States) in 100 % of the passages, with 0 switches."},
        {{10, {{"en-US", 7}, {"fr-FR", 3}}, 1, {}},
         {"en-US", "fr-FR"},
         "Kept English (United States) in 70 % of the passages and French (France) in 30 %, with 1 switch."},
        {{8, {{"de-DE", 5}, {"fr-FR", 1}, {"en-US", 2}}, 3, {}},
         {"de-DE", "fr-FR", "en-US"},
         "Kept German (Germany) in 63 % of the passages, French (France) in 13 %, and English (United States) in "
         "25 %, with 3 switches."},
        {{3, {{"en-US", 3}}, 0, {}}, {"en-US", "fr-FR"},
         "Kept English (United States) in 100 % of the passages and French (France) in 0 %, with 0 switches."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(LanguageStage::summaryMessage(c.summary, c.languages), c.expected);
    }
}

}  // namespace LanguageStageRequestsTests
}  // namespace auren
