/*
 * Checks how LanguageStage works out which languages a transcript still needs, which event and
 * base a merge goes back to, and whether there is work to do with the models at hand. The first
 * two tests pass plain values; the later ones fill a LanguageSession with a meeting, saved
 * transcripts and journal lines, call finish(), and then hand its session, manifest or events to
 * the stage. The journal ties revisions together through the details transcriptID, base, requested
 * and fallback, so the IDs in saved transcripts and journal lines have to match. ScriptedModels
 * replaces the model status check and records which locales were asked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageTargets.hpp"
#include "Finishing/PostProcessing/Languages/LanguageSessionFixtures.hpp"

namespace auren {
namespace LanguageStageTargetsTests {

// The date is left at its default in every line, so events made here differ just by sequence, kind
// and details.
ArchiveEvent journalLine(std::int64_t sequence, std::string kind, std::map<std::string, std::string> details) {
    return ArchiveEvent{sequence, Date{}, std::move(kind), std::move(details)};
}

TEST(LanguageStageTargets, MergeEventIsTheNewestMergeOfTheTranscriptOrItsUnfixedRevision) {
    // M has two merge lines, W is a word-fixed revision of M, and D has a line that is not a
    // merge. The merge of OTHER is the last line, so a lookup that took the newest merge without
    // comparing transcriptID would answer 5.
    const std::vector<ArchiveEvent> events{
        journalLine(1, MeetingEventKind::languagesDetected, {{"transcriptID", "M"}, {"base", "OLD"}}),
        journalLine(2, MeetingEventKind::languagesDetected, {{"transcriptID", "M"}, {"base", "R"}}),
        journalLine(3, MeetingEventKind::deepTranscribed, {{"transcriptID", "D"}}),
        journalLine(4, MeetingEventKind::wordsFixed, {{"transcriptID", "W"}, {"base", "M"}}),
        journalLine(5, MeetingEventKind::languagesDetected, {{"transcriptID", "OTHER"}}),
    };
    for (const std::string id : {"M", "W"}) {
        SCOPED_TRACE(id);
        const auto found = LanguageStage::mergeEvent(id, events);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->sequence, 2);
    }
    // D is in the journal, but its deepTranscribed line does not count as a merge, and no
    // wordsFixed line leads from it to another revision.
    EXPECT_EQ(LanguageStage::mergeEvent("D", events), std::nullopt);
    EXPECT_EQ(LanguageStage::mergeEvent("M", {}), std::nullopt);
}

TEST(LanguageStageTargets, MergeableNeedsTheMainLanguageAndTwoUnlessOneWasTargeted) {
    struct Case {
        std::vector<std::string> languages;
        std::vector<std::string> target;
        bool expected;
    };
    // The first target is the main language and must be present: de and es out of fr, de, es fail
    // although there are two of them. One language is enough when it was the single target, so fr
    // of fr passes while fr of fr, de fails. An empty target is never mergeable here, with or
    // without languages.
    const std::vector<Case> cases{
        {{"fr"}, {"fr"}, true},
        {{"de", "fr"}, {"fr", "de", "es"}, true},
        {{"de", "es"}, {"fr", "de", "es"}, false},
        {{"fr"}, {"fr", "de"}, false},
        {{}, {}, false},
        {{"fr"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.languages) + " of " + ::testing::PrintToString(c.target));
        EXPECT_EQ(LanguageStage::mergeable(c.languages, c.target), c.expected);
    }
}


using Languages = std::vector<std::string>;
using testsupport::LanguageSession;
using testsupport::languageRevision;

std::vector<LogLine> unreadableMeetingLines(const LogCapture& capture) {
    std::vector<LogLine> found;
    // Compares the format string before its arguments are filled in, so the match does not depend
    // on the session ID or the error text. Rewording the message in the stage means changing it
    // here as well.
    for (const auto& line : capture.lines())
        if (line.format == "Session %{public}s: meeting.json unreadable; languages not detected: %{private}s")
            found.push_back(line);
    return found;
}

TEST(LanguageStageTargets, TargetsFollowTheRequestOrMeetingJsonUnlessTheTranscriptAnswersThem) {
    // M and W are given a list of merged languages and R is not; the stage treats R as a recorded
    // transcript and the other two as merges.
    const Transcript recorded = languageRevision("R");
    const Transcript merged = languageRevision("M", "en-US", Languages{"en-US", "fr-FR"});
    const Transcript fixedMerge = languageRevision("W", "en-US", Languages{"en-US", "fr-FR"});
    struct Case {
        const char* name;
        std::function<void(LanguageSession&)> prepare;
        std::optional<Transcript> transcript;
        std::optional<Languages> requested;
        // No value means that there is nothing to detect, which is different from an empty list.
        std::optional<Languages> expected;
        bool logged = false;
    };
    const auto listed = [](const Languages& languages) {
        // The list is copied into the returned function because that function runs later, in the
        // loop over the cases, when the temporary list passed to listed no longer exists.
        return [languages](LanguageSession& s) { s.meeting(languages); };
    };
    const auto mergedAs = [](const std::string& requested, const std::string& fallback) {
        return [requested, fallback](LanguageSession& s) {
            s.meeting({"en-US", "fr-FR"});
            std::map<std::string, std::string> details{{"transcriptID", "M"}, {"base", "R"}, {"requested", requested}};
            // Without a fallback the key is missing altogether.
            // NoPendingWorkForOneLanguageOrAFinishedMerge covers the other form, a key with an
            // empty value.
            if (!fallback.empty()) details["fallback"] = fallback;
            s.journal(MeetingEventKind::languagesDetected, details);
            // Written for every merged case, so that W can be traced to M and from there to the
            // merge line. When the case's transcript is M itself, this line must make no
            // difference.
            s.journal(MeetingEventKind::wordsFixed, {{"transcriptID", "W"}, {"base", "M"}});
        };
    };
    // Writes the meeting under another session's ID. The stage treats such a meeting.json as
    // unreadable and logs an error, but only if it needs the file: the case with its own request
    // expects no log line.
    const auto otherSession = [](LanguageSession& s) { s.meeting({"en-US", "fr-FR"}, MeetingMode::inPerson, "OTHER"); };
    // A request takes precedence over meeting.json: its blank entry is dropped, leaving fr-CA, and
    // an empty request gives nothing although two languages are listed. Without a request,
    // meeting.json must list more than one language. A transcript that is already a merge is left
    // alone, even if its event names other languages or is missing; the exception is an event with
    // a fallback, which brings back the whole list and not just the language that was stood in
    // for.
    const std::vector<Case> cases{
        {"requested, meeting.json not read", otherSession, recorded, Languages{" ", "fr-CA"}, Languages{"fr-CA"}},
        {"requested nothing", listed({"en-US", "fr-FR"}), recorded, Languages{}, std::nullopt},
        {"no transcript", listed({"en-US", "fr-FR"}), std::nullopt, std::nullopt, std::nullopt},
        {"meeting.json of another session", otherSession, recorded, std::nullopt, std::nullopt, true},
        {"one listed language", listed({"en-US"}), recorded, std::nullopt, std::nullopt},
        {"recorded transcript", listed({"en-US", "fr-FR"}), recorded, std::nullopt, Languages{"en-US", "fr-FR"}},
        {"merged from the listed languages", mergedAs("en-US,fr-FR", ""), merged, std::nullopt, std::nullopt},
        {"word fixes after that merge", mergedAs("en-US,fr-FR", ""), fixedMerge, std::nullopt, std::nullopt},
        {"recorded transcript stood in for French", mergedAs("en-US,fr-FR", "fr-fr"), merged, std::nullopt,
         Languages{"en-US", "fr-FR"}},
        {"merged for another request", mergedAs("de-DE,en-US", ""), merged, std::nullopt, std::nullopt},
        {"merge without its event", listed({"en-US", "fr-FR"}), merged, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageSession session;
        c.prepare(session);
        session.finish();
        // Set up after the session is built and right before the call under test, since the lines
        // of interest are those of targetLanguages.
        const LogCapture capture;
        EXPECT_EQ(LanguageStage::targetLanguages(c.requested, session.session(), session.manifest(), c.transcript,
                                                 session.events(), testsupport::testEnv()),
                  c.expected);
        const auto logged = unreadableMeetingLines(capture);
        // Must be an ASSERT: the checks below read logged[0], which does not exist if nothing was
        // logged.
        ASSERT_EQ(logged.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(logged[0].category, "postprocess");
            EXPECT_EQ(logged[0].level, LogLevel::error);
        }
    }
}

TEST(LanguageStageTargets, StandInAndBaseOfAMergeComeFromItsEvent) {
    LanguageSession session;
    session.meeting({"en-US", "fr-FR"});
    session.save(languageRevision("R"));
    session.save(languageRevision("F"));
    // Makes F a word-fixed revision of R, so the base of F is R and not F itself.
    session.journal(MeetingEventKind::wordsFixed, {{"transcriptID", "F"}, {"base", "R"}});
    session.save(languageRevision("M", "en-US", Languages{"en-US", "fr-FR"}));
    session.journal(MeetingEventKind::languagesDetected,
                    {{"transcriptID", "M"}, {"base", "R"}, {"requested", "en-US,fr-FR"}, {"fallback", "fr_fr"}});
    // Two merges without a usable base: M2 was built on M, which is a merge itself, and M3 names
    // GONE, which is never saved. UNJOURNALED, used further down, has no line at all.
    session.journal(MeetingEventKind::languagesDetected, {{"transcriptID", "M2"}, {"base", "M"}});
    session.journal(MeetingEventKind::languagesDetected, {{"transcriptID", "M3"}, {"base", "GONE"}});
    session.finish();
    const auto events = session.events();
    const auto merged = languageRevision("M", "en-US", Languages{"en-US", "fr-FR"});

    EXPECT_EQ(LanguageStage::standIn(merged, events), "fr-FR");
    EXPECT_EQ(LanguageStage::standIn(languageRevision("R"), events), std::nullopt);  // no merge
    // The ID of the base findBase finds for `transcript`, if any.
    const auto baseID = [&](const Transcript& transcript) -> std::optional<std::string> {
        const LanguageStage::FoundBase found =
            LanguageStage::findBase(transcript, events, session.session(), testsupport::testEnv());
        // The transcript is passed in again because the base may be that very transcript, as it is
        // for R below. A null pointer means that no base was found, so it has to be tested before
        // the ID is read.
        const Transcript* base = found.of(transcript);
        return base ? std::optional<std::string>(base->id) : std::nullopt;
    };
    EXPECT_EQ(baseID(merged), "R");
    // A merge's base that is a merge itself, or that does not read: none.
    for (const std::string id : {"M2", "M3", "UNJOURNALED"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(baseID(languageRevision(id, "en-US", Languages{"en-US", "fr-FR"})), std::nullopt);
    }
    // A recorded transcript: its revision before word fixes, else itself.
    EXPECT_EQ(baseID(languageRevision("F")), "R");
    EXPECT_EQ(baseID(languageRevision("R")), "R");
}

// Model status answers by locale; every question is kept.
struct ScriptedModels {
    std::set<std::string> installed;
    // Shared with the function that dependencies() returns, so a test can read the questions from
    // its own const ScriptedModels after the stage has used that function.
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

    LanguageDetectionDependencies dependencies() const {
        LanguageDetectionDependencies made;
        // Captures copies of the set and the shared pointer, not the object, so the function stays
        // valid when dependencies() is called on a temporary. The stop token is ignored, so a stop
        // has to be noticed by the stage.
        made.modelStatus = [installed = installed, asked = asked](const std::string& locale, SpeechBackend,
                                                                   std::stop_token) {
            asked->push_back(locale);
            return installed.contains(locale) ? std::string("installed") : std::string("unsupported");
        };
        return made;
    }
};

TEST(LanguageStageTargets, PendingLanguagesOfARecordedTranscript) {
    struct Case {
        const char* name;
        std::string status;
        bool edited;
        Languages expected;
        bool complete;
    };
    // A complete recording already covers the main language, en-US, so just de-DE is pending. An
    // incomplete one covers nothing for certain, and both languages are pending. Edited labels do
    // not change the list; they are reported beside it.
    const std::vector<Case> cases{
        {"covers all audio", ArchiveStatus::complete, false, {"de-DE"}, true},
        {"transcription incomplete", ArchiveStatus::transcriptionIncomplete, false, {"en-US", "de-DE"}, false},
        {"labels edited", ArchiveStatus::complete, true, {"de-DE"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageSession session;
        session.meeting({"en-US", "de-DE"});
        const Transcript recorded = languageRevision("R");
        session.save(recorded);
        session.finish(c.status);
        session.label("R", c.edited);
        const auto found = LanguageStage::pending(session.session(), session.manifest(), recorded,
                                                  testsupport::testEnv());
        ASSERT_TRUE(found.has_value());
        // The second member repeats whether the labels were edited, which is what makes
        // hasPendingWork refuse below.
        EXPECT_EQ(found->pending, (LanguageStage::PendingLanguages{c.expected, c.edited}));
        EXPECT_EQ(found->target, (Languages{"en-US", "de-DE"}));
        EXPECT_EQ(found->baseComplete, c.complete);
        ASSERT_NE(found->base.of(recorded), nullptr);
        EXPECT_EQ(found->base.of(recorded)->id, "R");
        // The same object, not an equal copy: the base points at the caller's transcript, which
        // therefore has to outlive the result.
        EXPECT_EQ(found->base.of(recorded), &recorded);
        EXPECT_EQ(found->previousStandIn, std::nullopt);

        const ScriptedModels models{{"en-US", "de-DE"}};
        // Both models are installed, so edited labels are the one thing that can turn the answer
        // to false.
        EXPECT_EQ(LanguageStage::hasPendingWork(session.session(), session.manifest(), recorded,
                                                models.dependencies(), testsupport::testEnv()),
                  !c.edited);
        // The refusal comes before the model checks, so no model is asked in vain.
        if (c.edited) {
            EXPECT_TRUE(models.asked->empty());
        }
    }
}

TEST(LanguageStageTargets, NoPendingWorkForOneLanguageOrAFinishedMerge) {
    LanguageSession session;
    session.meeting({"en-US"});
    const Transcript recorded = languageRevision("R");
    session.save(recorded);
    session.finish();
    EXPECT_EQ(LanguageStage::pending(session.session(), session.manifest(), recorded, testsupport::testEnv()),
              std::nullopt);
    EXPECT_FALSE(LanguageStage::hasPendingWork(session.session(), session.manifest(), recorded,
                                               ScriptedModels{{"en-US"}}.dependencies(), testsupport::testEnv()));

    // An empty fallback counts as none, so that merge is finished. With fr-FR the recording stood
    // in for French, and French is still owed.
    for (const std::string fallback : {"", "fr-FR"}) {
        SCOPED_TRACE(fallback);
        LanguageSession merged;
        merged.meeting({"en-US", "fr-FR"});
        const Transcript transcript = languageRevision("M", "en-US", Languages{"en-US", "fr-FR"});
        merged.save(languageRevision("R"));
        merged.save(transcript);
        merged.journal(MeetingEventKind::languagesDetected,
                       {{"transcriptID", "M"}, {"base", "R"}, {"requested", "en-US,fr-FR"}, {"fallback", fallback}});
        merged.finish();
        const auto found = LanguageStage::pending(merged.session(), merged.manifest(), transcript,
                                                  testsupport::testEnv());
        if (fallback.empty()) {
            EXPECT_EQ(found, std::nullopt);
        } else {
            ASSERT_TRUE(found.has_value());
            // English was merged properly and is not repeated; only the language that was stood in
            // for is pending, and previousStandIn names it.
            EXPECT_EQ(found->pending.languages, Languages{"fr-FR"});
            EXPECT_EQ(found->previousStandIn, "fr-FR");
        }
    }
}

TEST(LanguageStageTargets, PendingWorkNeedsTheMainLanguageAndAnotherOrAStandIn) {
    struct Case {
        const char* name;
        std::set<std::string> installed;
        std::string status;
        bool expected;
    };
    // With just en-US there is one language and nothing to merge. With just de-DE a complete
    // recording can supply the English side, which makes two again; an incomplete recording
    // cannot, so the same model leads to no work.
    const std::vector<Case> cases{
        {"both models", {"en-US", "de-DE"}, ArchiveStatus::complete, true},
        {"only the main language", {"en-US"}, ArchiveStatus::complete, false},
        {"the complete recording stands in for the main language", {"de-DE"}, ArchiveStatus::complete, true},
        {"an incomplete recording cannot stand in", {"de-DE"}, ArchiveStatus::transcriptionIncomplete, false},
        {"no models", {}, ArchiveStatus::complete, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageSession session;
        session.meeting({"en-US", "de-DE"});
        const Transcript recorded = languageRevision("R");
        session.save(recorded);
        session.finish(c.status);
        const ScriptedModels models{c.installed};
        EXPECT_EQ(LanguageStage::hasPendingWork(session.session(), session.manifest(), recorded,
                                                models.dependencies(), testsupport::testEnv()),
                  c.expected);
        // Each target is asked once, in order, whatever the answers are. This includes en-US when
        // the recording is complete, although pending() would then list de-DE alone.
        EXPECT_EQ(*models.asked, (Languages{"en-US", "de-DE"}));
    }
}

TEST(LanguageStageTargets, AStopWhileModelsAreAskedAnswersNoWork) {
    LanguageSession session;
    session.meeting({"en-US", "de-DE"});
    const Transcript recorded = languageRevision("R");
    session.save(recorded);
    session.finish();
    std::stop_source stop;
    // The stop is requested before the call. Both models are installed, which gives true in the
    // first case of the test above, so false can only come from the stop; it is reported as no
    // work and not as an exception.
    stop.request_stop();
    EXPECT_FALSE(LanguageStage::hasPendingWork(session.session(), session.manifest(), recorded,
                                               ScriptedModels{{"en-US", "de-DE"}}.dependencies(),
                                               testsupport::testEnv(), stop.get_token()));
}

}  // namespace LanguageStageTargetsTests
}  // namespace auren
