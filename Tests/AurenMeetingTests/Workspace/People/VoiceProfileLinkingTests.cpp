/*
 * Runs the linking calls of VoiceProfileService against a labelled meeting and a people store on
 * disk, and checks what they leave behind when they succeed, are refused, are cut off or end half
 * finished. LinkMeeting builds both; a test takes a view of the labels from it, hands that view to
 * a service call with the session and the store, and then reads the journal and the people again.
 * FakeExtractor replaces the voice model and counts its calls, which shows whether a sync ran.
 * BusySpeakerLock places another program's change at an exact moment inside a link. Order matters
 * throughout: a view taken before a change is outdated, one taken after it is current.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"
#include "AurenMeeting/Model/SessionModel/StaleSpeakerView.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Workspace/People/ForgetMeetingFixture.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/LockContention.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace VoiceProfileLinkingTests {

namespace fs = std::filesystem;

// A fixed moment in the past that the tests use as "not touched": people start with it as their
// last use, so a later lastUsedAt means the service claimed the person, and an equal one means it
// left the person alone.
const Date made = dateFromUnixSeconds(1'700'000'000);
const EmbeddingModelID mfcc{"mfcc", "1"};

// A recorded meeting labelled by run R1: S1 speaks T1 on the microphone
// (0–3.3 s), S2 speaks T2 on the system track (10–13.3 s) and S3 speaks T3
// on the microphone (20–23.3 s). S1 is linked to P1 under P1's name. With a
// real people store beside it holding P1, P2 and P3.
class LinkMeeting {
public:
    // The link and the rename are two separate journal edits, the same pair that a saved link
    // appends. Tests therefore take journalLines() as a baseline and compare against it instead of
    // expecting absolute counts.
    LinkMeeting() {
        fixture_.label({"S1", "S2", "S3"});
        people({});
        save(SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "P1"}});
        save(SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Person P1"}});
    }

    const fs::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }
    const SpeakerProfileStore& store() const { return store_; }

    void save(SpeakerEditAction action) { fixture_.journal({std::move(action)}); }
    // Counts the edits that can be read back from the journal on disk, so each call reflects what
    // has been saved so far and not what a snapshot holds.
    std::size_t journalLines() const {
        return SessionSpeakerStore::readEdits(session(), testsupport::testEnv()).edits.size();
    }
    // Makes R2, a copy of R1, the head.
    void newHead() const {
        DiarizationRun run = SessionSpeakerStore::readRun("R1", session(), testsupport::testEnv());
        run.id = "R2";
        SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, "R2", made}, session(), testsupport::testEnv());
    }

    // The labels as the people service shows them now.
    SpeakerProjection view() const {
        const auto snapshot = SpeakerSessionSnapshot::load(session(), VoiceProfileService::profileNames(store_),
                                                           VoiceProfileService::recognitionAllowed(store_), testsupport::testEnv());
        EXPECT_TRUE(snapshot.projection.has_value());
        return snapshot.projection.value_or(SpeakerProjection{});
    }
    // Finds a speaker by its own id or as a member of another speaker, so a speaker merged into
    // another is still found. The pointer leads into the projection passed in and must not outlive
    // it; null means that no speaker matches.
    const ProjectedSpeaker* shown(const SpeakerProjection& projection, const std::string& speakerID) const {
        for (const auto& speaker : projection.speakers) {
            if (speaker.id == speakerID ||
                std::find(speaker.memberIDs.begin(), speaker.memberIDs.end(), speakerID) != speaker.memberIDs.end()) {
                return &speaker;
            }
        }
        return nullptr;
    }

    // P1 (with the given samples), P2 and P3, last used at `made`.
    void people(std::vector<VoiceprintSample> p1) const {
        store_.update([&](SpeakerProfileDatabase& db) {
            db.profiles = {person("P1", std::move(p1)), person("P2", {}), person("P3", {})};
        });
    }
    static SpeakerProfile person(const std::string& id, std::vector<VoiceprintSample> samples) {
        return testsupport::samplePerson(id, "Person " + id, std::move(samples), made);
    }
    // A sample of this meeting learned from S1 on an earlier state of the labels.
    VoiceprintSample staleSample() const { return testsupport::staleSample("old-sample", id(), {"S1"}, made); }

    SpeakerProfileDatabase database() const { return store_.load(); }
    // Returns a copy of the first person with exactly this display name, read anew from the store.
    // The loop may run over a member of the temporary database, because binding to that member
    // keeps the whole temporary alive until the loop ends.
    std::optional<SpeakerProfile> named(const std::string& name) const {
        for (const auto& p : database().profiles) {
            if (p.displayName == name) return p;
        }
        return std::nullopt;
    }
    std::optional<SpeakerProfile> profile(const std::string& profileID) const {
        for (const auto& p : database().profiles) {
            if (p.id == profileID) return p;
        }
        return std::nullopt;
    }
    // Writes the people file directly, as another program would: no
    // provisional mark is cleared on the way.
    void writeDatabase(const SpeakerProfileDatabase& db) const {
        testsupport::writeFile(store_.databaseURL(), nlohmann::json(db).dump());
    }

private:
    // The order of these members is the order of construction. The folder must exist before the
    // environment variable can point to it, and the variable is set before the session fixture and
    // the store are built. Destruction runs in reverse, so the folder goes last.
    testsupport::TemporaryFolder support_;
    testsupport::EnvironmentScope supportDir_{"AUREN_SUPPORT_DIR", support_.path().string()};
    testsupport::LabelledSession fixture_;
    SpeakerProfileStore store_{support_.path() / "Speakers", testsupport::testEnv()};
};

// Embeds every turn it is asked for, counting its calls; can fail or cancel.
class FakeExtractor : public VoiceSampleExtractor {
public:
    // Includes calls that end in an exception, because the count goes up before anything is
    // thrown. A failed or cancelled sync therefore still shows that it reached the extractor.
    int calls = 0;
    bool fails = false;
    bool cancels = false;

    std::vector<TurnEmbedding> turnEmbeddings(const fs::path&, const std::string&, const std::vector<TurnRef>& turns,
                                              std::stop_token) override {
        ++calls;
        // Checked before the failure flag, so an extractor with both flags set would cancel.
        if (cancels) throw CancellationError();
        if (fails) throw AurenError::unavailable("The voice model stopped.");
        std::vector<TurnEmbedding> out;
        // Each turn gets the same vector, whose length is 1 (0.36 + 0.64 = 1), so results do not
        // depend on which turns are asked for. No audio is read; the path and track arguments are
        // ignored.
        for (const auto& t : turns) out.push_back(TurnEmbedding{t.id, 12, FloatVector{{0.6F, 0.8F}}});
        return out;
    }
};

// Gives the AurenError that the body threw, or nothing when the body returned. Other exceptions
// pass through, so a test that also expects a cancellation has to catch it inside the body.
std::optional<AurenError> errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const AurenError& error) {
        return error;
    }
    return std::nullopt;
}

// Wraps the set in an optional so that it can stand opposite std::nullopt in a conditional
// expression, which has no common type for a bare set and nullopt, and can be compared with
// linkedPeople().
std::optional<std::set<std::string>> ids(std::set<std::string> people) {
    return people;
}

// Counts just the samples learned from the given meeting, so samples from other meetings do not
// disturb an expectation. A person who is not there counts as zero.
std::size_t samplesOfMeeting(const std::optional<SpeakerProfile>& person, const std::string& sessionID) {
    if (!person) return 0;
    return static_cast<std::size_t>(std::count_if(person->samples.begin(), person->samples.end(),
                                                  [&](const VoiceprintSample& s) { return s.sessionID == sessionID; }));
}

// Holds the meeting's speaker lock until the first time someone waits for it
// through env(); then runs `meanwhile` and lets the lock go.
class BusySpeakerLock {
public:
    // Takes the lock with a waiting time of zero, since nobody else should hold it at this point;
    // failing to get it fails the test. The change in `meanwhile` runs while the lock is still
    // held and the lock is released after it, so the waiting link cannot go on until the change is
    // complete.
    BusySpeakerLock(const fs::path& session, std::function<void()> meanwhile)
        : folder_(::open(session.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          held_(SessionLockFile::acquire(".speakers.lock", folder_, std::chrono::nanoseconds(0),
                                         testsupport::testEnv())),
          contention_([this, meanwhile = std::move(meanwhile)] {
              meanwhile();
              held_.reset();
          }) {
        EXPECT_TRUE(held_.has_value());
    }
    const SystemEnv& env() const { return contention_.env(); }
    int contentions() const { return contention_.contentions(); }
    ~BusySpeakerLock() { ::close(folder_); }
    // The callback holds a pointer to this object, and the destructor closes the folder
    // descriptor. A copy would leave the callback acting on the original and would close the same
    // descriptor twice.
    BusySpeakerLock(const BusySpeakerLock&) = delete;
    BusySpeakerLock& operator=(const BusySpeakerLock&) = delete;

private:
    // Declared before the lock, which is acquired through this descriptor, and the lock before the
    // contention hook, whose callback releases it.
    int folder_;
    std::optional<UniqueFD> held_;
    testsupport::LockContention contention_;
};

// ---- Linking to the person already linked ------------------------------------

TEST(VoiceProfileLinking, LinkingAgainUnderTheSameNameAppendsNothingButClaimsThePersonAndSyncs) {
    for (const bool deferred : {false, true}) {
        LinkMeeting m;
        m.people({m.staleSample()});
        m.store().update([](SpeakerProfileDatabase& db) { db.profiles[0].provisional = true; });
        FakeExtractor extractor;
        DeferredSamples deferSamples;
        const std::size_t lines = m.journalLines();

        const auto snapshot =
            VoiceProfileService::link({.session = m.session(),
                                       .view = m.view(),
                                       .extractor = &extractor,
                                       .store = m.store(),
                                       .deferSamples = deferred ? &deferSamples : nullptr, .env = testsupport::testEnv()},
                                      "S1",
                                      ProfileTarget::existing("P1"));

        // S1 is already linked to P1 and already called "Person P1", so neither half of the usual
        // link and rename pair is written.
        EXPECT_EQ(m.journalLines(), lines) << deferred;
        ASSERT_TRUE(snapshot.projection.has_value());
        EXPECT_EQ(m.shown(*snapshot.projection, "S1")->profileID, "P1") << deferred;
        const auto p1 = m.profile("P1");
        EXPECT_GT(p1->lastUsedAt, made) << deferred;
        EXPECT_EQ(p1->provisional, std::nullopt) << deferred;
        // The stale sample is brought in step only by a sync run here.
        EXPECT_EQ(extractor.calls > 0, !deferred) << deferred;
        // Both sides are booleans: the old generation must survive exactly when the sync was
        // deferred, and must be gone when the sync ran at once.
        EXPECT_EQ(p1->samples.at(0).generation == "R1:0", deferred) << deferred;
        // The people are handed back just when the request carried a DeferredSamples. Without one
        // in the request, the local object was never filled and stays empty.
        EXPECT_EQ(deferSamples.linkedPeople(),
                  deferred ? ids({"P1"}) : std::nullopt);
    }
}

// P1 is already linked, so this link would have nothing to append even on a current view. The
// outdated view must be noticed all the same, before the person is marked as used or the voice is
// learned.
TEST(VoiceProfileLinking, LinkingAgainOnAnOutdatedViewIsRefusedAndClaimsNobody) {
    struct StaleCase {
        const char* what;
        std::function<void(LinkMeeting&)> change;
    };
    const std::vector<StaleCase> cases{
        {"another head run", [](LinkMeeting& m) { m.newHead(); }},
        {"S1 renamed since", [](LinkMeeting& m) { m.save(SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Flo"}}); }},
        {"the journal cut off", [](LinkMeeting& m) { fs::remove(SessionPaths::edits(m.session())); }},
        // The labels no longer load at all: nothing was saved, so this is no
        // saved-but-unfinished link.
        {"the transcript gone", [](LinkMeeting& m) { fs::remove(SessionPaths::transcript("TR1", m.session())); }},
    };
    for (const auto& given : cases) {
        LinkMeeting m;
        // Taken before the change, which is what makes it outdated. A view loaded inside the
        // request would already contain the change and the link would be accepted.
        const SpeakerProjection view = m.view();
        given.change(m);
        // Counted after the change, because two of the cases alter the journal themselves. The
        // comparison below then measures what the link alone added.
        const std::size_t lines = m.journalLines();
        FakeExtractor extractor;
        const auto error = errorOf([&] {
            VoiceProfileService::link({.session = m.session(),
                                       .view = view,
                                       .learnVoice = true,
                                       .extractor = &extractor,
                                       .store = m.store(), .env = testsupport::testEnv()},
                                      "S1",
                                      ProfileTarget::existing("P1"));
        });
        EXPECT_EQ(error, AurenError::unavailable(StaleSpeakerView::description)) << given.what;
        EXPECT_EQ(m.journalLines(), lines) << given.what;
        EXPECT_EQ(m.profile("P1")->lastUsedAt, made) << given.what;
        EXPECT_EQ(extractor.calls, 0) << given.what;
    }
}

// ---- A new person ------------------------------------------------------------

TEST(VoiceProfileLinking, ANewPersonOfARefusedLinkIsRemovedUnlessItGainedSamplesOrWasTakenUp) {
    struct RefusedCase {
        const char* what;
        std::function<void(SpeakerProfile&)> meanwhile;  // done to the new person by another program
        bool kept;
    };
    // Each kept case meets one condition alone: the person with a sample is still provisional, and
    // the person taken up still has no samples. Either condition must be enough to keep the
    // person.
    const std::vector<RefusedCase> cases{
        {"left alone", [](SpeakerProfile&) {}, false},
        {"gained a sample", [](SpeakerProfile& p) {
             p.embeddingModel = mfcc;
             VoiceprintSample s;
             s.id = "other-sample";
             s.sessionID = "M-other";
             s.speakerIDs = {"S9"};
             s.speechSeconds = 20;
             s.embedding = FloatVector{{1, 0}};
             s.addedAt = made;
             p.samples = {s};
         }, true},
        {"taken up by another window", [](SpeakerProfile& p) { p.provisional.reset(); }, true},
    };
    for (const auto& given : cases) {
        LinkMeeting m;
        const SpeakerProjection view = m.view();
        const std::size_t lines = m.journalLines();
        // Stays empty if no Dana is found during the wait, so the expectation of true below also
        // proves that the person was saved before the lock was requested.
        std::optional<bool> provisionalWhileLinking;
        // While the link waits for the speaker lock, the person is changed
        // and the labels get a new head run, so the save is refused.
        const BusySpeakerLock busy(m.session(), [&] {
            SpeakerProfileDatabase db = m.database();
            for (auto& p : db.profiles) {
                // The link was given " Dana\t", so finding the person under the plain "Dana" shows
                // that the name was cleaned before it was saved.
                if (p.displayName != "Dana") continue;
                provisionalWhileLinking = p.provisional;
                given.meanwhile(p);
            }
            m.writeDatabase(db);
            m.newHead();
        });
        const auto error = errorOf([&] {
            VoiceProfileService::link({.session = m.session(),
                                       .view = view,
                                       .learnVoice = true,
                                       .store = m.store(),
                                       .env = busy.env()},
                                      "S2",
                                      ProfileTarget::newPerson(" Dana\t"));
        });
        // One wait means that the change really ran in the middle of the link. With none, the link
        // would have met an unchanged meeting and the case would prove nothing.
        EXPECT_EQ(busy.contentions(), 1) << given.what;
        EXPECT_EQ(error, AurenError::unavailable(StaleSpeakerView::description)) << given.what;
        EXPECT_EQ(provisionalWhileLinking, std::optional<bool>(true)) << given.what;
        EXPECT_EQ(m.named("Dana").has_value(), given.kept) << given.what;
        // Three people come from the fixture, so a kept Dana makes four, and a removed one leaves
        // three.
        EXPECT_EQ(m.database().profiles.size(), given.kept ? 4U : 3U) << given.what;
        // The new head run does not write to the journal, so the count from before the link must
        // still hold after the refusal.
        EXPECT_EQ(m.journalLines(), lines) << given.what;
    }
}

// Cleaning trims both ends and turns each inner run of white space into one space: "  Dana \n
// Scully " becomes "Dana Scully". That cleaned form is both the person's name and the name shown
// for the speaker.
TEST(VoiceProfileLinking, ANewPersonIsMadeFromTheCleanedNameAndABlankNameMakesNobody) {
    LinkMeeting m;
    FakeExtractor extractor;
    const auto snapshot = VoiceProfileService::link({.session = m.session(),
                                                     .view = m.view(),
                                                     .extractor = &extractor,
                                                     .store = m.store(), .env = testsupport::testEnv()},
                                                    "S2",
                                                    ProfileTarget::newPerson("  Dana \n Scully "));
    const auto dana = m.named("Dana Scully");
    ASSERT_TRUE(dana.has_value());
    EXPECT_EQ(dana->provisional, std::nullopt);
    EXPECT_TRUE(dana->recognitionEnabled);
    EXPECT_FALSE(dana->isSelf);
    EXPECT_TRUE(dana->samples.empty());
    EXPECT_EQ(m.shown(*snapshot.projection, "S2")->profileID, dana->id);
    EXPECT_EQ(m.shown(*snapshot.projection, "S2")->name, "Dana Scully");
    // The voice was not asked to be learned and no stored sample belongs to this meeting, so the
    // extractor has nothing to do.
    EXPECT_EQ(extractor.calls, 0);

    // Taken after Dana was made, so the comparison at the end covers the whole people file, last
    // uses included, and shows that the refused links changed nobody.
    const auto before = m.database();
    const std::size_t lines = m.journalLines();
    for (const char* blank : {"", " \t\n"}) {
        EXPECT_EQ(errorOf([&] {
                      VoiceProfileService::link({.session = m.session(),
                                                 .view = m.view(),
                                                 .extractor = &extractor,
                                                 .store = m.store(), .env = testsupport::testEnv()},
                                                "S3",
                                                ProfileTarget::newPerson(blank));
                  }),
                  AurenError::invalidInput("A new person needs a name."));
    }
    EXPECT_EQ(errorOf([&] {
                  VoiceProfileService::link({.session = m.session(),
                                             .view = m.view(),
                                             .extractor = &extractor,
                                             .store = m.store(), .env = testsupport::testEnv()},
                                            "S3",
                                            ProfileTarget::existing("P9"));
              }),
              AurenError::invalidInput("There is no person P9; list people with murmel people list."));
    EXPECT_EQ(m.database(), before);
    EXPECT_EQ(m.journalLines(), lines);
}

// An error does not always mean that the link was refused. Here the labels are saved and a later
// step fails, so the new person is in use and must be kept and finished, unlike after a refused
// save.
TEST(VoiceProfileLinking, ANewPersonWhoseSaveEndsIncompleteIsTakenUpAndLearnedOrHandedBack) {
    for (const bool deferred : {false, true}) {
        LinkMeeting m;
        // The exports cannot be rewritten: the save is written, its finish fails.
        const fs::path exports = SessionPaths::exports(m.session());
        // Whatever is at this path goes first, so that a plain file can take the place of the
        // folder.
        fs::remove_all(exports);
        testsupport::writeFile(exports, "a file where the folder belongs");
        FakeExtractor extractor;
        DeferredSamples deferSamples;
        const std::size_t lines = m.journalLines();

        const auto error = errorOf([&] {
            VoiceProfileService::link({.session = m.session(),
                                       .view = m.view(),
                                       .learnVoice = true,
                                       .extractor = &extractor,
                                       .store = m.store(),
                                       .deferSamples = deferred ? &deferSamples : nullptr, .env = testsupport::testEnv()},
                                      "S2",
                                      ProfileTarget::newPerson("Dana"));
        });
        ASSERT_TRUE(error.has_value()) << deferred;
        // This kind tells a change that was saved but not finished from one that was refused, and
        // it decides whether the new person is taken up or removed.
        EXPECT_EQ(error->kind(), AurenError::Kind::incomplete) << deferred;
        EXPECT_TRUE(
            error->message().starts_with("The speaker change was saved, but the exports could not be rewritten"))
            << error->message();
        // One edit links S2 to the new person and one gives S2 the name.
        EXPECT_EQ(m.journalLines(), lines + 2) << deferred;
        const auto dana = m.named("Dana");
        ASSERT_TRUE(dana.has_value()) << deferred;
        EXPECT_EQ(dana->provisional, std::nullopt) << deferred;
        // The voice is learned in spite of the error: one sample when the sync runs at once, none
        // yet when it is deferred, in which case the person's id is handed back for later.
        EXPECT_EQ(samplesOfMeeting(dana, m.id()), deferred ? 0U : 1U) << deferred;
        EXPECT_EQ(extractor.calls > 0, !deferred) << deferred;
        EXPECT_EQ(deferSamples.linkedPeople(),
                  deferred ? ids({dana->id}) : std::nullopt);
    }
}

// The people named `name`, each with "(unfinished)" while provisional.
std::vector<std::string> peopleNamed(const SpeakerProfileDatabase& database, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& p : database.profiles) {
        // Comparing the optional with true covers both finished forms, since an empty mark and a
        // mark of false are each unequal to true.
        if (p.displayName == name) found.push_back(p.id + (p.provisional == true ? " (unfinished)" : ""));
    }
    return found;
}

// A link to a new person cut off after the person was saved (before the link,
// before the person was taken up, or just before the command ended) is
// retried as the user would: with the same name. The retry goes on with the
// person the earlier run made, so the name stays one person; a finished
// person of that name that the speaker is not linked to is never taken over.
TEST(VoiceProfileLinking, ARetriedLinkToANewPersonGoesOnWithThePersonTheEarlierRunMade) {
    struct CutOffCase {
        const char* what;
        // What the earlier run left: the person it made, and whether its link was saved.
        bool leftPerson;
        bool linkSaved;
        bool finished;  // the person left was taken up (or made by another command)
        bool reused;    // the retry links S2 to that person
    };
    const std::vector<CutOffCase> cases{
        {"killed after the person was saved", true, false, false, true},
        {"killed after the link was saved", true, true, false, true},
        {"killed after the person was taken up", true, true, true, true},
        {"a finished person of that name", true, false, true, false},
        {"nobody of that name", false, false, false, false},
    };
    for (const CutOffCase& given : cases) {
        LinkMeeting m;
        // Holds the id of the person left by the earlier run. It is compared with the speaker's
        // person at the end to tell a reused person from a new one.
        std::string left;
        if (given.leftPerson) {
            // Makes the person as a link would, but stops there, which is the state after a kill
            // between saving the person and saving the link.
            left = VoiceProfileService::resolve(ProfileTarget::newPerson("Dana"), m.store(), SystemEnv::host())
                       .first.id;
            if (given.linkSaved) {
                // The same two edits that a finished link would have appended, written directly,
                // so the labels already point to the person while the person is still provisional.
                m.save(SpeakerEditAction{SpeakerEditAction::LinkProfile{"S2", left}});
                m.save(SpeakerEditAction{SpeakerEditAction::Rename{"S2", "Dana"}});
            }
            if (given.finished) {
                // The file is written directly to clear the mark and nothing else, as it would
                // stand just before the earlier command ended.
                SpeakerProfileDatabase db = m.database();
                for (auto& p : db.profiles) {
                    if (p.id == left) p.provisional.reset();
                }
                m.writeDatabase(db);
            }
        }
        // The view is loaded here, after the leftovers are in place, so the retry sees them and is
        // not refused as outdated.
        const auto snapshot = VoiceProfileService::link({.session = m.session(), .view = m.view(), .store = m.store(), .env = testsupport::testEnv()},
                                                        "S2", ProfileTarget::newPerson("Dana"));
        const auto danas = peopleNamed(m.database(), "Dana");
        // Two people of the name are expected in a single case: a finished Dana whom S2 is not
        // linked to. She might be somebody else, so the retry makes its own. In the other cases
        // the person is reused, or there was none before.
        EXPECT_EQ(danas.size(), given.leftPerson && !given.reused ? 2U : 1U) << given.what;
        for (const auto& dana : danas) EXPECT_EQ(dana.find("unfinished"), std::string::npos) << given.what;
        const ProjectedSpeaker* s2 = m.shown(*snapshot.projection, "S2");
        ASSERT_NE(s2, nullptr) << given.what;
        EXPECT_EQ(s2->name, "Dana") << given.what;
        EXPECT_EQ(s2->profileID == left, given.reused) << given.what;
    }
}

// The speakers of the fault sweep's meeting with the people they are linked
// to, and the people by name; "(unfinished)" marks a person made for a link
// that was not taken up yet.
std::string linkView(const fs::path& root) {
    const ForgetMeetingFixture::World world(root);
    const fs::path meeting = testsupport::FaultSweep::onlyFolderIn(world.sessions());
    const SpeakerProfileDatabase database = world.people();
    const auto snapshot = SpeakerSessionSnapshot::load(meeting, VoiceProfileService::profileNames(database), true, testsupport::testEnv());
    std::map<std::string, std::string> names;
    std::string view = "people";
    for (const auto& p : database.profiles) {
        // The names are collected in the first loop because the labels hold only a person's id,
        // which the second loop turns into a name. An id without a person would show up as an
        // empty name.
        names[p.id] = p.displayName;
        view += " " + p.displayName + (p.provisional == true ? " (unfinished)" : "");
    }
    view += "; S2";
    // Labels that do not load throw here, so a fault that damaged the meeting cannot pass for a
    // valid state.
    for (const auto& speaker : snapshot.projection.value().speakers) {
        if (speaker.id != "S2") continue;
        view += speaker.profileID ? " linked to " + names[*speaker.profileID] : " unlinked";
    }
    return view;
}

// Loads the view anew at each run, so a retry starts from what the interrupted run left. The store
// and the link work through the given environment, while the view is read through the plain test
// environment.
void linkS2ToNewDana(const fs::path& root, const SystemEnv& env) {
    const ForgetMeetingFixture::World world(root);
    const SpeakerProfileStore store = world.store(env);
    const fs::path meeting = testsupport::FaultSweep::onlyFolderIn(world.sessions());
    const auto snapshot = SpeakerSessionSnapshot::load(meeting, VoiceProfileService::profileNames(store),
                                                       VoiceProfileService::recognitionAllowed(store), testsupport::testEnv());
    VoiceProfileService::link({.session = meeting, .view = snapshot.projection.value(), .store = store, .env = env},
                              "S2", ProfileTarget::newPerson("Dana"));
}

// A fault at any step of a link to a new person, a kill between saving the
// person and the link above all, leaves a run whose retry makes one Dana.
TEST(VoiceProfileLinkingFaultSweep, AFaultAtAnyStepOfALinkToANewPersonLeavesOnePersonOnTheRetry) {
    const auto counts = testsupport::FaultSweep::run({
        .name = "speaker link to a new person",
        .prepare =
            [](const fs::path& root) {
                const ForgetMeetingFixture::World world(root);
                world.meeting();
                world.savePeople({PeopleStoreFixture::person("T", "Tom")});
            },
        .operate = linkS2ToNewDana,
        .state = linkView,
        .between = {"people Tom Dana (unfinished); S2 unlinked", "people Tom Dana (unfinished); S2 linked to Dana"},
    });
    // Guards the test itself: a sweep with fewer kill points could not have stopped the link in
    // both of the states listed above.
    EXPECT_GE(counts.killPoints, 2);
}

// ---- When the sync runs ------------------------------------------------------

TEST(VoiceProfileLinking, ASyncRunsOnlyToLearnTheVoiceOrForTouchedSamples) {
    struct SyncCase {
        const char* what;
        std::string speakerID;
        bool learnVoice;
        bool syncs;
    };
    // P1's sample of S1 is out of step, so any sync has work to do.
    const std::vector<SyncCase> cases{
        {"S2 linked, nothing learned", "S2", false, false},
        {"S2 linked, its voice learned", "S2", true, true},
    };
    for (const auto& given : cases) {
        LinkMeeting m;
        m.people({m.staleSample()});
        FakeExtractor extractor;
        VoiceProfileService::link({.session = m.session(),
                                   .view = m.view(),
                                   .learnVoice = given.learnVoice,
                                   .extractor = &extractor,
                                   .store = m.store(), .env = testsupport::testEnv()},
                                  given.speakerID,
                                  ProfileTarget::existing("P2"));
        EXPECT_EQ(extractor.calls > 0, given.syncs) << given.what;
        EXPECT_EQ(samplesOfMeeting(m.profile("P2"), m.id()), given.learnVoice ? 1U : 0U) << given.what;
        // The sync covers the samples of the whole meeting and not just those of the person being
        // linked: learning S2's voice for P2 also brings P1's old sample in step.
        EXPECT_EQ(m.profile("P1")->samples.at(0).generation == "R1:0", !given.syncs) << given.what;
        EXPECT_EQ(m.profile("P2")->lastUsedAt > made, true) << given.what;
    }
}

// The link is saved before the voice is learned, so a problem in learning cannot undo it. A
// failure is reported as incomplete with the extractor's message at the end, while a cancellation
// passes through unchanged.
TEST(VoiceProfileLinking, AFailedOrCancelledLearningAfterASavedLinkSaysTheNameWasSaved) {
    LinkMeeting m;
    FakeExtractor failing;
    failing.fails = true;
    const auto error = errorOf([&] {
        VoiceProfileService::link({.session = m.session(),
                                   .view = m.view(),
                                   .learnVoice = true,
                                   .extractor = &failing,
                                   .store = m.store(), .env = testsupport::testEnv()},
                                  "S2",
                                  ProfileTarget::existing("P2"));
    });
    EXPECT_EQ(error, AurenError::incomplete(
                         "The name was saved, but the voice could not be learned: The voice model stopped."));
    // The view is loaded from disk again, which shows that the link was saved although the call
    // threw.
    EXPECT_EQ(m.shown(m.view(), "S2")->profileID, "P2");

    // This part uses S3 and P3, because S2 is linked to P2 by now.
    FakeExtractor cancelling;
    cancelling.cancels = true;
    EXPECT_THROW(VoiceProfileService::link({.session = m.session(),
                                            .view = m.view(),
                                            .learnVoice = true,
                                            .extractor = &cancelling,
                                            .store = m.store(), .env = testsupport::testEnv()},
                                           "S3",
                                           ProfileTarget::existing("P3")),
                 CancellationError);
    EXPECT_EQ(m.shown(m.view(), "S3")->profileID, "P3");
}

// ---- After a saved but unfinished edit ---------------------------------------

TEST(VoiceProfileLinking, TheSyncAfterAnUnfinishedEditAlwaysThrows) {
    // The error of an earlier edit that was saved but not finished. The service receives it and
    // must report it in the end, whatever the sync does.
    const AurenError saved = AurenError::incomplete("The speaker change was saved, but the exports failed.");
    struct AfterCase {
        const char* what;
        bool fails;
        bool cancels;
        std::optional<AurenError> thrown;  // none: the cancellation error
    };
    // After a failed sync both messages are joined: the text of the first error, then a sentence
    // about the sample, then the extractor's own message. A cancellation replaces the saved error,
    // so no AurenError is expected in that case.
    const std::vector<AfterCase> cases{
        {"the sync succeeds", false, false, saved},
        {"the sync fails", true, false,
         AurenError::incomplete("The speaker change was saved, but the exports failed. A voice sample learned from "
                                "this meeting could not be updated either: The voice model stopped.")},
        {"the sync is cancelled", false, true, std::nullopt},
    };
    for (const auto& given : cases) {
        // Both entry points must end in the same way, so each case runs through refreshSamples and
        // through syncAfterSavedEdit.
        for (const bool throughRefresh : {false, true}) {
            LinkMeeting m;
            m.people({m.staleSample()});
            FakeExtractor extractor;
            extractor.fails = given.fails;
            extractor.cancels = given.cancels;
            bool cancelled = false;
            const auto error = errorOf([&] {
                // The cancellation is caught here because errorOf passes it on, and it would
                // otherwise end the test. The flag then tells a cancelled call from one that
                // returned without an error.
                try {
                    if (throughRefresh) {
                        VoiceProfileService::refreshSamples(saved, m.session(), &extractor, m.store(),
                                                            testsupport::testEnv());
                    } else {
                        VoiceProfileService::syncAfterSavedEdit(
                            saved, {.session = m.session(),
                                    .extractor = &extractor,
                                    .store = m.store(),
                                    .env = testsupport::testEnv()});
                    }
                } catch (const CancellationError&) {
                    cancelled = true;
                }
            });
            EXPECT_EQ(error, given.thrown) << given.what << throughRefresh;
            EXPECT_EQ(cancelled, !given.thrown.has_value()) << given.what << throughRefresh;
            // Without a call to the extractor the sync would have had no chance to fail or cancel,
            // and the saved error alone would prove little.
            EXPECT_GT(extractor.calls, 0) << given.what << throughRefresh;
        }
    }
    // With an enrolment, the person's voice is learned before the error.
    LinkMeeting m;
    FakeExtractor extractor;
    EXPECT_EQ(errorOf([&] {
                  VoiceProfileService::syncAfterSavedEdit(
                      saved, {.session = m.session(),
                              .extractor = &extractor,
                              .store = m.store(),
                              .enroll = {"P1"},
                              .env = testsupport::testEnv()});
              }),
              saved);
    EXPECT_EQ(samplesOfMeeting(m.profile("P1"), m.id()), 1U);
}

// ---- Taking up and rolling back ----------------------------------------------

TEST(VoiceProfileLinking, TakingUpIsTriedTwiceAndLoggedOnlyWhenBothTriesFail) {
    for (const int failures : {0, 1, 2}) {
        LinkMeeting m;
        m.store().update([](SpeakerProfileDatabase& db) {
            db.profiles.push_back(
                SpeakerProfile("P9", "Nell", made, std::nullopt, false, std::nullopt, true, {}, true));
        });
        int refused = 0;
        FileHooks hooks;
        // Returning 0 lets a call go ahead and an error number makes it fail. Creating
        // profiles.json is refused until the wanted number of failures is reached, which makes
        // that many saves of the people store fail.
        hooks.failCall = [&](const std::string& call) {
            if (call != "create profiles.json" || refused == failures) return 0;
            ++refused;
            return EIO;
        };
        const SystemEnv env = testsupport::envWithHooks(hooks);
        // Works on the same directory as the fixture's store but through the failing environment.
        // The checks below read through the fixture's own store, which has no hooks.
        const SpeakerProfileStore hooked(m.store().directory(), env);
        const LogCapture capture;
        // P1 is named too, but only the person created here is claimed.
        VoiceProfileService::takeUp({"P9"}, {{"P1", "Person P1"}, {"P9", "Nell"}}, hooked, env);
        const auto nell = m.profile("P9");
        EXPECT_EQ(nell->provisional, failures < 2 ? std::nullopt : std::optional<bool>(true)) << failures;
        EXPECT_EQ(nell->lastUsedAt > made, failures < 2) << failures;
        EXPECT_EQ(m.profile("P1")->lastUsedAt, made) << failures;
        const std::vector<std::string> expected =
            failures < 2 ? std::vector<std::string>{}
                         : std::vector<std::string>{
                               "The link was saved, but the person it created is still marked unfinished: io"};
        std::vector<std::string> lines;
        // Other messages may be logged to this category, so just the lines about the unfinished
        // mark are compared.
        for (const auto& line : capture.messages("profiles")) {
            if (line.find("unfinished") != std::string::npos) lines.push_back(line);
        }
        EXPECT_EQ(lines, expected) << failures;
    }
}

// Rolling back runs when a link has already been refused, so a failure to remove the person is
// logged and not thrown. The person then stays in the store, still marked.
TEST(VoiceProfileLinking, RollingBackRemovesOnlyUnfinishedPeopleWithoutSamplesAndLogsAFailure) {
    LinkMeeting m;
    m.store().update([](SpeakerProfileDatabase& db) {
        db.profiles.push_back(SpeakerProfile("P8", "Ora", made, std::nullopt, false, std::nullopt, true, {}, true));
        db.profiles.push_back(SpeakerProfile("P9", "Nell", made, std::nullopt, false, std::nullopt, true, {}, true));
    });
    FileHooks hooks;
    // Refuses each attempt to create the people file, so trying again would not help either.
    hooks.failCall = [](const std::string& call) { return call == "create profiles.json" ? EIO : 0; };
    const SystemEnv env = testsupport::envWithHooks(hooks);
    const LogCapture capture;
    VoiceProfileService::rollBack({"P9"}, SpeakerProfileStore(m.store().directory(), env));
    EXPECT_TRUE(m.profile("P9").has_value());
    EXPECT_EQ(capture.messages("profiles"),
              std::vector<std::string>{"Cannot remove a person whose link was refused: io"});

    // P1 was not made unfinished, P8 was not created by this link.
    VoiceProfileService::rollBack({"P1", "P9"}, m.store());
    std::vector<std::string> left;
    for (const auto& p : m.database().profiles) left.push_back(p.id);
    // Of P1, P2, P3, P8 and P9 only P9 goes: it was named in the call, is provisional and has no
    // samples.
    EXPECT_EQ(left, (std::vector<std::string>{"P1", "P2", "P3", "P8"}));
}

// ---- Confirming every suggestion ---------------------------------------------

TEST(VoiceProfileLinking, ConfirmingAllLinksEachSuggestedPersonAndHandsTheDistinctPeopleBack) {
    LinkMeeting m;
    FakeExtractor extractor;
    DeferredSamples deferSamples;
    const std::size_t lines = m.journalLines();
    const auto snapshot = VoiceProfileService::confirmAll(
        {.session = m.session(),
         .view = m.view(),
         .learnVoice = true,
         .extractor = &extractor,
         .store = m.store(),
         .deferSamples = &deferSamples, .env = testsupport::testEnv()},
        std::map<std::string, std::string>{{"S1", "P2"}, {"S2", "P3"}, {"S3", "P2"}});
    EXPECT_EQ(deferSamples.linkedPeople(), ids({"P2", "P3"}));
    EXPECT_EQ(extractor.calls, 0);
    // Three speakers with a link and a rename each make six edits. S1 counts too, since its person
    // changes from P1 to P2.
    EXPECT_EQ(m.journalLines(), lines + 6);
    ASSERT_TRUE(snapshot.projection.has_value());
    EXPECT_EQ(m.shown(*snapshot.projection, "S1")->profileID, "P2");
    EXPECT_EQ(m.shown(*snapshot.projection, "S2")->profileID, "P3");
    EXPECT_EQ(m.shown(*snapshot.projection, "S3")->profileID, "P2");
    EXPECT_GT(m.profile("P2")->lastUsedAt, made);
    // S1 moves away from P1, and losing a speaker does not count as being used.
    EXPECT_EQ(m.profile("P1")->lastUsedAt, made);
}

// P9 is not in the store, as after a person was deleted while the suggestion was still on screen.
// Such a suggestion is passed over and the others are saved; if none is left, the call is refused
// in the same way as with no suggestion at all.
TEST(VoiceProfileLinking, ConfirmingAllSkipsSpeakersWithoutAKnownSuggestedPerson) {
    struct SkipCase {
        const char* what;
        std::map<std::string, std::string> suggestions;
        std::optional<std::string> s2;  // S2's person afterwards; none: refused
    };
    const std::vector<SkipCase> cases{
        {"a deleted person beside a known one", {{"S2", "P3"}, {"S3", "P9"}}, "P3"},
        {"only a deleted person", {{"S3", "P9"}}, std::nullopt},
        {"no suggestion at all", {}, std::nullopt},
    };
    for (const auto& given : cases) {
        LinkMeeting m;
        const std::size_t lines = m.journalLines();
        const auto before = m.database();
        // Filled inside the lambda, so it stays empty when the call throws. The refused cases
        // leave the loop before it is read.
        std::optional<SpeakerSessionSnapshot> snapshot;
        const auto error = errorOf([&] {
            snapshot = VoiceProfileService::confirmAll({.session = m.session(),
                                                        .view = m.view(),
                                                        .store = m.store(), .env = testsupport::testEnv()},
                                                       given.suggestions);
        });
        if (!given.s2) {
            EXPECT_EQ(error, AurenError::invalidInput("There are no suggested names to confirm.")) << given.what;
            EXPECT_EQ(m.journalLines(), lines) << given.what;
            EXPECT_EQ(m.database(), before) << given.what;
            continue;
        }
        ASSERT_TRUE(snapshot.has_value()) << given.what;
        EXPECT_EQ(m.shown(*snapshot->projection, "S2")->profileID, given.s2) << given.what;
        EXPECT_EQ(m.shown(*snapshot->projection, "S3")->profileID, std::nullopt) << given.what;
    }
}

TEST(VoiceProfileLinking, ConfirmingAllOnAJournalWithATornTailIsRefusedBeforeThePeopleAreRead) {
    LinkMeeting m;
    // Loaded while the journal and the people file are still whole, because view() reads both.
    const SpeakerProjection view = m.view();
    {
        std::FILE* journal = std::fopen(SessionPaths::edits(m.session()).c_str(), "a");
        ASSERT_NE(journal, nullptr);
        // An edit that breaks off in the middle of its JSON and has no line end, as a write cut
        // short would leave it.
        std::fputs("{\"id\":\"E9\",\"ba", journal);
        std::fclose(journal);
    }
    // With the people file unreadable as well, the order of the checks becomes visible: the
    // message about incomplete edits can only appear if the journal is checked before the people
    // are loaded.
    testsupport::writeFile(m.store().databaseURL(), "not a people store");
    EXPECT_EQ(errorOf([&] {
                  VoiceProfileService::confirmAll({.session = m.session(),
                                                   .view = view,
                                                   .learnVoice = true,
                                                   .store = m.store(), .env = testsupport::testEnv()},
                                                  std::map<std::string, std::string>{{"S2", "P2"}});
              }),
              AurenError::unavailable(std::string(VoiceProfileService::incompleteEdits)));
}

// ---- The user's own person ---------------------------------------------------

TEST(VoiceProfileLinking, MarkingSelfCreatesTheUsersPersonOnceFromTheAccountName) {
    struct SelfCase {
        const char* what;
        std::optional<std::string> fullName;
        std::string expected;
    };
    const std::vector<SelfCase> cases{
        {"a blank account name", " \t ", "Me"},
        {"no account name", std::nullopt, "Me"},
        {"an account name to clean", "  Ada \t Lovelace ", "Ada Lovelace"},
    };
    for (const auto& given : cases) {
        LinkMeeting m;
        FakeExtractor extractor;
        const LogCapture capture;
        // The name is passed as a function, so the test can supply one without reading the real
        // account.
        const auto account = [&] { return given.fullName; };
        const auto snapshot = VoiceProfileService::markSelf({.session = m.session(),
                                                             .view = m.view(),
                                                             .extractor = &extractor,
                                                             .store = m.store(), .env = testsupport::testEnv()},
                                                            "S2",
                                                            {},
                                                            account);
        const auto self = m.named(given.expected);
        ASSERT_TRUE(self.has_value()) << given.what;
        EXPECT_TRUE(self->isSelf) << given.what;
        EXPECT_EQ(self->provisional, std::nullopt) << given.what;
        EXPECT_EQ(m.shown(*snapshot.projection, "S2")->profileID, self->id) << given.what;
        EXPECT_EQ(capture.messages("profiles"), std::vector<std::string>{"Created the person who is you"})
            << given.what;
    }

    // With the user's person present, it is linked: nobody is created or logged.
    LinkMeeting m;
    // Index 2 is P3 in the list the fixture wrote.
    m.store().update([](SpeakerProfileDatabase& db) { db.profiles[2].isSelf = true; });
    const LogCapture capture;
    const auto snapshot = VoiceProfileService::markSelf({.session = m.session(),
                                                         .view = m.view(),
                                                         .store = m.store(), .env = testsupport::testEnv()},
                                                        "S2",
                                                        {},
                                                        [] { return std::optional<std::string>("Ada"); });
    EXPECT_EQ(m.database().profiles.size(), 3U);
    EXPECT_EQ(m.shown(*snapshot.projection, "S2")->profileID, "P3");
    // S2 takes the name of the existing person and not "Ada", so the account name matters just
    // when the person has to be created.
    EXPECT_EQ(m.shown(*snapshot.projection, "S2")->name, "Person P3");
    EXPECT_TRUE(capture.messages("profiles").empty());
}

// ---- Rejecting a suggestion --------------------------------------------------

TEST(VoiceProfileLinking, RejectingIsSavedOnceAndTouchesNoPerson) {
    LinkMeeting m;
    const auto people = m.database();
    const std::size_t lines = m.journalLines();
    const auto first = VoiceProfileService::reject(m.session(), "S2", "P2", m.view(), m.store(),
                                                   testsupport::testEnv());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(m.shown(*first->projection, "S2")->rejectedProfileIDs, std::vector<std::string>{"P2"});
    EXPECT_EQ(m.journalLines(), lines + 1);

    // The fresh view already shows P2 as rejected for S2, so there is nothing to save. The call
    // then returns no snapshot and appends nothing.
    EXPECT_EQ(VoiceProfileService::reject(m.session(), "S2", "P2", m.view(), m.store(), testsupport::testEnv()),
              std::nullopt);
    EXPECT_EQ(m.journalLines(), lines + 1);
    EXPECT_EQ(m.database(), people);
}

}  // namespace VoiceProfileLinkingTests
}  // namespace auren
