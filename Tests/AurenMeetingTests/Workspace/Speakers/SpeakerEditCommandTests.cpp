/*
 * Runs speaker edits, links, rejections and undos on a labelled meeting stored on disk and checks
 * what is reported, what is saved and which error comes out. The `Meeting` fixture ties together a
 * session folder, a people store, a fake voice extractor and the list of reported messages. A test
 * first labels the meeting and sets up people and journal, then a run loads that state afresh,
 * saves the change and follows it up by rewriting exports and refreshing voice samples learned
 * from the meeting. Output messages state the change itself, while notes tell of side effects.
 * Setup has to come before the load, because a loaded state does not follow later changes on disk.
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
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"
#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"
#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SpeakerEditCommandTests {

namespace fs = std::filesystem;
using SpeakerEditCommand::Message;

// A fixed date for people and samples keeps the tests independent of the clock.
const Date made = dateFromUnixSeconds(1'700'000'000);

// Computes an embedding for every turn it is asked for, unless told to fail
// or to cancel; `before` runs first (another window changing the people).
class FakeExtractor : public VoiceSampleExtractor {
public:
    // Counted on entry, so a call that then fails or is cancelled is included.
    int calls = 0;
    bool fails = false;
    // Cancelling is checked before failing, so it wins if both are set.
    bool cancels = false;
    // Runs before either exception is thrown, so a change it makes to the people store is in place
    // even when the extraction then stops.
    std::function<void()> before;

    std::vector<TurnEmbedding> turnEmbeddings(const fs::path&, const std::string&, const std::vector<TurnRef>& turns,
                                              std::stop_token) override {
        ++calls;
        if (before) before();
        if (cancels) throw CancellationError();
        if (fails) throw AurenError::unavailable("The voice model stopped.");
        std::vector<TurnEmbedding> out;
        // Each turn gets the same vector, of length 1 (0.36 + 0.64), so the tests cannot depend on
        // telling voices apart.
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
    const fs::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }
    const SpeakerProfileStore& store() const { return store_; }

    // Labels the meeting with run R1 (its turns' spans end at `spanEnd` words).
    void label(std::int64_t spanEnd = 4) const {
        fixture_.label({"S1", "S2", "S1"}, spanEnd);
    }

    // Appends edits as one batch (`batch`), or each as its own.
    void journal(const std::vector<SpeakerEditAction>& actions, std::optional<std::string> batch = std::nullopt) {
        fixture_.journal(actions, std::move(batch));
    }
    void tearJournal() const { fixture_.tearJournal(); }

    // The people, in store order.
    void people(std::vector<SpeakerProfile> profiles, bool rememberVoices = true) const {
        // Replaces the whole list of people but leaves the rest of the database as it was, so a
        // test can call it again to play another window's change.
        store_.update([&](SpeakerProfileDatabase& database) {
            database.rememberVoices = rememberVoices;
            database.profiles = std::move(profiles);
        });
    }
    // Static, because the case tables build their people before any `Meeting` exists.
    static SpeakerProfile person(const std::string& id, const std::string& name,
                                 std::vector<VoiceprintSample> samples = {}, bool isSelf = false) {
        return testsupport::samplePerson(id, name, std::move(samples), made, isSelf);
    }
    // A sample of this meeting learned from `speakers` on an earlier state of the labels.
    VoiceprintSample sample(const std::string& sampleID, std::vector<std::string> speakers = {"S1"},
                            double seconds = 25, bool weak = false) const {
        // The sample is made stale on purpose: a run then has to learn it again, which is how the
        // tests see whether samples were refreshed at all.
        VoiceprintSample s = testsupport::staleSample(sampleID, id(), std::move(speakers), made);
        s.speechSeconds = seconds;
        s.weak = weak;
        return s;
    }
    std::map<std::string, std::vector<std::string>> samples() const {
        std::map<std::string, std::vector<std::string>> found;
        for (const auto& p : store_.load().profiles) {
            for (const auto& s : p.samples) {
                if (s.sessionID == id()) found[p.id].push_back(s.id);
            }
        }
        return found;
    }

    // Reads the session and the people from disk at each call, so two loads around a change give
    // two different states.
    LoadedSpeakers load() const { return LoadedSpeakers::load(session(), store_, testsupport::testEnv()); }

    // One run of the command on the meeting as loaded now.
    SpeakerEditCommand::Outcome run(const SpeakerEditCommand::Change& change) {
        return SpeakerEditCommand::run(SpeakerEditCommand::Request{load(), change, testsupport::testEnv()}, factory(), report());
    }
    // The steps of one run on the meeting as loaded now (or as given).
    SpeakerEditCommand::Outcome save(const std::vector<SpeakerEditAction>& actions) {
        // The named local keeps the loaded labels alive until the steps have finished with them.
        const LoadedSpeakers loaded = load();
        return steps(loaded).save(actions);
    }
    // Takes the loaded state from the caller so that a test can alter it first and make it
    // disagree with the journal on disk.
    SpeakerEditCommand::Outcome undo(const LoadedSpeakers& loaded) { return steps(loaded).undo(); }
    SpeakerEditCommand::Outcome undo() { return undo(load()); }
    SpeakerEditCommand::Outcome reject(const std::string& speakerID, const std::string& profileID) {
        const LoadedSpeakers loaded = load();
        return steps(loaded).reject(speakerID, profileID);
    }
    SpeakerEditCommand::Steps steps(const LoadedSpeakers& loaded) { return {loaded, factory(), report(), {}, testsupport::testEnv()}; }

    VoiceProfileService::VoiceSampleExtractorFactory factory() {
        // The factory holds a pointer to this meeting, so it must not be used after the meeting is
        // gone. It also checks that the command asks for the voices of this session's folder.
        return [this](const fs::path& folder) -> std::shared_ptr<VoiceSampleExtractor> {
            EXPECT_EQ(folder, session());
            // Counted before the models are looked at, so the number means requests for an
            // extractor, including those answered with null.
            ++extractorsMade;
            // A null extractor is how missing voice models look to the command.
            if (!modelsInstalled) return nullptr;
            // The deleter does nothing because `extractorHolder` owns the object. An ordinary
            // deleter here would destroy it a second time.
            return std::shared_ptr<VoiceSampleExtractor>(extractor, [](VoiceSampleExtractor*) {});
        };
    }
    SpeakerEditCommand::Report report() {
        return [this](const Message& message) { messages.push_back(message); };
    }
    // Keeps the order in which the messages were reported, so a test can compare whole lists and
    // not just their contents.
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
    std::shared_ptr<FakeExtractor> extractorHolder = std::make_shared<FakeExtractor>();
    // Must stay below `extractorHolder`: members are initialized in the order they are declared,
    // and this one reads the holder.
    FakeExtractor* extractor = extractorHolder.get();
    bool modelsInstalled = true;
    int extractorsMade = 0;

private:
    testsupport::LabelledSession fixture_;
    testsupport::TemporaryFolder support_;
    // Placed after `support_` because its path is needed to build the store. On destruction the
    // store goes first and the folder after it.
    SpeakerProfileStore store_{support_.path() / "Speakers", testsupport::testEnv()};
};

SpeakerEditAction rename(const std::string& speakerID, const std::string& name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{speakerID, name}};
}
SpeakerEditAction linkTo(const std::string& speakerID, const std::string& profileID) {
    return SpeakerEditAction{SpeakerEditAction::LinkProfile{speakerID, profileID}};
}
// The first speaker disappears into the second, so `merge("S2", "S1")` leaves S1.
SpeakerEditAction merge(const std::string& from, const std::string& into) {
    return SpeakerEditAction{SpeakerEditAction::Merge{from, into}};
}

// Runs a body that must throw an AurenError, checks its kind and hands back its sentence. If
// nothing is thrown the test is marked as failed and the text is empty. An exception of another
// type is not caught here and goes on to the test.
template <class Body>
std::string errorText(Body&& body, AurenError::Kind kind) {
    try {
        body();
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
        return error.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

// ---- Saving a batch -----------------------------------------------------------

TEST(SpeakerEditCommand, AnEmptyBatchIsRefusedAndAnUnchangedOneIsNotSavedButStillRefreshesSamples) {
    Meeting m;
    m.label();
    // The journal already links S1 to P1 and names it Ann, so saving the name Ann again below
    // changes nothing.
    m.journal({linkTo("S1", "P1"), rename("S1", "Ann")});
    m.people({Meeting::person("P1", "Ann", {m.sample("V1")})});

    // The refusal has to come before anything else happens, so neither a message nor a request for
    // an extractor may follow from an empty batch.
    EXPECT_EQ(errorText([&] { m.save({}); }, AurenError::Kind::invalidInput),
              "There is no speaker change to save.");
    EXPECT_TRUE(m.messages.empty());
    EXPECT_EQ(m.extractorsMade, 0);

    // The bytes of the journal are compared before and after, which would also reveal an edit that
    // was appended without any effect.
    const auto journal = testsupport::readFile(SessionPaths::edits(m.session()));
    const auto outcome = m.save({rename("S1", "Ann")});
    EXPECT_FALSE(outcome.saved);
    // With nothing saved there are no new labels to hand back, so the outcome carries no snapshot.
    EXPECT_FALSE(outcome.snapshot);
    EXPECT_EQ(m.messages, std::vector<Message>{Message::output(
                              "Nothing to change; the speaker labels already look like that.")});
    EXPECT_EQ(testsupport::readFile(SessionPaths::edits(m.session())), journal);
    // The sample learned on earlier labels was brought in step all the same.
    EXPECT_EQ(m.extractorsMade, 1);
    EXPECT_GE(m.extractor->calls, 1);
}

TEST(SpeakerEditCommand, AnUnchangedBatchWhoseSampleRefreshFailsSyncsOnceMoreAndSaysBothFailed) {
    Meeting m;
    m.label();
    m.journal({linkTo("S1", "P1"), rename("S1", "Ann")});
    m.people({Meeting::person("P1", "Ann", {m.sample("V1")})});
    // The model fails on each call, so the refresh and the attempt after it both stop, and the one
    // error has to tell of both.
    m.extractor->fails = true;
    EXPECT_EQ(errorText([&] { m.save({rename("S1", "Ann")}); }, AurenError::Kind::incomplete),
              "The change was saved, but a voice sample learned from this meeting could not be updated: The voice "
              "model stopped. A voice sample learned from this meeting could not be updated either: The voice model "
              "stopped.");
    EXPECT_EQ(m.outputs(), std::vector<std::string>{"Nothing to change; the speaker labels already look like that."});
    // One extractor was requested for the first refresh and another for the second attempt.
    EXPECT_EQ(m.extractorsMade, 2);
}

TEST(SpeakerEditCommand, EachActionReportsItsLineInOrderBeforeAnyNote) {
    Meeting m;
    m.label();
    // P1 holds a sample learned from S1. With no models installed it cannot be learned again, and
    // the journal is torn as well, so the run has something to note besides its three output
    // lines.
    m.people({Meeting::person("P1", "Ann", {m.sample("V1")})});
    m.modelsInstalled = false;
    m.tearJournal();
    const auto outcome = m.save({rename("S1", "Ann"), rename("S2", "Bo"), merge("S2", "S1")});
    EXPECT_TRUE(outcome.saved);
    ASSERT_TRUE(outcome.snapshot);
    // Three output lines and at least one note. Without a note the check of the order below would
    // prove nothing.
    ASSERT_GE(m.messages.size(), 4u);
    // The merge line still says "Speaker 2" and "Speaker 1" although the same batch has just
    // renamed both: its labels are those from before the batch.
    EXPECT_EQ(m.outputs(), (std::vector<std::string>{"Renamed S1 to Ann.", "Renamed S2 to Bo.", "Merged S2 (Speaker 2) into S1 (Speaker 1)."}));
    for (std::size_t n = 0; n < m.messages.size(); ++n) {
        // The first three messages must be output and whatever follows must be notes, so a note
        // can never come between two lines about the change.
        EXPECT_EQ(m.messages[n].kind, n < 3 ? Message::Kind::output : Message::Kind::note) << m.messages[n].text;
    }
}

// ---- Undoing ------------------------------------------------------------------

TEST(SpeakerEditCommand, UndoReportsTheBatchItTookBackInOneLine) {
    struct Case {
        const char* name;
        std::vector<SpeakerEditAction> batch;
        bool journalUnread;  // the loaded journal shows none of the batch's edits
        std::string expected;
    };
    const std::vector<Case> cases{
        {"one edit", {rename("S1", "Ann")}, false, "Undid: Renamed S1 to Ann."},
        {"two edits", {rename("S1", "Ann"), rename("S2", "Bo")}, false, "Undid 2 changes: Renamed S1 to Ann. Renamed S2 to Bo."},
        {"no edit found", {rename("S1", "Ann")}, true, "Undid the last speaker change."},
    };
    for (const auto& c : cases) {
        Meeting m;
        m.label();
        // An older batch lies beneath the one to be undone. If undo took back more than the last
        // batch, "Earlier" would turn up in the line.
        m.journal({rename("S2", "Earlier")}, "B0");
        m.journal(c.batch, "B1");
        LoadedSpeakers loaded = m.load();
        // Only the loaded copy is emptied. The batch is still in the journal on disk, so the undo
        // succeeds but cannot describe what it took back and falls back to the general sentence.
        if (c.journalUnread) loaded.snapshot.journal.edits.clear();
        const auto outcome = m.undo(loaded);
        EXPECT_TRUE(outcome.saved) << c.name;
        EXPECT_EQ(m.outputs(), std::vector<std::string>{c.expected}) << c.name;
        EXPECT_TRUE(m.notes().empty()) << c.name;
    }
}

TEST(SpeakerEditCommand, UndoNotesEarlierStaleChangesThatStayOutOfEffect) {
    // One stale edit and two, because the sentence changes its number throughout: "change that",
    // "stays" and "it" against "changes that", "stay" and "them".
    const std::vector<std::pair<std::vector<SpeakerEditAction>, std::string>> cases{
        {{rename("S2", "Cy")},
         "1 earlier speaker change that could not be applied stays out of effect; undo does not bring it back."},
        {{rename("S2", "Cy"), linkTo("S2", "P1")},
         "2 earlier speaker changes that could not be applied stay out of effect; undo does not bring them back."},
    };
    for (const auto& [stale, note] : cases) {
        Meeting m;
        m.label();
        m.people({Meeting::person("P1", "Ann")});
        // Merging S2 into S1 comes first, so the edits to S2 journalled after it have no speaker
        // left to act on. Writing them straight to the journal gets round the command, which would
        // not be the way to store edits like these.
        m.journal({merge("S2", "S1")}, "B1");
        m.journal(stale);
        m.undo();
        // The undo itself still gives exactly one output line; the stale edits are mentioned only
        // in the note.
        ASSERT_EQ(m.outputs().size(), 1u);
        EXPECT_EQ(m.notes().front(), note);
    }
}

// ---- Loading ------------------------------------------------------------------

TEST(SpeakerEditCommand, AMeetingWithoutUsableLabelsIsRefusedWithWhatToDo) {
    Meeting failed;
    failed.label(9);  // T1's words run past its segment
    // The mismatch is found while loading, so no command gets as far as changing such a meeting.
    EXPECT_EQ(errorText([&] { failed.load(); }, AurenError::Kind::unavailable),
              "Speaker labels do not match the transcript (turn T1).");

    // This one is never labelled. The advice contains the session's path as a shell word, so the
    // expected text is built with the same quoting.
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
    // The view used for editing is the projection of the loaded snapshot, so right after a load
    // the two must be equal.
    EXPECT_EQ(loaded.view, *loaded.snapshot.projection);

    // Overwrites the database with text that is not JSON. The load must still succeed, with no
    // people and an empty `peopleBefore`, so a broken people store does not block work on the
    // meeting's labels.
    testsupport::writeFile(m.store().databaseURL(), "not json");
    const LoadedSpeakers unreadable = m.load();
    EXPECT_TRUE(unreadable.people.empty());
    EXPECT_FALSE(unreadable.peopleBefore);
}

// ---- Follow-ups ---------------------------------------------------------------

TEST(SpeakerEditCommand, FailedFollowUpsGiveOneIncompleteErrorAfterTheNotesAndCancellationEndsThem) {
    // The same broken setup runs twice, once with a model that fails and once with one that
    // cancels, because the two must end the run in different ways.
    for (const bool cancels : {false, true}) {
        Meeting m;
        m.label();
        m.journal({linkTo("S1", "P1")});
        m.people({Meeting::person("P1", "Ann", {m.sample("V1")})});
        m.tearJournal();
        // A plain file takes the place of the exports folder, so writing any export must fail.
        fs::remove_all(SessionPaths::exports(m.session()));
        testsupport::writeFile(SessionPaths::exports(m.session()), "a file where the exports folder goes");
        m.extractor->fails = !cancels;
        m.extractor->cancels = cancels;
        // The merge gives S1 another turn, so the sample learned from S1 is out of step and has to
        // be learned again.
        const std::vector<SpeakerEditAction> change{merge("S2", "S1")};
        if (cancels) {
            // Cancellation comes out as itself and is not folded into the "incomplete" error, even
            // though the exports failed too.
            EXPECT_THROW(m.save(change), CancellationError);
            // The change was reported before the follow-ups began, so its line stays although the
            // run was cancelled.
            EXPECT_EQ(m.outputs().size(), 1u);
            EXPECT_TRUE(m.notes().empty());  // nothing after the cancelled refresh
            continue;
        }
        const std::string text = errorText([&] { m.save(change); }, AurenError::Kind::incomplete);
        const std::string exportsPart = "The change was saved, but the exports could not be rewritten: ";
        const std::string samplePart =
            " Rewrite them with murmel session export " +
            SpeakerSnapshotDiagnostics::shellWord(m.session().string()) +
            " --all. The change was saved, but a voice sample learned from this meeting could not be updated: The "
            "voice model stopped.";
        // Only the beginning and the end are compared, since the text between them is the reason
        // for the failed write and depends on the file system.
        EXPECT_EQ(text.rfind(exportsPart, 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(samplePart)) << text;
        const auto notes = m.notes();
        ASSERT_FALSE(notes.empty());
        // The torn journal is noted even though the run ends in an error, and that note comes
        // last.
        EXPECT_NE(notes.back().find("cut off"), std::string::npos) << notes.back();
    }
}

TEST(SpeakerEditCommand, OnlyAnExportTheUserEditedIsNotedAsKept) {
    // The name of the original export is put together from the extension of the file set aside:
    // "edited-2026-01-02.md" gives "transcript.md".
    EXPECT_EQ(SpeakerEditCommand::movedAsideNote("/m/exports/edited-2026-01-02.md"),
              "Your edited transcript.md was kept as exports/edited-2026-01-02.md.");
    for (const bool edited : {false, true}) {
        Meeting m;
        m.label();
        // The exports have to be generated once beforehand, so that the command can tell its own
        // unchanged file from one with other contents.
        SessionExports::regenerate(m.session(), {}, true, {.summaries = {}, .env = testsupport::testEnv()});
        const fs::path markdown = SessionPaths::exports(m.session()) / "transcript.md";
        if (edited) {
            fs::remove(markdown);
            testsupport::writeFile(markdown, "# My notes\n");
        }
        m.save({rename("S1", "Ann")});
        std::vector<std::string> kept;
        // The name of the kept file is looked up in the folder rather than predicted, and the note
        // must then give that same name.
        for (const auto& entry : fs::directory_iterator(SessionPaths::exports(m.session()))) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("edited-")) kept.push_back(name);
        }
        if (!edited) {
            // A file that still holds what was generated is replaced silently: nothing is set
            // aside and nothing is noted.
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(m.notes().empty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(m.notes(), std::vector<std::string>{"Your edited transcript.md was kept as exports/" + kept[0] + "."});
    }
}

TEST(SpeakerEditCommand, RemovedSamplesAreNotedByNameAndAnUnreadableStoreCountsAsNoOwners) {
    Meeting m;
    m.label();
    m.people({Meeting::person("P1", "Zed", {m.sample("V1")}), Meeting::person("P2", "Amy", {m.sample("V2", {"S2"})}),
              Meeting::person("P3", "Bob")});
    const LoadedSpeakers loaded = m.load();
    const auto steps = m.steps(loaded);
    // Owners are people with a sample from this meeting, listed by ID with their names. Bob has no
    // sample and so is left out.
    const auto owners = steps.sampleOwners();
    EXPECT_EQ(owners, (SpeakerEditCommand::Owners{{"P1", "Zed"}, {"P2", "Amy"}}));
    // The same people come back without their samples. Comparing this state with the owners taken
    // earlier is what yields the notes.
    m.people({Meeting::person("P1", "Zed"), Meeting::person("P2", "Amy"), Meeting::person("P3", "Bob")});
    steps.noteRemovedSamples(owners);
    const std::string tail =
        "'s voice sample from this meeting: the speakers or turns it was learned from changed, and it could not be "
        "learned again from the new labels.";
    // The notes are ordered by name, not by ID or store order: Amy (P2) comes before Zed (P1).
    EXPECT_EQ(m.notes(), (std::vector<std::string>{"Removed Amy" + tail, "Removed Zed" + tail}));

    testsupport::writeFile(m.store().databaseURL(), "not json");
    // With an unreadable store there is nobody to name, and this must not raise an error.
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
    // The journal links S1 to P1 in each case. Asking about S7, or keeping only P9 in the store,
    // leaves no person to be found, and the line then shrinks to the speaker's ID.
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
        // Loaded after the link was journalled, so this snapshot already holds the new labels in
        // which the person is looked up.
        const LoadedSpeakers after = m.load();
        m.steps(after).reportLink(c.speakerID, after.snapshot, false, true);
        EXPECT_EQ(m.messages, std::vector<Message>{Message::output(c.expected)}) << c.name;
    }
}

TEST(SpeakerEditCommand, ARunCarriesOutTheChangeItWasGiven) {
    Meeting m;
    m.label();
    m.people({Meeting::person("P1", "Ann")});
    // The three changes build on each other in one meeting. Each run loads again, so the undo
    // finds the rejection as the last batch and takes back that one, not the rename.
    const std::vector<std::pair<SpeakerEditCommand::Change, std::string>> steps{
        {SpeakerEditCommand::Edit{{rename("S1", "Ann")}}, "Renamed S1 to Ann."},
        {SpeakerEditCommand::Reject{"S2", "P1"}, "Marked S2 (Speaker 2) as not Ann."},
        {SpeakerEditCommand::Undo{}, "Undid: Marked S2 (Speaker 2) as not Ann."},
    };
    for (const auto& [change, line] : steps) {
        // Cleared before each run, so the comparison below sees the lines of one change only.
        m.messages.clear();
        EXPECT_TRUE(m.run(change).saved) << line;
        EXPECT_EQ(m.outputs(), std::vector<std::string>{line});
    }
}

TEST(SpeakerEditCommand, ALinkOrSelfMarkingReportsThePersonAndWhatLearningTheVoiceCameTo) {
    struct Case {
        const char* name;
        SpeakerEditCommand::Change change;
        bool rememberVoices;
        bool modelsInstalled;
        std::vector<Message> expected;  // a note ending in "…" is compared up to it
    };
    const std::string rememberOff =
        "Remember voices is off, so no voice was learned. Turn it on with murmel people remember on.";
    // The first two cases differ only in whether the voice is to be learned, and only the second
    // gives a note. The third has two obstacles at once and must name the setting, not the models;
    // its name " Cy " is also trimmed.
    const std::vector<Case> cases{
        {"existing person", SpeakerEditCommand::Link{"S1", ProfileTarget::existing("P1"), false}, true, true,
         {Message::output("Linked S1 to Ann.")}},
        {"voice learned", SpeakerEditCommand::Link{"S1", ProfileTarget::existing("P1"), true}, true, true,
         {Message::output("Linked S1 to Ann."), Message::note("Learned Ann's voice from this meeting (…")}},
        {"remember off, models missing", SpeakerEditCommand::Link{"S1", ProfileTarget::newPerson(" Cy "), true},
         false, false, {Message::output("Linked S1 to Cy."), Message::note(rememberOff)}},
        {"the user", SpeakerEditCommand::MarkSelf{"S2", false}, true, true, {Message::output("Linked S2 to Me (you).")}},
    };
    for (const auto& c : cases) {
        Meeting m;
        m.label();
        m.people({Meeting::person("P1", "Ann"), Meeting::person("P2", "Me", {}, true)}, c.rememberVoices);
        m.modelsInstalled = c.modelsInstalled;
        const auto outcome = m.run(c.change);
        EXPECT_TRUE(outcome.saved) << c.name;
        EXPECT_TRUE(outcome.snapshot) << c.name;
        // One request for an extractor per run, even where no voice is to be learned or the models
        // are missing.
        EXPECT_EQ(m.extractorsMade, 1) << c.name;
        ASSERT_EQ(m.messages.size(), c.expected.size()) << c.name;
        for (std::size_t n = 0; n < c.expected.size(); ++n) {
            const auto& [kind, text] = c.expected[n];
            EXPECT_EQ(m.messages[n].kind, kind) << c.name;
            // The ellipsis takes three bytes in UTF-8, so three are cut off to leave the text
            // before it.
            const std::string wanted = text.ends_with("…") ? text.substr(0, text.size() - 3) : text;
            // With an ellipsis only as many bytes as the wanted beginning are compared. Otherwise
            // `npos` takes the whole message, so extra text at its end would fail the test.
            EXPECT_EQ(m.messages[n].text.substr(0, text.ends_with("…") ? wanted.size() : std::string::npos), wanted)
                << c.name;
        }
    }
}

TEST(SpeakerEditCommand, AFailingLinkStillNotesEachRemovedSampleByNameBeforeItsError) {
    Meeting m;
    m.label();
    // S1 and S2 are already linked to people who hold samples from this meeting. Linking S1 to a
    // third person is what sets the voice work going.
    m.journal({linkTo("S1", "P1"), linkTo("S2", "P2")});
    m.people({Meeting::person("P1", "Zed", {m.sample("V1")}), Meeting::person("P2", "Amy", {m.sample("V2", {"S2"})}),
              Meeting::person("P3", "Bob")});
    // Another window drops both samples while the voice is being computed; then the model stops.
    m.extractor->before = [&] {
        // Runs inside the extractor call, so the command has already noted who owned samples when
        // they vanish.
        m.store().update([](SpeakerProfileDatabase& database) {
            for (auto& person : database.profiles) {
                person.samples.clear();
                person.embeddingModel = std::nullopt;
            }
        });
    };
    m.extractor->fails = true;
    const std::string text = errorText(
        [&] { m.run(SpeakerEditCommand::Link{"S1", ProfileTarget::existing("P3"), true}); },
        AurenError::Kind::incomplete);
    // The name and the voice are separate steps: the link is kept although learning failed, and
    // the error says so.
    EXPECT_EQ(text.rfind("The name was saved, but the voice could not be learned: ", 0), 0u) << text;
    const std::string tail =
        "'s voice sample from this meeting: the speakers or turns it was learned from changed, and it could not be "
        "learned again from the new labels.";
    // The whole list is compared: two notes sorted by name and no "Linked" line, as the error
    // itself tells what became of the link.
    EXPECT_EQ(m.messages, (std::vector<Message>{Message::note("Removed Amy" + tail), Message::note("Removed Zed" + tail)}));
}

TEST(SpeakerEditCommand, TheVoiceNoteSaysWhatLearningTheVoiceCameTo) {
    Meeting m;
    m.label();
    const SpeakerSessionSnapshot snapshot = m.load().snapshot;
    // A copy in which only the audio is marked as deleted, so any other sentence in those cases
    // follows from this flag.
    SpeakerSessionSnapshot audioGone = snapshot;
    audioGone.audioDeleted = true;
    VoiceprintSample elsewhere = m.sample("V9");
    // A sample from another meeting must not pass for one learned here, though it belongs to the
    // same person.
    elsewhere.sessionID = "another meeting";
    SpeakerProfile otherModel = Meeting::person("P1", "Ann", {elsewhere});
    otherModel.embeddingModel = EmbeddingModelID{"ecapa", "2"};
    SpeakerProfileDatabase remembering;
    SpeakerProfileDatabase forgetting;
    forgetting.rememberVoices = false;
    struct Case {
        const char* name;
        SpeakerProfile person;
        // These are references, so the databases and snapshots above have to outlive the table.
        // They do, being locals declared before it.
        const SpeakerProfileDatabase& database;
        const SpeakerSessionSnapshot& snapshot;
        bool extractorAvailable;
        std::string expected;
    };
    // Several obstacles can hold at once, and the order of the sentences matters. The setting that
    // is off wins over deleted audio and missing models, and deleted audio wins over missing
    // models. In the first case the 25 s of this meeting's sample are reported although the other
    // meeting's sample is listed first.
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

// ---- Rejecting ----------------------------------------------------------------

TEST(SpeakerEditCommand, ARejectionIsSavedOnceAndRepeatingItChangesNothing) {
    Meeting m;
    m.label();
    m.people({Meeting::person("P1", "Ann")});
    const auto saved = m.reject("S1", "P1");
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(m.outputs(), std::vector<std::string>{"Marked S1 (Speaker 1) as not Ann."});
    // A rejection counts as a change to the labels, so the exports are written for it too.
    EXPECT_TRUE(fs::exists(SessionPaths::exports(m.session()) / "transcript.md"));

    // Removing the folder makes a needless rewrite visible: if the repeated rejection touched the
    // exports, the folder would be back.
    fs::remove_all(SessionPaths::exports(m.session()));
    m.messages.clear();
    // Loads again, so the command sees the rejection saved a moment ago and finds nothing left to
    // change.
    const auto again = m.reject("S1", "P1");
    EXPECT_FALSE(again.saved);
    EXPECT_FALSE(again.snapshot);
    EXPECT_EQ(m.outputs(), std::vector<std::string>{"Nothing to change; the speaker labels already look like that."});
    EXPECT_FALSE(fs::exists(SessionPaths::exports(m.session())));
}

// ---- Names that are not UTF-8 -------------------------------------------------

// What a body threw: the error's kind and sentence, or the type of anything
// that is not an AurenError.
template <class Body>
std::string thrown(Body&& body) {
    // The AurenError handler stands first, because a handler for a base class placed before it
    // would catch the error and lose its kind. A different exception becomes text, so the
    // comparison shows what it was instead of ending the test.
    try {
        body();
    } catch (const AurenError& error) {
        return std::string(AurenError::caseName(error.kind())) + ": " + error.what();
    } catch (const std::exception& error) {
        return std::string("not an AurenError: ") + error.what();
    }
    return "nothing thrown";
}

// The bytes of a file, or "(none)" when there is no file.
std::string bytesOf(const fs::path& file) {
    // The placeholder makes a file that appears only afterwards count as a difference, just like
    // changed contents.
    return fs::exists(file) ? testsupport::readFile(file) : std::string("(none)");
}

// Every way a typed name reaches the speaker labels or the people is refused
// with one sentence when the name is not UTF-8, and neither the people nor
// the meeting's speaker changes are touched.
TEST(SpeakerEditCommand, ANameThatIsNotUTF8IsRefusedAndNothingIsSaved) {
    using Action = SpeakerEditAction;
    // Three ways to be invalid: the byte F6 cannot begin a character, C3 announces a second byte
    // that never comes, and ED A0 80 would encode U+D800, a surrogate that UTF-8 does not allow.
    // The escape in the first ends before "r", which is not a hex digit.
    const std::vector<std::pair<const char*, std::string>> names{
        {"a Latin-1 byte", "J\xF6rg"},
        {"a cut-off character", "Ann \xC3"},
        {"a surrogate", "\xED\xA0\x80"},
    };
    struct Command {
        const char* name;
        std::function<void(Meeting&, const std::string& badName)> run;
    };
    // In the batch the valid rename comes first, so the test also shows that a bad name later on
    // keeps the good edit from being saved. The last entry calls the people service directly,
    // without the speaker command.
    const std::vector<Command> commands{
        {"speakers rename",
         [](Meeting& m, const std::string& bad) { m.run(SpeakerEditCommand::Edit{{rename("S1", bad)}}); }},
        {"speakers rename in a batch",
         [](Meeting& m, const std::string& bad) {
             m.run(SpeakerEditCommand::Edit{{rename("S2", "Bo"), rename("S1", bad)}});
         }},
        {"turns to a new speaker",
         [](Meeting& m, const std::string& bad) {
             m.run(SpeakerEditCommand::Edit{{Action{Action::NewSpeaker{"user:N1", bad, {"T2"}}}}});
         }},
        {"speaker to a new person",
         [](Meeting& m, const std::string& bad) {
             m.run(SpeakerEditCommand::Link{"S1", ProfileTarget::newPerson(bad), false});
         }},
        {"people rename", [](Meeting& m, const std::string& bad) { VoiceProfileService::rename("P1", bad, m.store()); }},
    };
    for (const auto& [nameCase, bad] : names) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(command.name) + ", " + nameCase);
            // A new meeting for each pair of name and command, 15 in all, so nothing left by one
            // attempt can hide what another one does.
            Meeting m;
            m.label();
            m.people({Meeting::person("P1", "Ann")});
            // One edit is journalled beforehand, so that the comparison has existing contents to
            // protect and not merely a missing file.
            m.journal({rename("S2", "Cy")});
            const std::string people = bytesOf(m.store().databaseURL());
            const std::string edits = bytesOf(SessionPaths::edits(m.session()));
            EXPECT_EQ(thrown([&] { command.run(m, bad); }), "invalidInput: The name is not valid UTF-8.");
            EXPECT_EQ(bytesOf(m.store().databaseURL()), people);
            EXPECT_EQ(bytesOf(SessionPaths::edits(m.session())), edits);
            // No line may claim a change that was refused.
            EXPECT_TRUE(m.outputs().empty());
        }
    }
}

// The account's full name is outside text too: one that is not UTF-8 counts
// as none, and the user's person is named "Me".
TEST(SpeakerEditCommand, AnAccountNameThatIsNotUTF8NamesTheUserMe) {
    Meeting m;
    m.label();
    // Takes the place of the lookup of the account's name and returns bytes that are not UTF-8, so
    // the result does not depend on who runs the test.
    const auto latin1 = []() -> std::optional<std::string> { return "J\xF6rg"; };
    EXPECT_EQ(VoiceProfileService::ownName(m.store(), latin1), "Me");
    const LoadedSpeakers loaded = m.load();
    VoiceProfileService::markSelf({.session = m.session(), .view = loaded.view, .store = m.store(), .env = testsupport::testEnv()}, "S1", {}, latin1);
    const auto people = m.store().load().profiles;
    // The store was empty, so marking S1 as the user has to create exactly one person, under the
    // fallback name and flagged as the user.
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].displayName, "Me");
    EXPECT_TRUE(people[0].isSelf);
}

}  // namespace SpeakerEditCommandTests
}  // namespace auren
