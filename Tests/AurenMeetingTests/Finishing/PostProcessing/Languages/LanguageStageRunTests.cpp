/*
 * Runs the whole languages stage on finished sessions, with scripted speech sessions and model
 * answers but the real language scorer, archive and journal. ScriptedSpeech supplies what each
 * language's pass hears, and ReportingRecorder keeps what the stage reports. The tests follow a
 * run from deciding whether there is work, through checking models, making or finding passes and
 * merging them, to publishing. At each point where a run can end early they check the returned
 * outcome, the recorded stage result, and what is left on disk for the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguagePasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRequests.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageTranscriptionPlan.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSpeechFakes.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"
#include "Finishing/PostProcessing/Languages/LanguageSessionFixtures.hpp"

namespace auren {
namespace LanguageStageRunTests {

namespace fs = std::filesystem;
using Details = std::map<std::string, std::string>;
using Languages = std::vector<std::string>;
using testsupport::FakeSpeechSession;
using testsupport::LanguageSession;
using testsupport::languageRevision;
using testsupport::ReportingRecorder;
using testsupport::segment;
using testsupport::spokenOn;

// Opens the failure messages of runs that could not transcribe or stand in for the languages they
// needed. The exact texts are compared, so a change of wording in the stage has to be repeated
// here.
const std::string keep = "Kept the transcript as it was.";
const std::string checking = "Checking the meeting's languages\u2026";
const std::string choosing = "Choosing the language of each passage\u2026";

// What each pass hears of a meeting whose first 6 s are English and last
// 6 s French: the English pass mishears the French-speaking half as nothing,
// the French pass mishears the opening.
std::vector<TranscriptSegment> englishHeard() {
    // Ends at 5.8 s, so the English pass offers nothing for the second half.
    return {segment("e0", 0.2, 2.8, "thank you all for joining the weekly planning meeting this morning"),
            segment("e1", 3.2, 5.8, "we will start with the budget review and then discuss the hiring plan")};
}
std::vector<TranscriptSegment> frenchHeard() {
    // The garbled opening lies over the same 0.2 to 2.8 s as the English one, so the merge really
    // has to choose there. The French sentences start at 6.2 s, where English has nothing.
    return {segment("f0", 0.2, 2.8, "tank you all four joy ning"),
            segment("f2", 6.2, 8.8, "bonjour à tous et merci beaucoup pour votre présence aujourd'hui"),
            segment("f3", 9.2, 11.8, "nous allons commencer par la revue du budget et ensuite parler du recrutement")};
}

// Speech sessions and model status as the test scripts them, and the CLD2
// scorer: what each language's sessions finish with, each language's model
// status ("installed" unless set), something to do when a session of a
// language is made or when the scorer is asked.
class ScriptedSpeech {
public:
    // These four are read without the lock, so a test has to set them before the run starts.
    std::map<std::string, std::vector<TranscriptSegment>> said;
    std::map<std::string, std::string> status;
    std::map<std::string, std::function<void()>> onMake;
    std::function<void()> onScore;

    LanguageDetectionDependencies dependencies() {
        // The functions made here hold this, so the ScriptedSpeech has to outlive the run that
        // uses them.
        LanguageDetectionDependencies made;
        made.makeSpeech = [this](const std::string& locale, SpeechBackend, const std::vector<std::string>&,
                                 TranscriptUpdateHandler onUpdate,
                                 std::stop_token) -> std::shared_ptr<LiveSpeechSession> {
            {
                // The lock covers only the list and is let go before the scripted action runs, so
                // an action may call made() or asked() without a deadlock.
                std::lock_guard lock(mutex_);
                made_.push_back(locale);
            }
            // The action runs before the session exists, which lets a test request a stop at the
            // very moment a language's pass begins.
            if (const auto action = onMake.find(locale); action != onMake.end()) action->second();
            auto session = std::make_shared<FakeSpeechSession>(std::move(onUpdate));
            // A language without a script keeps the fake's own finish result, which the tests use
            // as a pass that hears no words.
            if (const auto words = said.find(locale); words != said.end()) session->finishResult = words->second;
            return session;
        };
        made.modelStatus = [this](const std::string& locale, SpeechBackend, std::stop_token) {
            // Each question is noted, even for an installed model, so an empty asked() proves that
            // the run ended before any model was looked at.
            std::lock_guard lock(mutex_);
            asked_.push_back(locale);
            const auto found = status.find(locale);
            return found == status.end() ? std::string("installed") : found->second;
        };
        made.makeScorer = [this]() -> LanguageScorer {
            // The real scorer is built once for each makeScorer call and kept in the closure.
            // onScore runs before every score, so a stop requested there falls into the merge.
            return [this, scorer = NaturalLanguageScorer().scorer()](std::string_view text, const Languages& languages) {
                if (onScore) onScore();
                return scorer(text, languages);
            };
        };
        return made;
    }
    // The languages of the speech sessions made, each session once.
    Languages made() {
        // A copy under the lock, since sessions may be made on another thread than the test's.
        std::lock_guard lock(mutex_);
        return made_;
    }
    // The languages whose model status was asked.
    Languages asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    Languages made_;
    Languages asked_;
};

std::vector<ArchiveEvent> eventsOf(const LanguageSession& session, const std::string& kind) {
    std::vector<ArchiveEvent> found;
    for (const auto& event : session.events())
        if (event.kind == kind) found.push_back(event);
    return found;
}

// The id of the newest saved pass in `language`.
std::string passID(const LanguageSession& session, const std::string& language) {
    // Later matches overwrite earlier ones, so the newest pass wins, and the result is empty when
    // the language has none.
    std::string id;
    for (const auto& event : eventsOf(session, MeetingEventKind::languagePass))
        if (event.details.at("language") == language) id = event.details.at("transcriptID");
    return id;
}

// A pass saved beside the current transcript, as an earlier run saves it.
Transcript savedEnglishPass(const LanguageSession& session) {
    // Needs a finished session, because savePass() is given the lease through the request.
    Transcript pass;
    pass.id = newUUIDString();
    pass.source = session.session().string();
    pass.locale = "en-US";
    pass.segments = englishHeard();
    // The tone is on the microphone alone, so the segments are put on that track and the pass is
    // saved as covering just it.
    for (auto& heard : pass.segments) heard.track = "mic";
    const auto request = session.request(std::nullopt);
    LanguageStage::savePass(pass, {"mic"}, request);
    return pass;
}

// A recorded transcript of the whole meeting in `locale`, with or without words.
Transcript recorded(const std::string& locale, bool words = true) {
    Transcript made = languageRevision("R", locale);
    // The words are the French pass's whatever the locale says. The stage goes by the locale, so
    // the same words can stand in for French in one test and not in another.
    made.segments = words ? frenchHeard() : std::vector<TranscriptSegment>{};
    return made;
}

// A finished meeting of 12 s of microphone audio listing `languages` in
// meeting.json (none: no meeting.json) with `current` as its transcript.
void meeting(LanguageSession& session, const std::optional<Languages>& languages, const Transcript& current) {
    // meeting.json, audio and transcript all have to be in place before finish() closes the
    // recording. The transcript is saved last and so becomes the current one, after any revision
    // the test saved before.
    if (languages) session.meeting(*languages);
    session.tone("mic", "c0", 0, 12);
    session.save(current);
    session.finish();
}

// In these cases the stage must leave no trace: the same transcript, no note, no problem, no stage
// outcome, no progress report and no question about a model.
TEST(LanguageStageRun, NothingToDoReportsAndRecordsNothing) {
    struct Case {
        const char* name;
        std::optional<Languages> listed;
        std::optional<Languages> requested;
        bool merged;  // the current transcript is a journaled merge of en-US and fr-FR
    };
    // In the third case the requested list holds only blanks. It counts as no request and does not
    // start the automatic run either, although meeting.json lists two languages.
    const std::vector<Case> cases{
        {"one listed language, nothing requested", Languages{"en-US"}, std::nullopt, false},
        {"no meeting.json", std::nullopt, std::nullopt, false},
        {"requested languages that clean to none", Languages{"en-US", "fr-FR"}, Languages{"", "  "}, false},
        {"already merged from meeting.json's languages, none stood in", Languages{"en-US", "fr-FR"}, std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageSession session;
        Transcript current = recorded("en-US");
        if (c.merged) {
            // R is saved first because the merge event names it as its base; meeting() then saves
            // M as the current revision. The event has no fallback, so there is nothing to try
            // again.
            session.save(current);
            current = languageRevision("M", "en-US", Languages{"en-US", "fr-FR"});
            session.journal(MeetingEventKind::languagesDetected,
                            {{"transcriptID", "M"}, {"base", "R"}, {"requested", "en-US,fr-FR"}});
        }
        meeting(session, c.listed, current);
        ScriptedSpeech speech;
        ReportingRecorder recorder;

        const auto outcome =
            LanguageStage::run(session.request(current, c.requested), speech.dependencies(), recorder.recorder());

        // An Outcome is the transcript, the note and the problem, in that order.
        EXPECT_EQ(outcome, (LanguageStage::Outcome{current, std::nullopt, std::nullopt}));
        EXPECT_TRUE(recorder.outcomes().empty());
        EXPECT_TRUE(recorder.reports().empty());
        EXPECT_TRUE(speech.asked().empty());
    }
}

// Without its journal the stage cannot tell what was done before. An automatic run then gives up
// silently, while a user who asked for languages is told why nothing happened.
TEST(LanguageStageRun, AnUnreadableJournalFailsOnlyARequest) {
    for (const bool requested : {false, true}) {
        SCOPED_TRACE(requested ? "requested" : "automatic");
        LanguageSession session;
        const Transcript current = recorded("en-US");
        meeting(session, Languages{"en-US", "fr-FR"}, current);
        // A directory in the journal's place makes the read fail without touching the rest of the
        // session.
        fs::remove(SessionPaths::events(session.session()));
        fs::create_directory(SessionPaths::events(session.session()));
        ScriptedSpeech speech;
        ReportingRecorder recorder;

        const auto outcome = LanguageStage::run(
            session.request(current, requested ? std::optional(Languages{"en-US", "fr-FR"}) : std::nullopt),
            speech.dependencies(), recorder.recorder());

        EXPECT_EQ(outcome.transcript, current);
        EXPECT_EQ(outcome.note, std::nullopt);
        // Not even the first progress report may appear here, so an automatic run has to read the
        // journal before it reports anything.
        if (!requested) {
            EXPECT_EQ(outcome.problem, std::nullopt);
            EXPECT_TRUE(recorder.outcomes().empty());
            EXPECT_TRUE(recorder.reports().empty());
            continue;
        }
        ASSERT_TRUE(outcome.problem);
        EXPECT_TRUE(outcome.problem->starts_with("Cannot read the event journal: ")) << *outcome.problem;
        ASSERT_EQ(recorder.outcomes().size(), 1U);
        EXPECT_EQ(recorder.outcomes()[0].stage, PostProcessingStage::languages);
        EXPECT_EQ(recorder.outcomes()[0].result, StageResult::failed);
        EXPECT_EQ(recorder.outcomes()[0].message, outcome.problem);
        // A requested run reports that it is checking before it hits the unreadable journal, and
        // nothing after it.
        EXPECT_EQ(recorder.reports(), (std::vector<PostProcessingProgress>{
                                          {PostProcessingStage::languages, std::nullopt, 0.0, checking}}));
        EXPECT_TRUE(speech.asked().empty());
    }
}

TEST(LanguageStageRun, ARecordedTranscriptInTheRequestedLanguageAlreadyAnswersIt) {
    // Two texts for one event: this one goes to the recorded stage outcome, while the note
    // returned to the caller says "Transcribed in ...".
    const std::string made = "The transcript was already made from English (United States).";
    const std::string unrecorded = std::string(LanguageStage::requestNotRecordedPrefix) +
                                   "No processing lease is held for this meeting.";
    for (const bool leased : {true, false}) {
        SCOPED_TRACE(leased ? "the request is journaled" : "the journal write fails");
        LanguageSession session;
        const Transcript current = recorded("en-US");
        meeting(session, Languages{"en-US", "fr-FR"}, current);
        ScriptedSpeech speech;
        ReportingRecorder recorder;
        // Asked for as "en_US", yet it matches the transcript's "en-US", and the journal below has
        // the normalized form.
        auto request = session.request(current, Languages{"en_US"});
        // Without the lease the languages are still answered, but the request cannot be journaled.
        // The note stays the same, the failure becomes the problem, and the stage counts as
        // failed.
        if (!leased) request.lease.reset();

        const auto outcome = LanguageStage::run(request, speech.dependencies(), recorder.recorder());

        EXPECT_EQ(outcome.transcript, current);
        EXPECT_EQ(outcome.note, "Transcribed in English (United States).");
        EXPECT_EQ(outcome.problem, leased ? std::nullopt : std::optional(unrecorded));
        ASSERT_EQ(recorder.outcomes().size(), 1U);
        EXPECT_EQ(recorder.outcomes()[0].result, leased ? StageResult::succeeded : StageResult::failed);
        // When the write fails the recorded message holds both sentences, so the reader learns
        // that the transcript already fits and that the request was lost.
        EXPECT_EQ(recorder.outcomes()[0].message, leased ? made : made + " " + unrecorded);
        const auto requests = eventsOf(session, MeetingEventKind::languagesDetected);
        ASSERT_EQ(requests.size(), leased ? 1U : 0U);
        if (leased) {
            EXPECT_EQ(requests[0].details.at("requested"), "en-US");
        }
        // The transcript answers the request by itself, so no model is asked in either round.
        EXPECT_TRUE(speech.asked().empty());
    }
}

TEST(LanguageStageRun, EditedSpeakerLabelsAreSkippedBeforeAnyModelIsAsked) {
    LanguageSession session;
    const Transcript current = recorded("en-US");
    meeting(session, Languages{"en-US", "fr-FR"}, current);
    // The labels belong to R, the current transcript. The request names languages but does not
    // force, so the edits win.
    session.label("R", true);
    ScriptedSpeech speech;
    ReportingRecorder recorder;

    const auto outcome = LanguageStage::run(session.request(current, Languages{"en-US", "fr-FR"}),
                                            speech.dependencies(), recorder.recorder());

    const std::string refusal(LanguageStage::editedLabelsRefusal);
    EXPECT_EQ(outcome, (LanguageStage::Outcome{current, std::nullopt, refusal}));
    ASSERT_EQ(recorder.outcomes().size(), 1U);
    // Skipped and not failed: nothing went wrong, the stage declined to replace the user's work.
    EXPECT_EQ(recorder.outcomes()[0].result, StageResult::skipped);
    EXPECT_EQ(recorder.outcomes()[0].message, refusal);
    EXPECT_TRUE(speech.asked().empty());
    EXPECT_TRUE(speech.made().empty());
}

// English has a saved pass and French no model; the recorded transcript
// stands in for French only when it is French.
TEST(LanguageStageRun, TheRecordedTranscriptStandsInOnlyForItsOwnLanguage) {
    // The reason why French has no pass, built by the stage's own helper, so that the test checks
    // how the reason is used and not its wording.
    const std::string french = LanguageStage::modelProblem("fr-FR", "unsupported");
    for (const std::string locale : {"en-US", "fr-FR"}) {
        SCOPED_TRACE(locale);
        LanguageSession session;
        const Transcript current = recorded(locale);
        session.meeting({"en-US", "fr-FR"});
        session.tone("mic", "c0", 0, 12);
        session.save(current);
        session.finish();
        // Saved after finish(), which provides the lease. From here on English has a pass on disk
        // that the run should find.
        const Transcript english = savedEnglishPass(session);
        ScriptedSpeech speech;
        speech.status["fr-FR"] = "unsupported";
        ReportingRecorder recorder;
        const LogCapture capture;

        const auto outcome = LanguageStage::run(session.request(current), speech.dependencies(), recorder.recorder());

        // A found pass makes the question about English needless; French is asked about in both
        // rounds, whether or not the transcript can stand in.
        EXPECT_EQ(speech.asked(), Languages{"fr-FR"}) << "English has its pass";
        EXPECT_TRUE(speech.made().empty()) << "nothing is transcribed";
        ASSERT_EQ(recorder.outcomes().size(), 1U);
        // An English transcript cannot stand in for French, so just one language is left, and that
        // is not enough for a merge. The transcript stays, and the reason is returned and recorded
        // alike.
        if (locale == "en-US") {
            EXPECT_EQ(outcome, (LanguageStage::Outcome{current, std::nullopt, keep + " " + french}));
            EXPECT_EQ(recorder.outcomes()[0].result, StageResult::failed);
            EXPECT_EQ(recorder.outcomes()[0].message, keep + " " + french);
            continue;
        }
        const std::string fallbackNote = french + " " + std::string(LanguageStage::standsIn);
        ASSERT_TRUE(outcome.transcript);
        EXPECT_EQ(outcome.transcript->languages, (Languages{"en-US", "fr-FR"}));
        EXPECT_EQ(outcome.note, "Transcribed in English (United States) and French (France). " + fallbackNote);
        EXPECT_EQ(outcome.problem, std::nullopt);
        EXPECT_EQ(recorder.outcomes()[0].result, StageResult::succeeded);
        ASSERT_TRUE(recorder.outcomes()[0].message);
        // The number of switches depends on the scorer, so only the end of the message is checked,
        // in the singular or the plural.
        EXPECT_TRUE(recorder.outcomes()[0].message->ends_with("switch. " + fallbackNote) ||
                    recorder.outcomes()[0].message->ends_with("switches. " + fallbackNote))
            << *recorder.outcomes()[0].message;
        EXPECT_TRUE(capture.contains("Session " + session.id() + ": the recorded transcript stands in for fr-FR"));
        const auto merges = eventsOf(session, MeetingEventKind::languagesDetected);
        ASSERT_EQ(merges.size(), 1U);
        // R appears twice: as the transcript the merge replaces, and as the source of the French
        // passages. The fallback entry is what a later run reads to know that French is worth
        // another try.
        EXPECT_EQ(merges[0].details.at("base"), "R");
        EXPECT_EQ(merges[0].details.at("fallback"), "fr-FR");
        EXPECT_EQ(merges[0].details.at("source.fr-FR"), "R");
        EXPECT_EQ(merges[0].details.at("source.en-US"), english.id);
    }
}

TEST(LanguageStageRun, WithoutTheFirstLanguageNothingIsTranscribed) {
    LanguageSession session;
    const Transcript current = recorded("en-US");
    meeting(session, Languages{"en-US"}, current);
    ScriptedSpeech speech;
    // French is the first language asked for and has no model. The recorded transcript is English,
    // so it cannot stand in either.
    speech.status["fr-FR"] = "unsupported";
    // German could be transcribed and would give words, which shows that the run stops because of
    // French and not for want of anything to hear.
    speech.said["de-DE"] = {segment("d", 0, 1, "guten Morgen")};
    ReportingRecorder recorder;

    const auto outcome = LanguageStage::run(session.request(current, Languages{"fr-FR", "de-DE"}),
                                            speech.dependencies(), recorder.recorder());

    const std::string message = keep + " " + LanguageStage::modelProblem("fr-FR", "unsupported");
    EXPECT_EQ(outcome, (LanguageStage::Outcome{current, std::nullopt, message}));
    ASSERT_EQ(recorder.outcomes().size(), 1U);
    EXPECT_EQ(recorder.outcomes()[0].result, StageResult::failed);
    EXPECT_EQ(recorder.outcomes()[0].message, message);
    // No German session was made and no pass saved: the run gives up before spending time on the
    // other languages.
    EXPECT_TRUE(speech.made().empty());
    EXPECT_TRUE(eventsOf(session, MeetingEventKind::languagePass).empty());
}

TEST(LanguageStageRun, EmptyPassesFailOnlyWhenTheTranscriptHasWords) {
    for (const bool words : {true, false}) {
        SCOPED_TRACE(words ? "the transcript has words" : "the transcript has none");
        LanguageSession session;
        // Both rounds make the same empty passes; only the words of the existing transcript
        // differ.
        const Transcript current = recorded("en-US", words);
        meeting(session, Languages{"en-US"}, current);
        ScriptedSpeech speech;
        // A segment that holds only blanks counts as no words, and German, left without a script,
        // hears nothing either.
        speech.said["fr-FR"] = {segment("blank", 0, 1, "  ")};
        ReportingRecorder recorder;

        const auto outcome = LanguageStage::run(session.request(current, Languages{"fr-FR", "de-DE"}),
                                                speech.dependencies(), recorder.recorder());

        ASSERT_EQ(recorder.outcomes().size(), 1U);
        // Replacing words with an empty merge would lose them, so the run fails with one reason
        // for each language. The empty passes are not saved, so a later run does not find them and
        // take them for an answer.
        if (words) {
            const std::string message = keep +
                                        " French (France) was not transcribed: no words were recognized."
                                        " German (Germany) was not transcribed: no words were recognized.";
            EXPECT_EQ(outcome, (LanguageStage::Outcome{current, std::nullopt, message}));
            EXPECT_EQ(recorder.outcomes()[0].result, StageResult::failed);
            EXPECT_EQ(recorder.outcomes()[0].message, message);
            EXPECT_TRUE(eventsOf(session, MeetingEventKind::languagePass).empty());
            continue;
        }
        // With no words to lose, the empty merge is published like any other, both passes are
        // saved, and the stage succeeds.
        ASSERT_TRUE(outcome.transcript);
        EXPECT_EQ(outcome.transcript->languages, (Languages{"fr-FR", "de-DE"}));
        EXPECT_FALSE(LanguageStage::hasWords(outcome.transcript->segments));
        EXPECT_EQ(SessionArchive::currentTranscriptID(session.session(),
                                                      testsupport::testEnv()), outcome.transcript->id);
        EXPECT_EQ(recorder.outcomes()[0].result, StageResult::succeeded);
        EXPECT_EQ(recorder.outcomes()[0].message, "No words were recognized in any language.");
        EXPECT_EQ(eventsOf(session, MeetingEventKind::languagePass).size(), 2U);
    }
}

// A merge in which R stood in for French is journaled with a fallback. A later automatic run
// therefore asks for the French model again, but has nothing better to offer while it is still
// unsupported.
TEST(LanguageStageRun, AFrenchStandInStaysWhileFrenchCannotBeTranscribed) {
    LanguageSession session;
    session.meeting({"en-US", "fr-FR"});
    session.tone("mic", "c0", 0, 12);
    // R is saved before M, so M is current, while R remains the French recording that the merge
    // used.
    session.save(recorded("fr-FR"));
    const Transcript merged = languageRevision("M", "en-US", Languages{"en-US", "fr-FR"});
    session.save(merged);
    session.journal(MeetingEventKind::languagesDetected, {{"transcriptID", "M"},
                                                         {"base", "R"},
                                                         {"languages", "en-US,fr-FR"},
                                                         {"requested", "en-US,fr-FR"},
                                                         {"fallback", "fr-FR"}});
    session.finish();
    // Gives English its pass, so that French is the only language left open. Saving a pass does
    // not change which transcript is current.
    savedEnglishPass(session);
    ScriptedSpeech speech;
    speech.status["fr-FR"] = "unsupported";
    ReportingRecorder recorder;

    const auto outcome = LanguageStage::run(session.request(merged), speech.dependencies(), recorder.recorder());

    const std::string fallbackNote =
        LanguageStage::modelProblem("fr-FR", "unsupported") + " " + std::string(LanguageStage::standsIn);
    EXPECT_EQ(outcome, (LanguageStage::Outcome{
                           merged, "Transcribed in English (United States) and French (France). " + fallbackNote,
                           std::nullopt}));
    ASSERT_EQ(recorder.outcomes().size(), 1U);
    EXPECT_EQ(recorder.outcomes()[0].result, StageResult::succeeded);
    // The stage outcome holds only the explanation, because no new merge was made that could be
    // summed up.
    EXPECT_EQ(recorder.outcomes()[0].message, fallbackNote);
    EXPECT_EQ(speech.asked(), Languages{"fr-FR"}) << "French is tried again";
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.session(), testsupport::testEnv()), "M");
    // M stays current, and the one event is the test's own: a run that changes nothing must not
    // journal the merge again.
    EXPECT_EQ(eventsOf(session, MeetingEventKind::languagesDetected).size(), 1U);
}

TEST(LanguageStageRun, AStopDuringTheSecondPassLeavesTheFirstForTheNextRun) {
    LanguageSession session;
    const Transcript current = recorded("en-US");
    meeting(session, Languages{"en-US", "fr-FR"}, current);
    ScriptedSpeech speech;
    speech.said = {{"en-US", englishHeard()}, {"fr-FR", frenchHeard()}};
    std::stop_source stop;
    // The stop comes when the French session is made. By then the English pass is finished and has
    // to be on disk already.
    speech.onMake["fr-FR"] = [&stop] { stop.request_stop(); };
    ReportingRecorder stopped;

    EXPECT_THROW(LanguageStage::run(session.request(current), speech.dependencies(), stopped.recorder(),
                                    stop.get_token()),
                 CancellationError);
    // A stopped run throws and records no stage outcome, so it does not look like a failure. The
    // transcript is untouched.
    EXPECT_TRUE(stopped.outcomes().empty());
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.session(), testsupport::testEnv()), "R");
    EXPECT_FALSE(passID(session, "en-US").empty());

    // A fresh script without the stop, so that made() below lists only what the second run
    // transcribed.
    ScriptedSpeech again;
    again.said = speech.said;
    ReportingRecorder recorder;
    const auto outcome = LanguageStage::run(session.request(current), again.dependencies(), recorder.recorder());

    EXPECT_EQ(again.made(), Languages{"fr-FR"}) << "the English pass is found again";
    ASSERT_TRUE(outcome.transcript);
    EXPECT_EQ(outcome.transcript->languages, (Languages{"en-US", "fr-FR"}));
    const auto merges = eventsOf(session, MeetingEventKind::languagesDetected);
    ASSERT_EQ(merges.size(), 1U);
    // The merge names the pass that the first run saved, which shows that it was reused and not
    // made anew.
    EXPECT_EQ(merges[0].details.at("source.en-US"), passID(session, "en-US"));
}

TEST(LanguageStageRun, AMergeThatCannotBeSavedKeepsTheTranscript) {
    LanguageSession session;
    const Transcript current = recorded("en-US");
    meeting(session, Languages{"en-US", "fr-FR"}, current);
    ScriptedSpeech speech;
    speech.said = {{"en-US", englishHeard()}, {"fr-FR", frenchHeard()}};
    ReportingRecorder recorder;
    auto request = session.request(current, Languages{"en-US", "fr-FR"});
    // Only the request loses the lease. The run does not look for it beforehand: both languages
    // are transcribed, and the failure shows when the merge is to be saved.
    request.lease.reset();

    const auto outcome = LanguageStage::run(request, speech.dependencies(), recorder.recorder());

    // The error raised by publishing becomes the end of the message, after the languages whose
    // merge was lost.
    const std::string message =
        "Cannot save the transcript merged from English (United States) and French (France): No processing lease "
        "is held for this meeting.";
    EXPECT_EQ(outcome, (LanguageStage::Outcome{current, std::nullopt, message}));
    ASSERT_EQ(recorder.outcomes().size(), 1U);
    EXPECT_EQ(recorder.outcomes()[0].result, StageResult::failed);
    EXPECT_EQ(recorder.outcomes()[0].message, message);
    EXPECT_EQ(speech.made(), (Languages{"en-US", "fr-FR"}));
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.session(), testsupport::testEnv()), "R");
}

TEST(LanguageStageRun, EachPassIsMergedWithTheEchoOfItsOwnMicrophoneWords) {
    // A call with both passes saved. In each half one pass hears the far end
    // through the microphone (its system track says the same words 0.2 s
    // earlier) in words too plain to tell the language by, while the other
    // pass hears a clear sentence of its own language there: only the echo
    // gives the half to the pass that heard the far end.
    LanguageSession session;
    // The mode has to be a call; for a meeting in person there are no echo parameters and the test
    // would have nothing to show.
    session.meeting(Languages{"en-US", "fr-FR"}, MeetingMode::call);
    // Both tracks need audio, because the passes below are saved as covering "mic" and "system".
    session.tone("mic", "c0", 0, 12);
    session.tone("system", "s0", 0, 12);
    const Transcript current = recorded("en-US");
    session.save(current);
    session.finish();
    // Both plain texts have seven words, 0.35 s apart, so the last word starts 2.1 s after the
    // first. The copy on the microphone runs 0.2 s behind the system track, well inside the 1.0 s
    // echo window of a call.
    const std::string plainEnglish = "ok ok yes ok yes yes ok";
    const std::string plainFrench = "oui oui ok oui ok oui oui";
    const std::map<std::string, std::vector<TranscriptSegment>> heard = {
        {"en-US",
         {spokenOn("e0", "system", 0.0, plainEnglish), spokenOn("e1", "mic", 0.2, plainEnglish),
          spokenOn("e2", "mic", 6.2, "we will start with the budget review and then discuss the hiring plan")}},
        {"fr-FR",
         {spokenOn("f0", "mic", 0.2, "merci à tous d'être venus à la réunion de planification ce matin"),
          spokenOn("f1", "system", 6.0, plainFrench), spokenOn("f2", "mic", 6.2, plainFrench)}}};
    // A whole request and not just the lease; it serves savePass() and also echoParameters()
    // below.
    const auto lease = session.request(std::nullopt);
    std::vector<Transcript> passes;
    // The map goes through its keys in order, en-US before fr-FR, so the passes and the candidates
    // have the same order as the languages in meeting.json.
    for (const auto& [language, segments] : heard) {
        Transcript pass;
        pass.id = newUUIDString();
        pass.source = session.session().string();
        pass.locale = language;
        pass.segments = segments;
        LanguageStage::savePass(pass, {"mic", "system"}, lease);
        passes.push_back(pass);
    }

    // What merging the passes with each one's own echo gives; each echo counts.
    const auto parameters = LanguageStage::echoParameters(lease);
    ASSERT_TRUE(parameters);
    std::vector<LanguageMerge::Candidate> candidates;
    for (const Transcript& pass : passes) {
        // The echo is worked out from the pass's own tracks. Taking it from the other pass would
        // compare words that were heard in different languages.
        candidates.push_back({pass.locale, pass.segments, EchoFilter::echoSpans(pass, *parameters)});
        ASSERT_FALSE(candidates.back().echo.empty()) << pass.locale;
    }
    // The expected merge is computed here with the same parameters and scorer, so the test depends
    // on how the echo is used and not on fixed passages.
    const auto expected =
        LanguageMerge::merge(candidates, LanguageMerge::Parameters::v1(), NaturalLanguageScorer().scorer());
    // Guards the test itself: taking away either echo has to change the merge. Otherwise a run
    // that forgot one of them would give the same segments and pass unnoticed.
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        std::vector<LanguageMerge::Candidate> withoutEcho = candidates;
        withoutEcho[c].echo.clear();
        ASSERT_NE(LanguageMerge::merge(withoutEcho, LanguageMerge::Parameters::v1(), NaturalLanguageScorer().scorer())
                      .segments,
                  expected.segments)
            << "the echo of " << candidates[c].language << " changes the merge";
    }

    ScriptedSpeech speech;
    ReportingRecorder recorder;
    const auto outcome =
        LanguageStage::run(session.request(current), speech.dependencies(), recorder.recorder(), {});
    ASSERT_TRUE(outcome.transcript);
    // Equal segments mean that the run gave each pass its own echo, since the loop above showed
    // that a merge without either one differs.
    EXPECT_EQ(outcome.transcript->segments, expected.segments);
    EXPECT_TRUE(speech.made().empty()) << "both passes were found again";
}

// A meeting in English and French whose meeting.json also lists German,
// which has no model.
class PublishedMeeting : public ::testing::Test {
protected:
    // Three languages are listed but only two can be heard, so each successful run here gives a
    // merge and also a problem about German.
    void SetUp() override {
        meeting(session, Languages{"en-US", "fr-FR", "de-DE"}, current);
        speech.said = {{"en-US", englishHeard()}, {"fr-FR", frenchHeard()}};
        speech.status["de-DE"] = "unsupported";
    }
    // `beforePublish` is the request's hook called just before publishing.
    LanguageStage::Outcome run(std::stop_token stop = {}, std::function<void()> beforePublish = {}) {
        // Built new for each run; the hook is moved in and stays empty for tests that pass none.
        auto request = session.request(current);
        request.beforePublish = std::move(beforePublish);
        return LanguageStage::run(request, speech.dependencies(), recorder.recorder(), stop);
    }

    LanguageSession session;
    // Initialized when the fixture is constructed, so it is ready when SetUp() saves it as the
    // session's transcript.
    const Transcript current = recorded("en-US");
    ScriptedSpeech speech;
    ReportingRecorder recorder;
    const std::string german = LanguageStage::modelProblem("de-DE", "unsupported");
};

TEST_F(PublishedMeeting, TheMergedTranscriptBecomesCurrentWithItsJournalDetails) {
    const LogCapture capture;
    const auto outcome = run();

    ASSERT_TRUE(outcome.transcript);
    const Transcript& merged = *outcome.transcript;
    // What the run returns has to be the very revision that is now current on disk.
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.session(), testsupport::testEnv()), merged.id);
    EXPECT_EQ(testsupport::readFile(SessionPaths::transcript(merged.id, session.session())),
              AurenJSON::encode(merged, true))
        << "the revision holds the merged transcript's bytes";
    const Transcript stored = SessionFiles::transcript(merged.id, session.session(), testsupport::testEnv());
    // Read back through the store as well, so that the words and languages survive decoding and
    // not only the encoding compared above.
    EXPECT_EQ(stored.segments, merged.segments);
    EXPECT_EQ(stored.languages, merged.languages);
    EXPECT_EQ(merged.languages, (Languages{"en-US", "fr-FR"}));
    EXPECT_EQ(merged.locale, "en-US");
    EXPECT_EQ(merged.source, session.session().string());
    EXPECT_EQ(merged.schemaVersion, 1);
    // The merge is a new revision of its own and claims neither a correction history nor a single
    // engine.
    EXPECT_FALSE(merged.fixedFrom || merged.liveCorrectedFrom || merged.engine);
    ASSERT_TRUE(UUID::parse(merged.id));
    const std::string text = merged.text();
    // Each half comes from the pass that understood it: the English opening and the French
    // sentence are both there, and the garbled French version of the opening is not.
    EXPECT_NE(text.find("thank you all"), std::string::npos) << text;
    EXPECT_NE(text.find("bonjour à tous"), std::string::npos) << text;
    EXPECT_EQ(text.find("tank you"), std::string::npos) << "the French pass's opening is not kept: " << text;
    EXPECT_EQ(outcome.note, "Transcribed in English (United States) and French (France).");
    // A listed language without a model does not stop the others; the run returns a note and a
    // problem together.
    EXPECT_EQ(outcome.problem, german);

    const auto merges = eventsOf(session, MeetingEventKind::languagesDetected);
    ASSERT_EQ(merges.size(), 1U);
    Details details = merges[0].details;
    // The counts depend on how the scorer divides the passages. They are taken from the event,
    // checked against each other and used to build the expected summary, instead of being fixed
    // here.
    LanguageMerge::Summary summary;
    summary.windows = std::stoll(details.at("windows"));
    summary.switches = std::stoll(details.at("switches"));
    summary.windowsByLanguage = {{"en-US", std::stoll(details.at("windows.en-US"))},
                                 {"fr-FR", std::stoll(details.at("windows.fr-FR"))}};
    EXPECT_EQ(summary.windowsByLanguage.at("en-US") + summary.windowsByLanguage.at("fr-FR"), summary.windows);
    // English to the middle and French after it makes exactly one switch.
    EXPECT_EQ(summary.switches, 1);
    // Once the counts are removed, the rest can be compared as a whole, so an unexpected key would
    // fail the test too.
    for (const char* key : {"windows", "switches", "windows.en-US", "windows.fr-FR"}) details.erase(key);
    // The merge holds two languages but records that three were requested, so a later run can tell
    // that German was wanted.
    EXPECT_EQ(details, (Details{{"transcriptID", merged.id},
                                {"base", "R"},
                                {"languages", "en-US,fr-FR"},
                                {"requested", "en-US,fr-FR,de-DE"},
                                {"source.en-US", passID(session, "en-US")},
                                {"source.fr-FR", passID(session, "fr-FR")}}))
        << "no fallback: nothing stood in";

    ASSERT_EQ(recorder.outcomes().size(), 1U);
    EXPECT_EQ(recorder.outcomes()[0].result, StageResult::succeeded);
    EXPECT_EQ(recorder.outcomes()[0].message,
              LanguageStage::summaryMessage(summary, {"en-US", "fr-FR"}) + " " + german);
    // The log line does not adapt its plural, unlike the summary, so "1 switches" is the expected
    // text.
    EXPECT_TRUE(capture.contains("Session " + session.id() + ": merged 2 languages over " +
                                 std::to_string(summary.windows) + " windows, 1 switches"));
    const auto reports = recorder.reports();
    ASSERT_FALSE(reports.empty());
    // Only the first and the last report are fixed, because the number of reports between them
    // depends on the passes. The last one has no fraction, as choosing the passages reports no
    // measurable progress.
    EXPECT_EQ(reports.front(), (PostProcessingProgress{PostProcessingStage::languages, std::nullopt, 0.0, checking}));
    EXPECT_EQ(reports.back(), (PostProcessingProgress{PostProcessingStage::languages, std::nullopt, std::nullopt,
                                                      choosing}));
}

TEST_F(PublishedMeeting, ThePassesAndTheMergeAreDatedByTheRequestsClock) {
    const Date at = dateFromUnixSeconds(1'600'000'000);
    SystemEnv env;
    // Only the wall clock is replaced, by a fixed moment, so any date taken from elsewhere would
    // differ from it.
    env.wallNow = [at] { return at; };
    // Does not go through run(), because that helper leaves the request's environment as it is.
    auto request = session.request(current);
    request.env = env;

    const auto outcome = LanguageStage::run(request, speech.dependencies(), recorder.recorder());

    ASSERT_TRUE(outcome.transcript);
    EXPECT_EQ(outcome.transcript->createdAt, at);
    // The dates are also read back from disk, for the merge and for both passes, since the
    // returned transcript alone would not show what was stored.
    EXPECT_EQ(SessionFiles::transcript(outcome.transcript->id, session.session(), testsupport::testEnv()).createdAt, at);
    for (const char* language : {"en-US", "fr-FR"})
        EXPECT_EQ(SessionFiles::transcript(passID(session, language), session.session(), testsupport::testEnv()).createdAt, at) << language;
}

TEST_F(PublishedMeeting, AStopAfterTheMergeEndsBeforePublishing) {
    std::stop_source stop;
    // The scorer is first asked when the passages are chosen, which is after both passes were made
    // and saved. The stop therefore falls between the passes and the publication.
    speech.onScore = [&stop] { stop.request_stop(); };
    // The hook fails the test if it is reached at all, so the stop has to be noticed before
    // publishing begins and not merely during it.
    EXPECT_THROW(run(stop.get_token(), [] { ADD_FAILURE() << "publishing began after the stop"; }),
                 CancellationError);

    EXPECT_TRUE(recorder.outcomes().empty());
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.session(), testsupport::testEnv()), "R");
    EXPECT_TRUE(eventsOf(session, MeetingEventKind::languagesDetected).empty());
    // The work already done is kept: the next run can find both passes and has only the merge
    // left.
    EXPECT_EQ(eventsOf(session, MeetingEventKind::languagePass).size(), 2U) << "the passes stay saved";
}

TEST_F(PublishedMeeting, LabelsEditedJustBeforePublishingKeepTheTranscriptAndThePasses) {
    // The edit comes from the hook, after the run's first look at the labels, so only the check
    // made while publishing can catch it.
    const auto outcome = run({}, [this] { session.label("R", true); });

    const std::string refusal(LanguageStage::editedLabelsRefusal);
    // The outcome is the same as for labels edited before the run, although here the passes were
    // made and merged first.
    EXPECT_EQ(outcome, (LanguageStage::Outcome{current, std::nullopt, refusal}));
    ASSERT_EQ(recorder.outcomes().size(), 1U);
    EXPECT_EQ(recorder.outcomes()[0].result, StageResult::skipped);
    EXPECT_EQ(recorder.outcomes()[0].message, refusal);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session.session(), testsupport::testEnv()), "R");
    // The refusal concerns only the merge; both passes stay saved for a run that is allowed to
    // replace the transcript.
    EXPECT_EQ(eventsOf(session, MeetingEventKind::languagePass).size(), 2U);
    // The merged revision staged beside the refusal is gone with it.
    for (const auto& entry : std::filesystem::directory_iterator(SessionPaths::transcripts(session.session())))
        EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << entry.path();
}

}  // namespace LanguageStageRunTests
}  // namespace auren
