#include "AurenMeeting/Workspace/SessionCommands/SessionDeepTranscribeCommand.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/TextRepair/DeepTranscriber.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Finishing/PostProcessing/WordFixes/WordFixFixtures.hpp"
#include "ReplayTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Workspace/SessionCommands/SessionPassFixtures.hpp"

namespace auren {
namespace SessionDeepTranscribeCommandTests {

namespace fs = std::filesystem;
using Command = SessionDeepTranscribeCommand;
using nlohmann::json;

const std::string engine(DeepTranscriptionModel::engine);
// A fixed time keeps transcripts and records the same from run to run.
const Date made = dateFromUnixSeconds(1'700'000'000);

// A recorded transcript "T-1": three words on the microphone from 0 s, in
// `locale`, made by `madeBy`.
Transcript recordedTranscript(const std::string& id = "T-1", const std::string& locale = "en-US",
                              std::optional<std::string> madeBy = std::nullopt) {
    TranscriptSegment segment = WordFixFixtures::timedSegment("seg-1", "hello there everyone", 0);
    segment.track = "mic";
    Transcript transcript = WordFixFixtures::transcriptOf({segment}, id);
    transcript.createdAt = made;
    transcript.locale = locale;
    // Left empty by default, so the transcript does not count as the model's own work; pass
    // `engine` to make one that does.
    transcript.engine = std::move(madeBy);
    return transcript;
}

// The model's answer to every request: three timed words from 0.5 s.
class DeepCommandTranscriber final : public DeepTranscriber {
public:
    std::string engine() const override { return std::string(DeepTranscriptionModel::engine); }
    // Counts one token per byte, so "hello" is 5 tokens.
    std::int64_t promptTokenCount(const std::string& text) override { return static_cast<std::int64_t>(text.size()); }
    std::vector<DeepTranscribedSegment> transcribe(const DeepTranscriptionRequest&, const Progress& progress,
                                                   std::stop_token) override {
        progress(1.0);
        // The words join up to the segment's text, leading spaces included, and their times meet
        // without gaps: 0.5 to 0.9, 0.9 to 1.4 and 1.4 to 2.0 fill the segment's 0.5 to 2.0. Keep
        // text and times in step when changing either.
        return {DeepTranscribedSegment{
            " Hello there everyone.",
            0.5,
            2.0,
            {{" Hello", 0.5, 0.9, 0.9}, {" there", 0.9, 1.4, 0.9}, {" everyone.", 1.4, 2.0, 0.9}},
            false}};
    }
};

// The defaults describe a finished English meeting that passes the precheck, so a test names just
// what it changes. Tests fill it with designated initializers, which C++ accepts in declaration
// order, so moving a field can break them.
struct MeetingShape {
    std::string locale = "en-US";
    std::string status = ArchiveStatus::complete;
    bool audio = true;
    std::optional<Transcript> transcript = recordedTranscript();
    std::optional<std::vector<std::string>> languages;  // written to meeting.json when present
    std::optional<Transcript> fixed;  // made current by word fixes of `transcript`
};

// A session folder saved with `shape`'s status: 3 s of tone on the
// microphone and system tracks, its transcript, its meeting.json.
class DeepMeeting {
public:
    explicit DeepMeeting(const MeetingShape& shape = {}) {
        auto archive = SessionArchive::create(root_.path(), {.name = "Standup",
                                                             .source = AudioSource::microphoneAndSystem,
                                                             .locale = shape.locale,
                                                             .backend = SpeechBackend::speech,
                                                             .env = testsupport::testEnv()});
        session_ = archive->directory();
        if (shape.audio) {
            testsupport::writeToneChunk(*archive, "mic", "000001", 0, 3);
            testsupport::writeToneChunk(*archive, "system", "000002", 0, 3);
        }
        if (shape.transcript) archive->saveTranscript(*shape.transcript, false);
        // Saved after the base transcript, so it becomes the current one. The event is what ties
        // the two IDs together, since the fixed transcript itself holds no reference to its base.
        // A shape with `fixed` but no `transcript` throws here, from value().
        if (shape.fixed) {
            archive->saveTranscript(*shape.fixed, false);
            archive->recordEvent(MeetingEventKind::wordsFixed,
                                 {{"transcriptID", shape.fixed->id}, {"base", shape.transcript.value().id}});
        }
        // The session is finished as complete first, and the archive object is destroyed before
        // the manifest is read back, so no writer of this process is left on the folder when the
        // manifest is edited or a command looks at it.
        archive->finish(ArchiveStatus::complete, false);
        archive.reset();
        manifest = SessionArchive::readManifest(session_, testsupport::testEnv());
        // The member is changed along with the file, so tests that read `manifest` see what is on
        // disk.
        if (shape.status != manifest.status) {
            // As a recorder that went away, or one that still writes, leaves it.
            manifest.status = shape.status;
            AtomicFile::writeJSON(json(manifest), SessionPaths::manifest(session_), 0600, testsupport::testEnv());
        }
        if (shape.languages) {
            // Built from the manifest's own ID, because a meeting.json with another session's ID
            // is refused as an error. An empty list is written too, which is a different case from
            // having no file.
            MeetingInfo meeting = MeetingInfo::inferred(manifest.id, manifest.source, manifest.createdAt);
            meeting.languages = shape.languages;
            AtomicFile::writeJSON(json(meeting), SessionPaths::meetingInfo(session_), 0600, testsupport::testEnv());
        }
    }

    const fs::path& session() const { return session_; }

    void deleteAudio() const {
        // Writes the record of the deletion and leaves the chunk files where they are, so a
        // refusal for deleted audio rests on this record and not on missing files.
        const AudioDeletedRecord record{1, manifest.id, made, static_cast<std::int64_t>(manifest.chunks.size()), 6};
        AtomicFile::writeJSON(json(record), SessionPaths::audioDeleted(session_), 0600, testsupport::testEnv());
    }

private:
    testsupport::TemporaryFolder root_;
    fs::path session_;

public:
    SessionManifest manifest;
};

// Dependencies whose model is in `status` and whose transcriber answers
// with DeepCommandTranscriber; counts the status questions.
struct ScriptedModel {
    DeepModelStatus status = DeepModelStatus::installed;
    int asked = 0;

    // The status function keeps a pointer to this object, so the model must outlive the
    // dependencies. It reads `status` at the moment it is asked, so a later change is seen.
    DeepTranscriptionDependencies dependencies() {
        return DeepTranscriptionDependencies{
            engine,
            [this] {
                ++asked;
                return status;
            },
            [](std::stop_token) -> std::unique_ptr<DeepTranscriber> {
                return std::make_unique<DeepCommandTranscriber>();
            },
            [] { return std::vector<std::string>{}; },
            [] { return std::vector<std::string>{}; }};
    }
};

// The precheck's refusal as an error, none when it passes.
std::optional<AurenError> refusalOf(const fs::path& session, ScriptedModel& model, bool force = false,
                                    bool anyLanguage = false) {
    // Turns an AurenError into a value to compare; an exception of another type passes through and
    // fails the test.
    try {
        Command::precheck(session, model.dependencies(), force, anyLanguage, testsupport::testEnv());
        return std::nullopt;
    } catch (const AurenError& error) {
        return error;
    }
}

const AurenError severalLanguages = AurenError::invalidInput(Command::severalLanguagesMessage);
const AurenError notEnglish = AurenError::invalidInput(Command::notEnglishMessage);
const AurenError audioDeleted = AurenError::invalidInput(Command::audioDeletedMessage);
const AurenError noAudio = AurenError::invalidInput(Command::noAudioMessage);
const AurenError notInstalled = AurenError::unavailable(std::string(DeepTranscriptionModel::missingModelMessage));
const AurenError downloading = AurenError::unavailable(Command::downloadingMessage);

// --- The precheck ---

TEST(SessionDeepTranscribeCommand, RefusesAMeetingThatIsStillWrittenOrWasNotFinished) {
    for (const std::string& status : {ArchiveStatus::interrupted, ArchiveStatus::recording, ArchiveStatus::processing}) {
        DeepMeeting meeting({.status = status});
        ScriptedModel model;
        // Asked with force, which does not lift this refusal. The message names the session's ID,
        // so the user can copy the recover command.
        EXPECT_EQ(refusalOf(meeting.session(), model, true),
                  AurenError::unavailable("This session was not finished properly; run murmel session recover " +
                                          meeting.manifest.id + " first, so all of its saved audio is transcribed."))
            << status;
        // With the lock held by another process, the same folder gets a different answer:
        // recovering would be the wrong advice while a writer is at work, so the lock is judged
        // ahead of the status. The holder lives to the end of this round of the loop.
        const testsupport::LockHolderProcess writer(meeting.session() / ".writer.lock");
        EXPECT_EQ(refusalOf(meeting.session(), model, true), AurenError::unavailable(Command::stillWritingMessage))
            << status;
        // The language question looks past the lock and the status, and this meeting's one
        // language is English, so there is no problem to report.
        EXPECT_EQ(Command::languageProblem(meeting.session(), testsupport::testEnv()), std::nullopt) << status;
    }
    // Other statuses go on to the later checks.
    for (const std::string& status :
         {ArchiveStatus::complete, ArchiveStatus::transcriptionIncomplete, ArchiveStatus::recovered}) {
        DeepMeeting meeting({.status = status});
        ScriptedModel model;
        EXPECT_EQ(refusalOf(meeting.session(), model), std::nullopt) << status;
    }
}

TEST(SessionDeepTranscribeCommand, RefusesEachMeetingItCannotTranscribeInOrder) {
    struct Case {
        std::string name;
        MeetingShape shape;
        bool deleted = false;
        DeepModelStatus status = DeepModelStatus::installed;
        bool anyLanguage = false;
        std::optional<AurenError> refusal;
    };
    const Transcript french = recordedTranscript("T-1", "fr-CA");
    Transcript merged = recordedTranscript();
    // The list sits on the transcript itself; no meeting.json is written for this case, so the
    // transcript alone must be enough for the refusal.
    merged.languages = std::vector<std::string>{"en-US", "fr-FR"};
    // The checks run in the order languages, deleted audio, missing audio, model. Asking for any
    // language lifts the refusal of a single non-English language but not that of several.
    // Spellings are compared loosely, so "fr-CA" and "fr_CA" count as one. The single language
    // comes from the transcript, else from the first entry in meeting.json, else from the
    // manifest's locale; an empty list falls through to the locale.
    const std::vector<Case> cases{
        {"an English meeting", {}, false, DeepModelStatus::installed, false, std::nullopt},
        {"one language named twice counts once",
         {.transcript = french, .languages = std::vector<std::string>{"fr-CA", "fr_CA"}},
         false, DeepModelStatus::installed, false, notEnglish},
        {"the same language twice, English", {.languages = std::vector<std::string>{"en-US", "en_us"}}, false,
         DeepModelStatus::installed, false, std::nullopt},
        {"two languages", {.languages = std::vector<std::string>{"fr-CA", "en-CA"}}, false,
         DeepModelStatus::installed, false, severalLanguages},
        {"two languages, any language asked", {.languages = std::vector<std::string>{"fr-CA", "en-CA"}}, false,
         DeepModelStatus::installed, true, severalLanguages},
        {"a transcript merged from two languages", {.transcript = merged}, false, DeepModelStatus::installed, false,
         severalLanguages},
        {"French", {.transcript = french}, false, DeepModelStatus::installed, false, notEnglish},
        {"French, any language asked", {.transcript = french}, false, DeepModelStatus::installed, true, std::nullopt},
        {"French, any language asked, then the audio", {.transcript = french}, true, DeepModelStatus::installed, true,
         audioDeleted},
        {"the transcript's language wins over meeting.json's",
         {.transcript = french, .languages = std::vector<std::string>{"en-US"}}, false, DeepModelStatus::installed,
         false, notEnglish},
        {"without a transcript, meeting.json's first language",
         {.locale = "en-US", .transcript = std::nullopt, .languages = std::vector<std::string>{"fr-CA"}}, false,
         DeepModelStatus::installed, false, notEnglish},
        {"without a transcript and languages, the manifest's French locale",
         {.locale = "fr-FR", .transcript = std::nullopt}, false, DeepModelStatus::installed, false, notEnglish},
        {"without a transcript and languages, the manifest's English locale",
         {.locale = "en-GB", .transcript = std::nullopt}, false, DeepModelStatus::installed, false, std::nullopt},
        {"an empty language list", {.transcript = std::nullopt, .languages = std::vector<std::string>{}}, false,
         DeepModelStatus::installed, false, std::nullopt},
        {"a locale the model does not know", {.transcript = recordedTranscript("T-1", "xx-YY")}, false,
         DeepModelStatus::installed, false, notEnglish},
        {"deleted audio before the model", {}, true, DeepModelStatus::notInstalled, false, audioDeleted},
        {"no saved audio before the model", {.audio = false}, false, DeepModelStatus::notInstalled, false, noAudio},
        {"the model not installed", {}, false, DeepModelStatus::notInstalled, false, notInstalled},
        {"the model downloading", {}, false, DeepModelStatus::downloading, false, downloading},
    };
    for (const auto& c : cases) {
        DeepMeeting meeting(c.shape);
        if (c.deleted) meeting.deleteAudio();
        // Sets the status alone; the count of questions starts at 0 for each case.
        ScriptedModel model{c.status};
        EXPECT_EQ(refusalOf(meeting.session(), model, false, c.anyLanguage), c.refusal) << c.name;
        // The refusals of the languages are those the app is told, never
        // with any language allowed.
        const bool languageRefusal =
            c.refusal == severalLanguages || (c.refusal == notEnglish && !c.anyLanguage);
        const auto problem = Command::languageProblem(meeting.session(), testsupport::testEnv());
        if (languageRefusal) {
            EXPECT_EQ(problem, std::optional<std::string>(c.refusal->what())) << c.name;
        } else if (!c.anyLanguage) {
            // Cases that allow any language and are not refused for several are left unchecked:
            // languageProblem takes no such flag, so it still reports French as a problem where
            // the precheck lets it pass.
            EXPECT_EQ(problem, std::nullopt) << c.name;
        }
    }
}

TEST(SessionDeepTranscribeCommand, AMeetingTheModelAlreadyTranscribedPassesUnlessForced) {
    struct Case {
        std::string name;
        bool fixedAfterwards;
        bool force;
        std::optional<AurenError> refusal;
    };
    // The audio is deleted and the model is missing in all four cases, so an unforced pass shows
    // that the model's own transcript ends the precheck before either is looked at. Forcing
    // removes that shortcut, and the deleted audio is then the first refusal met.
    const std::vector<Case> cases{
        {"made by the model", false, false, std::nullopt},
        {"word fixes of the model's transcript", true, false, std::nullopt},
        {"made by the model, forced", false, true, audioDeleted},
        {"word fixes of the model's transcript, forced", true, true, audioDeleted},
    };
    for (const auto& c : cases) {
        MeetingShape shape{.transcript = recordedTranscript("D-1", "en-US", engine)};
        // "F-1" names no engine, so it counts as the model's work only through the event that
        // links it to "D-1".
        if (c.fixedAfterwards) shape.fixed = recordedTranscript("F-1");
        DeepMeeting meeting(shape);
        meeting.deleteAudio();
        ScriptedModel model{DeepModelStatus::notInstalled};
        EXPECT_EQ(refusalOf(meeting.session(), model, c.force), c.refusal) << c.name;
        // Neither way reaches the model check: the shortcut ends before it, and so does the
        // refusal for deleted audio.
        EXPECT_EQ(model.asked, 0) << c.name;
    }
    {
        // Another engine's transcript, and word fixes of one, meet the refusals.
        DeepMeeting other({.transcript = recordedTranscript("D-1", "en-US", "whisper:another-model")});
        other.deleteAudio();
        ScriptedModel model;
        EXPECT_EQ(refusalOf(other.session(), model), audioDeleted);
        // The reverse of the cases above: the fixed transcript names the model's engine, but its
        // base "T-1" does not, and the base decides. With audio and an installed model the meeting
        // passes anyway, so it takes the deletion below to show that no shortcut applied.
        DeepMeeting fixedLive({.fixed = recordedTranscript("F-1", "en-US", engine)});
        EXPECT_EQ(refusalOf(fixedLive.session(), model), std::nullopt);
        fixedLive.deleteAudio();
        EXPECT_EQ(refusalOf(fixedLive.session(), model), audioDeleted);
    }
    {
        // A French meeting the model transcribed (with any language) passes too.
        DeepMeeting french({.transcript = recordedTranscript("D-1", "fr-CA", engine)});
        ScriptedModel model;
        EXPECT_EQ(refusalOf(french.session(), model), std::nullopt);
        // Forcing asks for a new transcription, so the language check applies again and French is
        // refused unless any language is allowed.
        EXPECT_EQ(refusalOf(french.session(), model, true), notEnglish);
    }
}

TEST(SessionDeepTranscribeCommand, ReadErrorsOfTheManifestAndMeetingInfoPassThrough) {
    {
        DeepMeeting meeting;
        // A lone brace is not valid JSON, so reading the manifest fails. The precheck lets the
        // error out, while languageProblem answers that it knows of no problem.
        testsupport::writeFile(SessionPaths::manifest(meeting.session()), "{");
        ScriptedModel model;
        EXPECT_THROW(Command::precheck(meeting.session(), model.dependencies(), false, false,
                                       testsupport::testEnv()), std::exception);
        EXPECT_EQ(Command::languageProblem(meeting.session(), testsupport::testEnv()), std::nullopt);
    }
    {
        DeepMeeting meeting({.transcript = recordedTranscript("T-1", "fr-FR")});
        // Its ID "another" differs from the manifest's, which makes the file invalid for this
        // session although it is well-formed JSON.
        MeetingInfo other = MeetingInfo::inferred("another", AudioSource::microphoneAndSystem, made);
        AtomicFile::writeJSON(json(other), SessionPaths::meetingInfo(meeting.session()), 0600, testsupport::testEnv());
        ScriptedModel model;
        EXPECT_EQ(testsupport::errorOf([&] { Command::precheck(meeting.session(), model.dependencies(), false, false, testsupport::testEnv()); }),
                  AurenError::invalidInput("meeting.json belongs to another session."));
        // The transcript is French and would be a problem by itself; none is reported because the
        // read error comes first and is swallowed here.
        EXPECT_EQ(Command::languageProblem(meeting.session(), testsupport::testEnv()), std::nullopt);
    }
    {
        // An unreadable current transcript counts as none: the manifest's locale decides.
        DeepMeeting meeting({.locale = "fr-FR", .transcript = recordedTranscript("T-1", "en-US")});
        // The damaged transcript was English and the manifest's locale is French, so a refusal for
        // French can only come from falling back to the manifest.
        testsupport::writeFile(meeting.session() / "transcripts" / "T-1.json", "{");
        ScriptedModel model;
        EXPECT_EQ(refusalOf(meeting.session(), model), notEnglish);
        EXPECT_EQ(Command::languageProblem(meeting.session(),
                                           testsupport::testEnv()), std::string(Command::notEnglishMessage));
    }
}

// --- The summary, exit code and cancellation ---

using testsupport::passRecord;

// Takes another stage as well, so a case can place an unrelated outcome after the deep
// transcription one.
StageOutcome deepStage(std::optional<std::string> message, const PostProcessingStage& stage =
                                                                 PostProcessingStage::deepTranscription) {
    return StageOutcome{stage, StageResult::succeeded, std::move(message), 2.5};
}

TEST(SessionDeepTranscribeCommand, TheSummaryTakesTheStageTextsOffTheMessageAndEndsWithTheStageMessage) {
    const std::string note = DeepTranscriptionStage::note();
    const std::string stageMessage = "Transcribed again with Whisper large-v3 turbo: 3 passages.";
    struct Case {
        std::string name;
        std::optional<std::string> message;
        std::vector<StageOutcome> stages;
        std::optional<std::string> shownMessage;
        std::optional<std::string> appended;
    };
    // The note is cut from the start of the message together with the spaces and tabs after it,
    // but a line break stays. Then the stage message is cut if it comes next, and is added again
    // at the end. So note + " " + stage message + " Speakers labelled." shows "Speakers labelled."
    // followed by the stage message. A stage message further inside the text is left there and so
    // appears twice.
    const std::vector<Case> cases{
        {"exactly the note", note, {}, std::nullopt, std::nullopt},
        {"the note and white space", note + " \t ", {}, std::nullopt, std::nullopt},
        {"the note, then more", note + "  Speakers labelled.", {}, "Speakers labelled.", std::nullopt},
        {"line breaks are kept", note + "\nSpeakers labelled.", {}, "\nSpeakers labelled.", std::nullopt},
        {"the note, then the stage message",
         note + " " + stageMessage + " Speakers labelled.",
         {deepStage(stageMessage)},
         "Speakers labelled.",
         stageMessage},
        {"exactly the stage message", stageMessage, {deepStage(stageMessage)}, std::nullopt, stageMessage},
        {"the stage message elsewhere", "Speakers labelled. " + stageMessage, {deepStage(stageMessage)},
         "Speakers labelled. " + stageMessage, stageMessage},
        {"the newest deep transcription outcome counts",
         stageMessage,
         {deepStage("Older."), deepStage(stageMessage), deepStage("Labelled.", PostProcessingStage::diarize)},
         std::nullopt,
         stageMessage},
        {"a stage without a message", "Speakers labelled.", {deepStage(std::nullopt)}, "Speakers labelled.",
         std::nullopt},
        {"a stage with an empty message", "Speakers labelled.", {deepStage("")}, "Speakers labelled.", std::nullopt},
        {"no message", std::nullopt, {deepStage(stageMessage)}, std::nullopt, stageMessage},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        // Run for a success and a failure, since the trimming must not depend on the state.
        for (const PostProcessingState& state : {PostProcessingState::succeeded, PostProcessingState::failed}) {
            PostProcessingRecord record = passRecord(state, c.message, c.stages);
            PostProcessingRecord shown = record;
            shown.message = c.shownMessage;
            // The expected text is the diarize command's summary of a record whose message is
            // already trimmed, so this test pins the trimming and the added ending, not the
            // wording the two commands share.
            std::string expected = SessionDiarizeCommand::summary(shown, session.path(), testsupport::testEnv());
            if (c.appended) expected += " " + *c.appended;
            EXPECT_EQ(Command::summary(record, session.path(), testsupport::testEnv()),
                      expected) << c.name << " / " << state.rawValue;
        }
    }
}

TEST(SessionDeepTranscribeCommand, TheCancellationMessageSaysWhatHappenedToTheTranscript) {
    struct Case {
        std::optional<std::string> before;
        std::optional<std::string> after;
        std::string message;
    };
    // The transcript IDs from before and after the run are compared. Equal IDs mean that nothing
    // was saved, with its own sentence when there was no transcript at all. Any difference counts
    // as saved, even from "T-1" to none.
    const std::vector<Case> cases{
        {"T-1", "T-1", "Cancelled. The transcript was kept as it was."},
        {std::nullopt, std::nullopt, "Cancelled. No transcript was made."},
        {"T-1", "T-2", Command::cancelledAfterSaveMessage},
        {std::nullopt, "T-2", Command::cancelledAfterSaveMessage},
        {"T-1", std::nullopt, Command::cancelledAfterSaveMessage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Command::cancellationMessage(c.before, c.after), c.message)
            << c.before.value_or("-") << " → " << c.after.value_or("-");
    }
    // Spelled out in full because the cases above compare with the constant itself and would not
    // notice a change in its wording.
    EXPECT_EQ(std::string(Command::cancelledAfterSaveMessage),
              "Cancelled after the new transcript was saved; its speaker labels and transcript files may not be up "
              "to date. Run murmel session diarize on the meeting to finish them.");
}

// --- The run ---

// A run of the command with a pipeline that answers `answer` (or throws
// `failure`) and keeps what it was handed.
struct PipelineSeam {
    PostProcessingRecord answer = passRecord(PostProcessingState::succeeded, std::nullopt);
    std::exception_ptr failure;
    // Tells a refusal in the precheck from an error thrown by the pipeline; both reach the test as
    // an exception.
    bool ran = false;
    std::optional<PostProcessingOptions> options;
    std::string engineGiven;
    bool stopRequested = false;

    // The callbacks refer to this object and to `model`, so both must live until the call returns,
    // as they do in these tests.
    Command::Outcome run(const Command::Request& request, ScriptedModel& model, std::stop_token stop = {}) {
        return Command::run(
            request,
            {.deepTranscription = model.dependencies(),
             .workers = WorkerPool::current(),
             .env = testsupport::testEnv()},
            [](const PostProcessingProgress&) {},
            std::move(stop),
            [this](const MeetingPostProcessor& processor, const fs::path&, const MeetingPostProcessor::Progress&,
                   std::stop_token token) {
                // What was handed over is stored before the failure is thrown, so a test can still
                // read it after the run has ended with an exception.
                ran = true;
                options = processor.options;
                engineGiven = processor.deepTranscription.engine;
                stopRequested = token.stop_requested();
                if (failure) std::rethrow_exception(failure);
                return answer;
            });
    }
};

TEST(SessionDeepTranscribeCommand, RunsThePipelineWithDeepTranscriptionAndTurnsItsStateIntoTheExitCode) {
    DeepMeeting meeting;
    struct Case {
        PostProcessingState state;
        std::int32_t exitCode;
    };
    // Success is 0 and a partial result 3. The rest are 1, including skipped and running: a run
    // that returns in either state has not done what was asked.
    const std::vector<Case> cases{
        {PostProcessingState::succeeded, 0}, {PostProcessingState::partial, 3}, {PostProcessingState::failed, 1},
        {PostProcessingState::skipped, 1},   {PostProcessingState::running, 1},
    };
    for (const auto& c : cases) {
        PipelineSeam seam;
        seam.answer = passRecord(c.state, DeepTranscriptionStage::note(), {deepStage("Done.")});
        ScriptedModel model;
        const auto outcome = seam.run({meeting.session(), false, false}, model);
        EXPECT_EQ(outcome, (Command::Outcome{seam.answer, c.exitCode, Command::summary(seam.answer, meeting.session(),
                                                                                       testsupport::testEnv())}))
            << c.state.rawValue;
    }
    for (const bool force : {false, true}) {
        for (const bool anyLanguage : {false, true}) {
            PipelineSeam seam;
            ScriptedModel model;
            seam.run({meeting.session(), force, anyLanguage}, model);
            // Compared as a whole, so the command must leave the options not set here at their
            // defaults. `deepTranscribe` is true in all four combinations, while the other two
            // follow the request.
            PostProcessingOptions expected;
            expected.force = force;
            expected.deepTranscribe = true;
            expected.deepAnyLanguage = anyLanguage;
            EXPECT_EQ(seam.options, expected);
            EXPECT_EQ(seam.engineGiven, engine);
        }
    }
}

TEST(SessionDeepTranscribeCommand, ARefusalEndsTheRunBeforeThePipelineAndItsErrorsPassThrough) {
    {
        DeepMeeting french({.transcript = recordedTranscript("T-1", "fr-FR")});
        PipelineSeam seam;
        ScriptedModel model;
        // Forced, and still refused: force does not stand in for allowing any language.
        EXPECT_EQ(testsupport::errorOf([&] { seam.run({french.session(), true, false}, model); }), notEnglish);
        EXPECT_FALSE(seam.ran);
        // The same seam is used again, which works because `ran` was just seen to be false; the
        // second run differs in its flags and gets through to the pipeline.
        seam.run({french.session(), false, true}, model);
        EXPECT_TRUE(seam.ran);
    }
    DeepMeeting meeting;
    {
        const AurenError busy = AurenError::unavailable("Another Murmel process is processing this session.");
        PipelineSeam seam;
        // An error from inside the pipeline must arrive unchanged and not become an outcome with
        // exit code 1.
        seam.failure = std::make_exception_ptr(busy);
        ScriptedModel model;
        EXPECT_EQ(testsupport::errorOf([&] { seam.run({meeting.session(), false, false}, model); }), busy);
    }
    {
        std::stop_source stop;
        // Requested before the run starts. The command still goes on to the pipeline, which is
        // handed the stopped token, and the cancellation it throws leaves as an exception instead
        // of an outcome.
        stop.request_stop();
        PipelineSeam seam;
        seam.failure = std::make_exception_ptr(CancellationError());
        ScriptedModel model;
        EXPECT_THROW(seam.run({meeting.session(), false, false}, model, stop.get_token()), CancellationError);
        EXPECT_TRUE(seam.stopRequested);
    }
}

// No runner is passed, so the command uses its own pipeline, and the scripted model supplies the
// words.
TEST(SessionDeepTranscribeCommand, TranscribesAMeetingAgainThroughTheRealPipeline) {
    DeepMeeting meeting;
    ScriptedModel model;
    // Guards the list, as progress may be reported from worker threads.
    std::mutex mutex;
    std::vector<PostProcessingProgress> progress;
    // The fixed free space, the largest value that fits, keeps the result independent of how full
    // the test machine's disk is.
    const auto outcome = Command::run(
        {meeting.session(), false, false},
        {.freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
         .deepTranscription = model.dependencies(),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        [&](const PostProcessingProgress& report) {
            const std::lock_guard lock(mutex);
            progress.push_back(report);
        });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.summary;
    const auto current = SessionFiles::currentTranscript(meeting.session(), testsupport::testEnv());
    // Stops the test here if there is no transcript, because the next lines dereference it.
    ASSERT_TRUE(current);
    EXPECT_EQ(current->engine, engine);
    // A new ID shows that the result was saved as a transcript of its own and that the recorded
    // "T-1" was not rewritten in place.
    EXPECT_NE(current->id, "T-1");
    EXPECT_EQ(outcome.record.transcriptID, current->id);
    // The leading space shows that the stage message was appended to an earlier part of the
    // summary.
    EXPECT_TRUE(outcome.summary.ends_with(" Transcribed again with Whisper large-v3 turbo: 2 passages."))
        << outcome.summary;
    // The note is not said twice.
    EXPECT_EQ(outcome.summary.find(DeepTranscriptionStage::note()), std::string::npos) << outcome.summary;
    bool deepProgress = false;
    // One report from the deep transcription stage is enough; other stages may report before or
    // after it.
    for (const auto& report : progress) deepProgress |= report.stage == PostProcessingStage::deepTranscription;
    EXPECT_TRUE(deepProgress);

    // Run again, the transcript stays: the stage keeps what the model made.
    const auto again = Command::run(
        {meeting.session(), false, false},
        {.freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
         .deepTranscription = model.dependencies(),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        [](const PostProcessingProgress&) {});
    // The second run is not forced and the current transcript already names the model's engine, so
    // the same ID must come back; a new one would mean the meeting was transcribed again for
    // nothing.
    EXPECT_EQ(again.record.transcriptID, current->id) << again.summary;
}

}  // namespace SessionDeepTranscribeCommandTests
}  // namespace auren
