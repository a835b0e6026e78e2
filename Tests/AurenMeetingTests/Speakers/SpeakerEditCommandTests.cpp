/*
 * Checks how speaker edits load a meeting's labels and which messages they report about links,
 * learned voices and removed samples. Meeting builds everything on disk: the transcript in its
 * constructor, then labels, journal edits and people as a test asks for them. A test calls load()
 * after those writes, since the loaded state is what Steps and the reports work from. Messages and
 * extractor counts gather in the Meeting and are compared at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/PostProcessing/SessionExports.hpp"
#include "AurenMeeting/PostProcessing/SpeakerSnapshotDiagnostics.hpp"
#include "AurenMeeting/Speakers/LoadedSpeakers.hpp"
#include "AurenMeeting/Speakers/SpeakerEditCommand.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SpeakerEditCommandTests {

namespace fs = std::filesystem;
using SpeakerEditCommand::Message;

const Date made = dateFromUnixSeconds(1'700'000'000);
// The labelled run and the people's samples name this same model, so they match unless a test
// swaps in another one.
const EmbeddingModelID mfcc{"mfcc", "1"};

// Computes an embedding for every turn it is asked for, unless told to fail
// or to cancel; `before` runs first (another window changing the people).
class FakeExtractor : public VoiceSampleExtractor {
public:
    int calls = 0;
    bool fails = false;
    bool cancels = false;
    // Runs inside the extraction call, after the command has loaded its state, which is the moment
    // when a change made elsewhere matters.
    std::function<void()> before;

    std::vector<TurnEmbedding> turnEmbeddings(const fs::path&, const std::string&, const std::vector<TurnRef>& turns,
                                              std::stop_token) override {
        // Counted before anything can throw, so calls that fail or are cancelled are included.
        ++calls;
        if (before) before();
        // Cancelling is tested first, so with both flags set the call ends as cancelled and not as
        // failed.
        if (cancels) throw CancellationError();
        if (fails) throw AurenError::unavailable("The voice model stopped.");
        std::vector<TurnEmbedding> out;
        // The vector has length one (0.36 + 0.64 = 1), and every turn gets the same one, so all
        // turns sound like one voice.
        for (const auto& turn : turns) out.push_back(TurnEmbedding{turn.id, 12, FloatVector{{0.6F, 0.8F}}});
        return out;
    }
};

// A recorded meeting labelled by run R1 over transcript TR1: S1 speaks T1 on
// the microphone (0–3.3 s) and T3 (20–23.3 s), S2 speaks T2 on the system
// track (10–13.3 s). With a people store of its own, an extractor factory
// that counts its calls, and every reported message.
class Meeting {
public:
    // Each segment has four words that start one second apart. The spans written by label count in
    // these words, so 0 to 4 covers a whole segment.
    Meeting() {
        Transcript transcript;
        transcript.id = "TR1";
        transcript.createdAt = made;
        transcript.locale = "en-US";
        transcript.segments = {
            testsupport::spokenSegment("seg-1", "mic", {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}}),
            testsupport::spokenSegment("seg-2", "system", {{"e", 10}, {"f", 11}, {"g", 12}, {"h", 13}}),
            testsupport::spokenSegment("seg-3", "mic", {{"i", 20}, {"j", 21}, {"k", 22}, {"l", 23}}),
        };
        fixture_.archive()->saveTranscript(transcript, false);
    }

    const fs::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }
    const SpeakerProfileStore& store() const { return store_; }

    // Labels the meeting with run R1 (its turns' spans end at `spanEnd` words).
    void label(std::int64_t spanEnd = 4) const {
        // The run must name transcript TR1 and this session's id, and its turns must point at
        // segments the constructor saved; otherwise the labels do not load.
        DiarizationRun run;
        run.id = "R1";
        run.sessionID = id();
        run.createdAt = made;
        run.transcriptID = "TR1";
        run.engine = DiarizationEngineInfo{};
        run.engine->embeddingModel = mfcc;
        for (const std::string speakerID : {"S1", "S2"}) {
            SessionSpeaker speaker;
            speaker.id = speakerID;
            speaker.ordinal = speakerID == "S1" ? 1 : 2;
            // The cluster ids come out as "cS1" and "cS2", the ones the turns below refer to.
            speaker.clusterIDs = {"c" + speakerID};
            run.speakers.push_back(speaker);
        }
        run.turns = {testsupport::speakerTurn("T1", "mic", 0, 3.3, "S1", "cS1", {{"seg-1", 0, spanEnd}}),
                     testsupport::speakerTurn("T2", "system", 10, 13.3, "S2", "cS2", {{"seg-2", 0, 4}}),
                     testsupport::speakerTurn("T3", "mic", 20, 23.3, "S1", "cS1", {{"seg-3", 0, 4}})};
        // The run is written before the head, because the head refers to it by id and would
        // otherwise name a run that is not there yet.
        SessionSpeakerStore::writeRun(run, session());
        SessionSpeakerStore::writeHead(SpeakerHead{1, "R1", made}, session());
    }

    // Appends edits as one batch (`batch`), or each as its own.
    void journal(const std::vector<SpeakerEditAction>& actions, std::optional<std::string> batch = std::nullopt) {
        std::vector<SpeakerEdit> edits;
        for (const auto& action : actions) {
            SpeakerEdit edit;
            // The counter lives in the Meeting, so ids go on across calls: two edits and then one
            // more give E1, E2 and E3, never a repeated id.
            edit.id = "E" + std::to_string(++edits_);
            edit.baseRunID = "R1";
            edit.at = made;
            edit.source = "cli";
            edit.action = action;
            edit.batchID = batch;
            edits.push_back(edit);
        }
        // All edits go to the store in one call. Whether they form one batch depends on the shared
        // batch id alone; without it they stand as separate edits.
        SessionSpeakerStore::appendEdits(edits, session());
    }
    void tearJournal() const {
        // Leaves a last line with no closing quote, brace or newline, the state of a journal whose
        // writer stopped in mid-write.
        std::ofstream(SessionPaths::edits(session()), std::ios::app) << "{\"id\":\"cut";
    }

    // The people, in store order.
    void people(std::vector<SpeakerProfile> profiles, bool rememberVoices = true) const {
        // Replaces the whole list instead of adding to it, so a second call can take people or
        // their samples away.
        store_.update([&](SpeakerProfileDatabase& database) {
            database.rememberVoices = rememberVoices;
            database.profiles = std::move(profiles);
        });
    }
    static SpeakerProfile person(const std::string& id, const std::string& name,
                                 std::vector<VoiceprintSample> samples = {}, bool isSelf = false) {
        // A person without samples gets no embedding model, since a model only says what the
        // samples were computed with.
        const std::optional<EmbeddingModelID> model =
            samples.empty() ? std::nullopt : std::optional<EmbeddingModelID>(mfcc);
        return SpeakerProfile(id, name, made, std::nullopt, isSelf, model, true, std::move(samples));
    }
    // A sample of this meeting learned from `speakers` on an earlier state of the labels.
    VoiceprintSample sample(const std::string& sampleID, std::vector<std::string> speakers = {"S1"},
                            double seconds = 25, bool weak = false) const {
        // The sample belongs to this meeting by its session id. A test that needs one from
        // elsewhere changes sessionID afterwards.
        VoiceprintSample s;
        s.id = sampleID;
        s.sessionID = id();
        s.sessionName = "Standup";
        s.speakerIDs = std::move(speakers);
        s.speechSeconds = seconds;
        s.weak = weak;
        s.embedding = FloatVector{{1, 0}};
        s.addedAt = made;
        s.generation = "R1:0";
        s.inputDigest = "venroll1:old";
        return s;
    }
    // Reads the store afresh and keeps this meeting's samples only. People without one have no
    // entry, so an empty map means that nobody has a sample from here.
    std::map<std::string, std::vector<std::string>> samples() const {
        std::map<std::string, std::vector<std::string>> found;
        for (const auto& p : store_.load().profiles) {
            for (const auto& s : p.samples) {
                if (s.sessionID == id()) found[p.id].push_back(s.id);
            }
        }
        return found;
    }

    LoadedSpeakers load() const { return LoadedSpeakers::load(session(), store_); }

    SpeakerEditCommand::Outcome run(const SpeakerEditCommand::Change& change) {
        return run(load(), change);
    }
    // Takes a state loaded earlier, so a test can change the labels or the people between loading
    // and running. The overload above loads just before it runs.
    SpeakerEditCommand::Outcome run(LoadedSpeakers loaded, const SpeakerEditCommand::Change& change) {
        return SpeakerEditCommand::run(SpeakerEditCommand::Request{std::move(loaded), change}, factory(), report());
    }
    SpeakerEditCommand::Steps steps(const LoadedSpeakers& loaded) { return {loaded, factory(), report(), {}}; }

    VoiceProfileService::VoiceSampleExtractorFactory factory() {
        // The lambda holds a plain pointer to this Meeting, which must therefore outlive any use
        // of the factory.
        return [this](const fs::path& folder) -> std::shared_ptr<VoiceSampleExtractor> {
            EXPECT_EQ(folder, session());
            // Requests are counted even when the models are missing and the answer is null.
            ++extractorsMade;
            if (!modelsInstalled) return nullptr;
            // The deleter does nothing because extractorHolder owns the fake. The pointer handed
            // out can be dropped freely, and the test can still read the call count.
            return std::shared_ptr<VoiceSampleExtractor>(extractor, [](VoiceSampleExtractor*) {});
        };
    }
    SpeakerEditCommand::Report report() {
        // Messages are kept in the order they were reported, outputs and notes together; texts()
        // picks out one kind without changing that order.
        return [this](const Message& message) { messages.push_back(message); };
    }
    std::vector<std::string> texts(Message::Kind kind) const {
        std::vector<std::string> found;
        for (const auto& m : messages) {
            if (m.kind == kind) found.push_back(m.text);
        }
        return found;
    }
    std::vector<std::string> outputs() const { return texts(Message::Kind::output); }
    std::vector<std::string> notes() const { return texts(Message::Kind::note); }

    std::vector<Message> messages;
    // Has to be declared before the raw pointer below, which is initialised from it.
    std::shared_ptr<FakeExtractor> extractorHolder = std::make_shared<FakeExtractor>();
    FakeExtractor* extractor = extractorHolder.get();
    bool modelsInstalled = true;
    int extractorsMade = 0;

private:
    testsupport::LiveSessionFixture fixture_;
    testsupport::TemporaryFolder support_;
    // Built from support_, so it must stay below that member. Each Meeting gets its own folder and
    // never touches the people of the user running the tests.
    SpeakerProfileStore store_{support_.path() / "Speakers"};
    int edits_ = 0;
};

SpeakerEditAction rename(const std::string& speakerID, const std::string& name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{speakerID, name}};
}
SpeakerEditAction linkTo(const std::string& speakerID, const std::string& profileID) {
    return SpeakerEditAction{SpeakerEditAction::LinkProfile{speakerID, profileID}};
}
SpeakerEditAction merge(const std::string& from, const std::string& into) {
    return SpeakerEditAction{SpeakerEditAction::Merge{from, into}};
}

// Runs the body and hands back the text of the AurenError it throws. A wrong kind is recorded as a
// failure but the text is still returned, so both mismatches show in one run. Other exceptions
// pass through and fail the test.
template <class Body>
std::string errorText(Body&& body, AurenError::Kind kind) {
    try {
        body();
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
        return error.what();
    }
    // A body that returns normally is a failure too; the empty text then fails the caller's
    // comparison as well.
    ADD_FAILURE() << "no error";
    return {};
}

// ---- Loading ------------------------------------------------------------------

TEST(SpeakerEditCommand, AMeetingWithoutUsableLabelsIsRefusedWithWhatToDo) {
    // The two meetings fail for different reasons: one has labels whose span of nine words exceeds
    // a four-word segment, the other was never labelled. Both are unavailable errors, and the text
    // tells them apart.
    Meeting failed;
    failed.label(9);  // T1's words run past its segment
    EXPECT_EQ(errorText([&] { failed.load(); }, AurenError::Kind::unavailable),
              "Speaker labels do not match the transcript (turn T1).");

    Meeting unlabelled;
    EXPECT_EQ(errorText([&] { unlabelled.load(); }, AurenError::Kind::unavailable),
              "This meeting has no speaker labels yet. Label them with murmel session diarize " +
                  SpeakerSnapshotDiagnostics::shellWord(unlabelled.session().string()) + ".");
}

TEST(SpeakerEditCommand, LoadingKeepsThePeopleAndToleratesAnUnreadableStore) {
    Meeting m;
    m.label();
    m.people({Meeting::person("P1", "Ann")});
    const LoadedSpeakers loaded = m.load();
    EXPECT_EQ(loaded.people, (std::map<std::string, std::string>{{"P1", "Ann"}}));
    EXPECT_TRUE(loaded.peopleBefore);
    // Nothing was edited after the run, so the working view starts out equal to the snapshot's
    // projection.
    EXPECT_EQ(loaded.view, *loaded.snapshot.projection);

    // The labels are untouched, so the second load has to succeed with just the people missing.
    testsupport::writeFile(m.store().databaseURL(), "not json");
    const LoadedSpeakers unreadable = m.load();
    EXPECT_TRUE(unreadable.people.empty());
    // An empty people map alone would not tell that the store could not be read; the unset
    // peopleBefore does.
    EXPECT_FALSE(unreadable.peopleBefore);
}

// ---- Follow-ups ---------------------------------------------------------------

TEST(SpeakerEditCommand, RemovedSamplesAreNotedByNameAndAnUnreadableStoreCountsAsNoOwners) {
    // The owners are taken first, then the samples disappear, then noteRemovedSamples compares the
    // earlier owners with the store as it is now. Calling it before the change would find nothing
    // to note.
    Meeting m;
    m.label();
    m.people({Meeting::person("P1", "Zed", {m.sample("V1")}), Meeting::person("P2", "Amy", {m.sample("V2", {"S2"})}),
              Meeting::person("P3", "Bob")});
    const LoadedSpeakers loaded = m.load();
    const auto steps = m.steps(loaded);
    const auto owners = steps.sampleOwners();
    // Bob has no sample from this meeting and so is not an owner.
    EXPECT_EQ(owners, (SpeakerEditCommand::Owners{{"P1", "Zed"}, {"P2", "Amy"}}));
    m.people({Meeting::person("P1", "Zed"), Meeting::person("P2", "Amy"), Meeting::person("P3", "Bob")});
    steps.noteRemovedSamples(owners);
    const std::string tail =
        "'s voice sample from this meeting: the speakers or turns it was learned from changed, and it could not be "
        "learned again from the new labels.";
    // The notes are ordered by name: Amy comes before Zed although Zed has the lower profile id.
    EXPECT_EQ(m.notes(), (std::vector<std::string>{"Removed Amy" + tail, "Removed Zed" + tail}));

    testsupport::writeFile(m.store().databaseURL(), "not json");
    EXPECT_TRUE(steps.sampleOwners().empty());
}

// ---- Reporting a link ---------------------------------------------------------

TEST(SpeakerEditCommand, ALinkIsReportedWithThePersonItFoundInTheNewLabels) {
    struct Case {
        const char* name;
        std::string speakerID;
        SpeakerProfile person;
        std::string expected;
    };
    // A name appears only if the speaker is in the labels and the linked person is in the store.
    // The last case stores P9 while the journal links to P1, so no name is found and the report
    // falls back to "Linked S1."
    const std::vector<Case> cases{
        {"the user", "S1", Meeting::person("P1", "Ann", {}, true), "Linked S1 to Ann (you)."},
        {"someone else", "S1", Meeting::person("P1", "Ann"), "Linked S1 to Ann."},
        {"speaker not in the labels", "S7", Meeting::person("P1", "Ann"), "Linked S7."},
        {"person gone from the store", "S1", Meeting::person("P9", "Ann"), "Linked S1."},
    };
    for (const auto& c : cases) {
        Meeting m;
        m.label();
        m.people({c.person});
        m.journal({linkTo("S1", "P1")});
        // Loaded after the edit was journalled, so the snapshot already contains the link that is
        // being reported.
        const LoadedSpeakers after = m.load();
        m.steps(after).reportLink(c.speakerID, after.snapshot, false, true);
        // Compares the full list, so an extra note beside the output would fail the case as well.
        EXPECT_EQ(m.messages, std::vector<Message>{Message::output(c.expected)}) << c.name;
    }
}

TEST(SpeakerEditCommand, TheVoiceNoteSaysWhatLearningTheVoiceCameTo) {
    Meeting m;
    m.label();
    const SpeakerSessionSnapshot snapshot = m.load().snapshot;
    SpeakerSessionSnapshot audioGone = snapshot;
    audioGone.audioDeleted = true;
    // A sample of another meeting shows whether the note looks at this meeting's samples only.
    VoiceprintSample elsewhere = m.sample("V9");
    elsewhere.sessionID = "another meeting";
    SpeakerProfile otherModel = Meeting::person("P1", "Ann", {elsewhere});
    // Overrides the model that person() filled in, so the samples no longer fit the model of the
    // run.
    otherModel.embeddingModel = EmbeddingModelID{"ecapa", "2"};
    SpeakerProfileDatabase remembering;
    SpeakerProfileDatabase forgetting;
    forgetting.rememberVoices = false;
    struct Case {
        const char* name;
        SpeakerProfile person;
        // This and the snapshot below are references to the locals above, which therefore have to
        // be declared before the cases and outlive them.
        const SpeakerProfileDatabase& database;
        const SpeakerSessionSnapshot& snapshot;
        bool extractorAvailable;
        std::string expected;
    };
    // The cases fix which reason wins when several apply. With remembering off, the audio deleted
    // and no extractor, the note speaks of remembering; with the last two, of the audio. A sample
    // from this meeting is reported with its seconds, 25 giving 00:25, and the one from elsewhere
    // is passed over.
    const std::vector<Case> cases{
        {"learned", Meeting::person("P1", "Ann", {elsewhere, m.sample("V1", {"S1"}, 25)}), remembering, snapshot,
         true, "Learned Ann's voice from this meeting (00:25 of speech)."},
        {"learned, short", Meeting::person("P1", "Ann", {m.sample("V1", {"S1"}, 4, true)}), remembering, snapshot,
         true, "Learned Ann's voice from this meeting (00:04 of speech). It is short, so it can only give suggestions."},
        {"remember off, models missing", Meeting::person("P1", "Ann"), forgetting, audioGone, false,
         "Remember voices is off, so no voice was learned. Turn it on with murmel people remember on."},
        {"audio deleted", Meeting::person("P1", "Ann"), remembering, audioGone, false,
         "The recording's audio was deleted, so this voice can't be learned."},
        {"models missing", Meeting::person("P1", "Ann"), remembering, snapshot, false,
         std::string(SpeakerEditCommand::modelsMissing)},
        {"other models", otherModel, remembering, snapshot, true,
         "Ann's voice samples come from other speaker models, so this one can't be added. Forget their samples first "
         "(murmel people forget)."},
        {"same models, nothing long enough", Meeting::person("P1", "Ann", {elsewhere}), remembering, snapshot, true,
         "No turn of this speaker was long and clear enough (2 s or more, without overlap) to learn the voice."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerEditCommand::voiceNote(c.person, c.database, c.snapshot, c.extractorAvailable), c.expected)
            << c.name;
    }
}

}  // namespace SpeakerEditCommandTests
}  // namespace auren
