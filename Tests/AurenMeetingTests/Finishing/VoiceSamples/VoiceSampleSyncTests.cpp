/*
 * Checks how voice samples kept in the people store follow the speaker labels of one recorded
 * meeting. Most tests build a SyncMeeting, put samples in its store with people(), run a sync
 * through VoiceProfileService with a FakeExtractor in place of the voice model, then compare the
 * stored samples, the log lines and the store's modification time. The extractor's hook lets a
 * test change labels, files or the store between extraction and save, which is how refused saves
 * and forgets are provoked. A sample counts as in step when its generation equals the session's
 * current one. The last part runs the same learning under a fault sweep, using free functions that
 * work from a root folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleRefresh.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WallClockEnv.hpp"

namespace auren {
namespace VoiceSampleSyncTests {

const Date made = dateFromUnixSeconds(1'700'000'000);

// A recorded meeting labelled by run R1: S1 speaks T1 on the microphone
// (0–3.3 s) and T3 (20–23.3 s), S2 speaks T2 on the system track (10–13.3 s);
// S1 is linked to P1 and S2 to P2. With a real people store beside it.
class SyncMeeting {
public:
    SyncMeeting() {
        // One speaker per turn, in turn order: T1 to S1, T2 to S2, T3 to S1. The two links that
        // follow are edits in the journal, so a fresh meeting already holds two; the consistent
        // snapshot test counts from there.
        fixture_.label({"S1", "S2", "S1"});
        link("S1", "P1");
        link("S2", "P2");
    }

    const std::filesystem::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }
    const SpeakerProfileStore& store() const { return store_; }

    void link(const std::string& speakerID, const std::string& profileID) {
        save(SpeakerEditAction{SpeakerEditAction::LinkProfile{speakerID, profileID}});
    }
    // An edit that moves the generation and touches no sample.
    void renameS2() { save(SpeakerEditAction{SpeakerEditAction::Rename{"S2", "Guest " + std::to_string(fixture_.journaled())}}); }
    void save(SpeakerEditAction action) { fixture_.journal({std::move(action)}); }

    // P1, P2 and P3 as given; a person without samples has no model.
    void people(std::vector<VoiceprintSample> p1, std::vector<VoiceprintSample> p3 = {}) const {
        store_.update([&](SpeakerProfileDatabase& db) {
            // Replaces the whole list, so a second call in one test starts the people over. P1
            // stays at index 0, which the tests rely on when they read profiles[0], and P2 starts
            // without samples.
            db.profiles = {person("P1", std::move(p1)), person("P2", {}), person("P3", std::move(p3))};
        });
    }
    static SpeakerProfile person(const std::string& id, std::vector<VoiceprintSample> samples) {
        return testsupport::samplePerson(id, "Person " + id, std::move(samples), made);
    }
    // A sample of this meeting learned from S1 on an earlier state of R1's labels.
    VoiceprintSample staleSample(const std::string& sampleID, std::vector<std::string> speakers = {"S1"}) const {
        return testsupport::staleSample(sampleID, id(), std::move(speakers), made);
    }

    SpeakerProfileDatabase database() const { return store_.load(); }
    // Every sample id of the meeting, by person.
    std::map<std::string, std::vector<std::string>> samples() const {
        // A person gets an entry only when a sample of this meeting is found, so an empty map
        // means that nobody has one, and count() on a person's id tells whether that person does.
        std::map<std::string, std::vector<std::string>> found;
        for (const auto& p : database().profiles) {
            for (const auto& s : p.samples) {
                if (s.sessionID == id()) found[p.id].push_back(s.id);
            }
        }
        return found;
    }
    // Tests compare this before and after a sync to show that the database file was not written at
    // all, which is stricter than finding the same contents in it.
    std::filesystem::file_time_type storeTime() const { return std::filesystem::last_write_time(store_.databaseURL()); }

    // Forgets every voice: the epoch moves and every sample goes.
    void forgetAll() const {
        store_.update([](SpeakerProfileDatabase& db) {
            // A store that never forgot has no epoch, which counts as 0, so the first forget gives
            // 1. The people themselves stay; their model goes with the samples, keeping the rule
            // that a person without samples has no model.
            db.forgetEpoch = db.forgetEpoch.value_or(0) + 1;
            for (auto& p : db.profiles) {
                p.samples.clear();
                p.embeddingModel = std::nullopt;
            }
        });
    }
    // Writes echo/mask.json anew (a new file in its place).
    void rewriteEchoMask() const {
        const auto mask = SessionPaths::echoMask(session());
        std::filesystem::create_directories(mask.parent_path());
        // The contents are the same each time, so a sync can notice the rewrite only by the file
        // itself having been replaced, not by what it says.
        testsupport::writeFile(mask.string() + ".new", "{}");
        std::filesystem::rename(mask.string() + ".new", mask);
    }

private:
    testsupport::LabelledSession fixture_;
    testsupport::TemporaryFolder support_;
    // Must stay declared after support_, since its initializer reads that folder's path and
    // members are initialized in declaration order.
    SpeakerProfileStore store_{support_.path() / "Speakers", testsupport::testEnv()};
};

// Embeds every turn it is asked for; counts its calls, records what it was
// asked, and runs `hook` (with the call's number) after computing, before
// returning, that is between the extraction and the save.
class FakeExtractor : public VoiceSampleExtractor {
public:
    int calls = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> asked;  // track, turn ids
    // While unset it equals no track name, so no call fails. When set, only the call for that
    // track throws, and calls for other tracks still return embeddings.
    std::optional<std::string> failingTrack;
    bool cancels = false;
    std::vector<TurnEmbedding> extra;  // returned after the asked turns
    std::function<void(int call)> hook;

    std::vector<TurnEmbedding> turnEmbeddings(const std::filesystem::path&, const std::string& track,
                                              const std::vector<TurnRef>& turns, std::stop_token) override {
        // Counted and recorded before anything can throw, so tests also see the calls that failed
        // or were cancelled. The hook, in contrast, runs only for calls that succeed.
        ++calls;
        std::vector<std::string> ids;
        for (const auto& t : turns) ids.push_back(t.id);
        asked.emplace_back(track, ids);
        if (cancels) throw CancellationError();
        if (failingTrack == track) throw AurenError::unavailable("The voice model stopped.");
        std::vector<TurnEmbedding> out;
        // Each asked turn gets 12 seconds of speech and the same vector, which has length 1 (0.36
        // + 0.64).
        for (const auto& t : turns) out.push_back(TurnEmbedding{t.id, 12, FloatVector{{0.6F, 0.8F}}});
        // The extras come after the asked turns, so an extra with an asked turn's id is the second
        // one for that id, not the first.
        out.insert(out.end(), extra.begin(), extra.end());
        if (hook) hook(calls);
        return out;
    }
};

std::vector<std::string> profileLines(const LogCapture& capture) {
    return capture.messages("profiles");
}

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& part) {
    // Counts lines, not occurrences: a line that holds the part twice still counts once.
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
}

// The sync of `m`'s meeting with `extractor`, learning the voices of `enroll`.
VoiceProfileService::SampleSyncRequest syncOf(const SyncMeeting& m, VoiceSampleExtractor* extractor,
                                              std::set<std::string> enroll = {}) {
    // The request keeps a plain pointer to the extractor, so the caller's extractor must live
    // until the sync returns; null asks for a sync that cannot learn. The stop token and
    // enrollEpochs keep their defaults, and tests that need them set them on the returned request.
    return {.session = m.session(),
            .extractor = extractor,
            .store = m.store(),
            .enroll = std::move(enroll),
            .env = testsupport::testEnv()};
}

const std::string forgottenSentence =
    "Voices were forgotten while this one was being learned, so nothing was saved. Learn it again if you still want "
    "to.";

// ---- Landing and nothing to do ------------------------------------------------

TEST(VoiceSampleSync, ALearnedSampleIsDatedByTheRequestsWallClock) {
    // Later than `made`, the date given to the people and stale samples, so the check cannot pass
    // on a date carried over from the fixture.
    const Date learnedAt = dateFromUnixSeconds(1'760'000'000);
    const SystemEnv env = testsupport::wallClockAt(learnedAt);
    SyncMeeting m;
    m.people({});
    FakeExtractor extractor;
    VoiceProfileService::SampleSyncRequest request = syncOf(m, &extractor, {"P1"});
    request.env = env;
    VoiceProfileService::syncSamples(request);
    const auto db = m.database();
    ASSERT_EQ(db.profiles[0].samples.size(), 1U);
    EXPECT_EQ(db.profiles[0].samples[0].addedAt, learnedAt);
}

TEST(VoiceSampleSync, AnEnrolmentLandsInStepAndASecondSyncHasNothingToDo) {
    SyncMeeting m;
    m.people({});
    FakeExtractor extractor;
    // The second argument is the forget epoch noted when the learning was asked for; nullopt gives
    // none. The forget tests pass 0 to stand for a request older than the forget.
    VoiceProfileService::syncSampleAttempts(syncOf(m, &extractor, {"P1"}), std::nullopt);
    const auto db = m.database();
    ASSERT_EQ(db.profiles[0].samples.size(), 1U);
    const auto& sample = db.profiles[0].samples[0];
    EXPECT_EQ(sample.generation, SessionSpeakerStore::generation(m.session(), testsupport::testEnv()));
    const auto snapshot = SpeakerSessionSnapshot::load(m.session(), {}, true, testsupport::testEnv());
    // Works out the expected digest independently, from a fresh load of the labels: the speaker S1
    // and the projection before turns are joined.
    EXPECT_EQ(sample.inputDigest,
              VoiceEnrollment::inputDigest({"S1"}, ProjectionBuilder::unjoined(*snapshot.projection)));
    // P1 is linked to S1 only, so one call for the microphone track is enough, and T2, which S2
    // speaks on the system track, is not asked for.
    EXPECT_EQ(extractor.asked, (std::vector<std::pair<std::string, std::vector<std::string>>>{{"mic", {"T1", "T3"}}}));

    const auto before = m.storeTime();
    // Starts after the first sync, whose own line about the saved sample would otherwise make the
    // check for silence fail.
    LogCapture capture;
    FakeExtractor second;
    VoiceProfileService::syncSampleAttempts(syncOf(m, &second), std::nullopt);
    EXPECT_EQ(second.calls, 0);
    EXPECT_TRUE(profileLines(capture).empty());
    EXPECT_EQ(m.storeTime(), before);
}

TEST(VoiceSampleSync, WithoutAnExtractorOnlyRemovals) {
    SyncMeeting m;
    // P1 is still linked to S1, but without an extractor the stale sample cannot be learned again,
    // so it is removed rather than kept out of step with the labels.
    m.people({m.staleSample("s1")});
    {
        LogCapture capture;
        VoiceProfileService::syncSampleAttempts(syncOf(m, nullptr), std::nullopt);
        EXPECT_TRUE(m.samples().empty());
        EXPECT_EQ(profileLines(capture),
                  std::vector<std::string>{"Session " + m.id() + ": 0 voice samples saved, 1 removed"});
    }
    // An enrolment of a person without a sample plans nothing.
    const auto before = m.storeTime();
    LogCapture capture;
    VoiceProfileService::syncSampleAttempts(syncOf(m, nullptr, {"P2"}), std::nullopt);
    EXPECT_EQ(m.storeTime(), before);
    EXPECT_TRUE(profileLines(capture).empty());
}

// ---- Refused saves ------------------------------------------------------------------

TEST(VoiceSampleSync, AChangeDuringExtractionRefusesTheSaveAndTheNextAttemptSaves) {
    struct Case {
        std::string name;
        std::function<void(SyncMeeting&)> change;
    };
    const std::vector<Case> cases{
        {"label edit", [](SyncMeeting& m) { m.renameS2(); }},
        {"echo mask rewritten", [](SyncMeeting& m) { m.rewriteEchoMask(); }},
    };
    for (const auto& c : cases) {
        SyncMeeting m;
        // Puts a mask in place before the first attempt, so the second case tests a mask being
        // replaced rather than one appearing.
        m.rewriteEchoMask();
        m.people({});
        FakeExtractor extractor;
        // Only the first call makes a change. Attempt 1 computes and is refused, attempt 2
        // computes on settled inputs and saves; P1's turns are all on one track, so two attempts
        // make exactly two calls.
        extractor.hook = [&](int call) {
            if (call == 1) c.change(m);
        };
        LogCapture capture;
        VoiceProfileService::syncSampleAttempts(syncOf(m, &extractor, {"P1"}), std::nullopt);
        EXPECT_EQ(extractor.calls, 2) << c.name;
        EXPECT_EQ(m.database().profiles[0].samples.size(), 1U) << c.name;
        EXPECT_EQ(m.database().profiles[0].samples.at(0).generation, SessionSpeakerStore::generation(m.session(), testsupport::testEnv()))
            << c.name;
        const auto lines = profileLines(capture);
        EXPECT_EQ(countContaining(lines, "computing again"), 1U) << c.name;
        EXPECT_EQ(countContaining(lines, "(attempt 1); computing again"), 1U) << c.name;
        EXPECT_EQ(countContaining(lines, "1 voice samples saved, 0 removed"), 1U) << c.name;
    }
}

TEST(VoiceSampleSync, AnotherSyncSavingFirstRefusesTheSaveAndLeavesNothingToDo) {
    SyncMeeting m;
    m.people({m.staleSample("s1")});
    FakeExtractor inner;
    FakeExtractor outer;
    // Runs a whole second sync inside the outer one's extraction. The inner sync has its own
    // extractor without a hook, so it does not nest further, and it saves first. The outer save is
    // then refused, and its second attempt finds the sample in step and asks for nothing, which
    // leaves outer.calls at 1.
    outer.hook = [&](int call) {
        if (call == 1) VoiceProfileService::syncSampleAttempts(syncOf(m, &inner), std::nullopt);
    };
    LogCapture capture;
    VoiceProfileService::syncSampleAttempts(syncOf(m, &outer), std::nullopt);
    EXPECT_EQ(outer.calls, 1);
    EXPECT_EQ(inner.calls, 1);
    const auto lines = profileLines(capture);
    EXPECT_EQ(countContaining(lines, "(attempt 1); computing again"), 1U);
    EXPECT_EQ(countContaining(lines, "voice samples saved"), 1U);  // the inner sync's
    const auto db = m.database();
    ASSERT_EQ(db.profiles[0].samples.size(), 1U);
    EXPECT_EQ(db.profiles[0].samples[0].generation, SessionSpeakerStore::generation(m.session(), testsupport::testEnv()));
    EXPECT_NE(db.profiles[0].samples[0].inputDigest, "venroll1:old");
}

TEST(VoiceSampleSync, ThreeRefusedSavesGiveUpWithTheStoreAsItWas) {
    SyncMeeting m;
    m.people({m.staleSample("s1")});
    const auto before = m.storeTime();
    FakeExtractor extractor;
    // Renames on every call, so each attempt finds the labels changed when it comes to save. The
    // renames go to the session's journal and not to the people store, so the store's time must
    // stay the same throughout.
    extractor.hook = [&](int) { m.renameS2(); };
    LogCapture capture;
    const auto error = testsupport::errorOf(
        [&] { VoiceProfileService::syncSampleAttempts(syncOf(m, &extractor), std::nullopt); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(),
              "The speaker labels or voice samples kept changing while the voice was learned; try again.");
    EXPECT_EQ(extractor.calls, 3);
    EXPECT_EQ(m.storeTime(), before);
    const auto lines = profileLines(capture);
    for (const char* attempt : {"(attempt 1)", "(attempt 2)", "(attempt 3)"})
        EXPECT_EQ(countContaining(lines, attempt), 1U) << attempt;
    EXPECT_EQ(countContaining(lines, "voice samples were left as they were after 3 attempts"), 1U);
}

// ---- The consistent snapshot -----------------------------------------------------

TEST(VoiceSampleSync, ConsistentSnapshotReadsAgainWhileLabelsChange) {
    // With 1 change, load 1 is followed by a rename and load 2 by none, so there are 2 loads and 3
    // edits (two links and one rename). With 3 changes, all three allowed loads are followed by an
    // edit and the read gives up.
    for (const int changes : {1, 2, 3}) {
        SyncMeeting m;
        int loads = 0;
        const std::function<void()> afterLoad = [&] {
            if (++loads <= changes) m.renameS2();
        };
        if (changes == 3) {
            const auto error =
                testsupport::errorOf([&] {
                    VoiceProfileService::consistentSnapshot(m.session(), afterLoad, testsupport::testEnv());
                });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), "Speaker labels are being changed; try again.");
            EXPECT_EQ(loads, 3);
            continue;
        }
        const auto read = VoiceProfileService::consistentSnapshot(m.session(), afterLoad, testsupport::testEnv());
        EXPECT_EQ(loads, changes + 1);
        EXPECT_EQ(read.generation, SessionSpeakerStore::generation(m.session(), testsupport::testEnv()));
        EXPECT_EQ(read.snapshot.journal.edits.size(), 2U + static_cast<std::size_t>(changes));
    }
}

// ---- Forgets ---------------------------------------------------------------------------

TEST(VoiceSampleSync, AForgetDuringExtractionSavesNothing) {
    // The stale sample of P1 gives the sync work in both rounds. Only an enrolment is something a
    // person asked for, so only then is the forget reported as an error; a mere refresh ends
    // quietly, with the log line alone.
    for (const bool enrol : {true, false}) {
        SyncMeeting m;
        m.people({m.staleSample("s1")});
        FakeExtractor extractor;
        extractor.hook = [&](int call) {
            if (call == 1) m.forgetAll();
        };
        const std::set<std::string> enroll = enrol ? std::set<std::string>{"P2"} : std::set<std::string>{};
        LogCapture capture;
        const auto error = testsupport::errorOf(
            [&] { VoiceProfileService::syncSampleAttempts(syncOf(m, &extractor, enroll), 0); });
        if (enrol) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), forgottenSentence);
        } else {
            EXPECT_FALSE(error) << error->message();
        }
        EXPECT_TRUE(m.samples().empty()) << enrol;
        EXPECT_EQ(m.database().forgetEpoch, 1);
        EXPECT_EQ(countContaining(profileLines(capture), "voices were forgotten while a voice sample was computed"), 1U);
    }
}

TEST(VoiceSampleSync, EnrolmentsAskedBeforeAForgetAreDroppedAfterTheOthersAreSaved) {
    SyncMeeting m;
    m.people({});
    m.forgetAll();  // epoch 1
    FakeExtractor extractor;
    const auto error = testsupport::errorOf([&] {
        VoiceProfileService::SampleSyncRequest request = syncOf(m, &extractor, {"P1", "P2"});
        // The store is at epoch 1. P1 was asked for at epoch 0, before the forget, and is dropped;
        // P2 was asked for at epoch 1 and is learned. The error for P1 comes only after P2 has
        // been saved, so an error here does not mean that nothing was written.
        request.enrollEpochs = {{"P1", 0}, {"P2", 1}};
        VoiceProfileService::syncSamples(request);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), forgottenSentence);
    EXPECT_EQ(m.samples().count("P1"), 0U);
    EXPECT_EQ(m.samples().count("P2"), 1U);
    // With the baseline noted before a forget, nothing is learned.
    SyncMeeting late;
    late.people({});
    late.forgetAll();
    const auto lateError = testsupport::errorOf(
        [&] { VoiceProfileService::syncSampleAttempts(syncOf(late, &extractor, {"P1"}), 0); });
    ASSERT_TRUE(lateError);
    EXPECT_EQ(lateError->message(), forgottenSentence);
    EXPECT_TRUE(late.samples().empty());
}

// ---- Extraction --------------------------------------------------------------------

TEST(VoiceSampleSync, AFailingExtractorStillSavesRemovalsAndIsThrownAfter) {
    SyncMeeting m;
    // Plans all three kinds of work: P1 on the microphone track, P2 on the system track, and the
    // removal of P3's sample. The microphone is asked first and succeeds, then the system track
    // fails, hence two calls.
    m.people({}, {m.staleSample("s3", {"S9"})});
    FakeExtractor extractor;
    extractor.failingTrack = "system";
    LogCapture capture;
    const auto error = testsupport::errorOf(
        [&] { VoiceProfileService::syncSampleAttempts(syncOf(m, &extractor, {"P1", "P2"}), std::nullopt); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "The voice model stopped.");
    EXPECT_EQ(extractor.calls, 2);
    EXPECT_TRUE(m.samples().empty());  // P1's mic embeddings were not used, P3's sample went
    EXPECT_EQ(countContaining(profileLines(capture), "0 voice samples saved, 1 removed"), 1U);
}

TEST(VoiceSampleSync, CancellationSavesNothing) {
    // A stop requested beforehand ends the sync before any extraction; a cancellation thrown by
    // the extractor ends it after one call. Unlike an ordinary extractor failure, neither saves
    // even the removal of P3's sample that was due.
    for (const bool byExtractor : {false, true}) {
        SyncMeeting m;
        m.people({}, {m.staleSample("s3", {"S9"})});
        const auto before = m.storeTime();
        FakeExtractor extractor;
        extractor.cancels = byExtractor;
        std::stop_source stop;
        if (!byExtractor) stop.request_stop();
        VoiceProfileService::SampleSyncRequest cancelled = syncOf(m, &extractor, {"P1"});
        cancelled.stop = stop.get_token();
        EXPECT_THROW(VoiceProfileService::syncSampleAttempts(cancelled, std::nullopt), CancellationError)
            << byExtractor;
        EXPECT_EQ(extractor.calls, byExtractor ? 1 : 0);
        EXPECT_EQ(m.storeTime(), before);
    }
}

ProjectedTurn turnOn(std::string id, std::string track) {
    // Only the id and the track matter to extraction here; the other values are the same for every
    // turn.
    return ProjectedTurn{.id = std::move(id),
                         .track = std::move(track),
                         .start = 1,
                         .end = 2,
                         .speakerID = "S1",
                         .assignmentScore = 1.0};
}

TEST(VoiceSampleSync, ExtractAsksForEachTurnOnceByTrackAndKeepsOnlyWhatItAsked) {
    SamplePlan a;
    a.profileID = "P1";
    a.action = SamplePlan::Action::extract;
    // T1 is in both plans and must be asked for once. The system turn is listed first, yet the
    // expected calls begin with the microphone, so the order of calls does not follow the order of
    // the plans.
    a.turns = {turnOn("T2", "system"), turnOn("T1", "mic")};
    SamplePlan b = a;
    b.profileID = "P2";
    b.turns = {turnOn("T1", "mic"), turnOn("T3", "mic")};
    FakeExtractor extractor;
    // X was never asked for and must be dropped. The second T1 carries 99 seconds, so the check
    // for 12 at the end shows that the first embedding of a turn wins.
    extractor.extra = {TurnEmbedding{"X", 1, FloatVector{{1, 0}}}, TurnEmbedding{"T1", 99, FloatVector{{1, 0}}}};
    // The fake ignores the session folder, so a path that need not exist will do.
    const auto found = VoiceProfileService::extract({a, b}, "/nowhere", extractor);
    EXPECT_EQ(extractor.asked,
              (std::vector<std::pair<std::string, std::vector<std::string>>>{{"mic", {"T1", "T3"}}, {"system", {"T2"}}}));
    std::vector<std::string> ids;
    for (const auto& [id, embedding] : found) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"T1", "T2", "T3"}));
    EXPECT_EQ(found.at("T1").speechSeconds, 12);  // the first of the two for T1
}

// ---- Edits that cannot all be read ------------------------------------------------

TEST(VoiceSampleSync, ATornJournalThrowsOnlyWhenSamplesOrAnEnrolmentAreAtStake) {
    struct Case {
        bool sample;
        bool enrol;
        bool throws;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        SyncMeeting m;
        m.people(c.sample ? std::vector<VoiceprintSample>{m.staleSample("s1")} : std::vector<VoiceprintSample>{});
        // Adds the start of an edit whose object is never closed, as a write cut short would leave
        // it. The edits before it remain whole, but the journal can no longer be read in full.
        testsupport::appendBytes(SessionPaths::edits(m.session()), R"({"schemaVersion":1,"id":"E9")");
        FakeExtractor extractor;
        const std::set<std::string> enroll = c.enrol ? std::set<std::string>{"P1"} : std::set<std::string>{};
        const auto error = testsupport::errorOf(
            [&] { VoiceProfileService::syncSampleAttempts(syncOf(m, &extractor, enroll), std::nullopt); });
        EXPECT_EQ(error.has_value(), c.throws) << c.sample << c.enrol;
        if (error) {
            EXPECT_NE(error->message().find("Its saved voice samples are left as they are."), std::string::npos);
        }
        // Holds in all three cases: an unreadable journal stops the sync before the extractor is
        // asked, whether or not it throws.
        EXPECT_EQ(extractor.calls, 0);
    }
}

// ---- Refreshing only what was learned here ----------------------------------------

TEST(VoiceSampleSync, RefreshIfLearnedMakesTheExtractorOnlyWhenSomeoneLearnedFromTheMeeting) {
    SyncMeeting m;
    // Hides the namespace's date of the same name inside this test; staleSample() still uses the
    // date.
    int made = 0;
    // Shared, so that the test can still read the call count after handing the extractor out
    // through the factory.
    auto extractor = std::make_shared<FakeExtractor>();
    const VoiceProfileService::VoiceSampleExtractorFactory factory = [&](const std::filesystem::path& session) {
        ++made;
        EXPECT_EQ(session, m.session());
        return extractor;
    };
    // A sample of another meeting only: nothing is made, nothing written.
    VoiceprintSample elsewhere = m.staleSample("s0");
    elsewhere.sessionID = "another-meeting";
    m.people({elsewhere});
    const auto before = m.storeTime();
    VoiceProfileService::refreshSamplesIfLearned(m.session(), factory, m.store(), testsupport::testEnv());
    EXPECT_EQ(made, 0);
    EXPECT_EQ(m.storeTime(), before);

    // A stale sample of this meeting: the extractor is made once and the sample learned again.
    m.people({m.staleSample("s1")});
    VoiceProfileService::refreshSamplesIfLearned(m.session(), factory, m.store(), testsupport::testEnv());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(extractor->calls, 1);
    const auto db = m.database();
    ASSERT_EQ(db.profiles[0].samples.size(), 1U);
    EXPECT_EQ(db.profiles[0].samples[0].generation, SessionSpeakerStore::generation(m.session(), testsupport::testEnv()));
}

TEST(VoiceSampleSync, RefreshIfLearnedThrowsWhatReadingTheStoreThrows) {
    SyncMeeting m;
    // Nothing has been saved through people() in this test, so the store's folder may not exist
    // yet.
    std::filesystem::create_directories(m.store().databaseURL().parent_path());
    testsupport::writeFile(m.store().databaseURL(), "not json");
    int made = 0;
    const auto error = testsupport::errorOf([&] {
        // The comma counts the call and then returns null. The factory must not be reached at all,
        // because the failure comes from reading the store to see who learned from the meeting.
        VoiceProfileService::refreshSamplesIfLearned(
            m.session(), [&](const std::filesystem::path&) { return ++made, nullptr; }, m.store(),
            testsupport::testEnv());
    });
    EXPECT_TRUE(error.has_value());
    EXPECT_EQ(made, 0);
}

// ---- Faults at every step -------------------------------------------------------

// SyncMeeting's meeting, finished, in <root>/Sessions, and P1, P2 and P3
// without samples in the people store <root>/Speakers.
void makeSyncMeeting(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "Sessions");
    testsupport::LabelledSession fixture(root / "Sessions");
    fixture.label({"S1", "S2", "S1"});
    // Both links go into the journal in one call, whereas SyncMeeting makes one call for each.
    fixture.journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "P1"}},
                     SpeakerEditAction{SpeakerEditAction::LinkProfile{"S2", "P2"}}});
    fixture.close();
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    store.update([](SpeakerProfileDatabase& db) {
        db.profiles = {SyncMeeting::person("P1", {}), SyncMeeting::person("P2", {}), SyncMeeting::person("P3", {})};
    });
}

// The store and the request both use the environment passed in, so faults can strike reads and
// writes on either side. The preparation and the view use the plain test environment and are not
// disturbed. The extractor is new on each run and never fails by itself.
void learnP1(const std::filesystem::path& root, const SystemEnv& env) {
    const SpeakerProfileStore store(root / "Speakers", env);
    FakeExtractor extractor;
    VoiceProfileService::syncSampleAttempts(
        {.session = testsupport::FaultSweep::onlyFolderIn(root / "Sessions"), .extractor = &extractor, .store = store,
         .enroll = {"P1"}, .env = env},
        std::nullopt);
}

// Each person's samples of the meeting, each marked whether it was learned
// from the labels as they are.
std::string samplesView(const std::filesystem::path& root) {
    const auto session = testsupport::FaultSweep::onlyFolderIn(root / "Sessions");
    const auto generation = SessionSpeakerStore::generation(session, testsupport::testEnv());
    // The sweep compares states as text. With P1 learned in step and holding a model the view
    // reads "P1: in step (model) P2: P3: ", and before learning "P1: P2: P3: ". A sample left
    // without its model, or a model without a sample, would therefore show as a state of its own.
    std::string view;
    for (const auto& p : SpeakerProfileStore(root / "Speakers", testsupport::testEnv()).load().profiles) {
        view += p.id + ":";
        for (const auto& s : p.samples) view += s.generation == generation ? " in step" : " stale";
        view += p.embeddingModel ? " (model) " : " ";
    }
    return view;
}

// A fault at any step of learning a sample leaves the people store without
// it or with it in step with the labels, and the next sync lands it.
TEST(VoiceSampleSyncFaultSweep, AFaultAtAnyStepLeavesTheSampleUnlearnedOrInStep) {
    const auto counts = testsupport::FaultSweep::run({
        .name = "voice samples",
        .prepare = makeSyncMeeting,
        .operate = learnP1,
        .state = samplesView,
    });
    // Lower bounds on what the sweep reached, so that the test cannot pass by having hardly
    // injected a fault.
    EXPECT_GE(counts.errors, 3);
    EXPECT_GE(counts.powerLossPoints, 2);
}

}  // namespace VoiceSampleSyncTests
}  // namespace auren
