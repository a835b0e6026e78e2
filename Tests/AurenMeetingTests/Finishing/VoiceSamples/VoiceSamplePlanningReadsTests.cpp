/*
 * Checks how voice samples learned from a meeting are compared with that meeting's present labels.
 * The first tests write runs, a head and edits to a real session folder, load a snapshot and see
 * which earlier runs are read for the samples that name them. The later ones put people into a
 * store and ask whether samples are out of step with the meeting or affected by a change of
 * labels. Snapshots and projections are often altered in memory after loading, which leaves the
 * files as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSamplePlanning.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace VoiceSamplePlanningReadsTests {

using nlohmann::json;

const Date made = dateFromUnixSeconds(1'700'000'000);
// Shared by the runs and the people below, so that a sample and the run it came from agree on the
// model.
const EmbeddingModelID mfcc{"mfcc", "1"};

// Revision TR1: eight timed words on the microphone, four from 0 s and four from 10 s.
Transcript revision(const std::string& id) {
    Transcript t;
    t.id = id;
    t.createdAt = made;
    t.locale = "en-US";
    t.segments.push_back(testsupport::spokenSegment(
        "seg-1", "mic", {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 10}, {"f", 11}, {"g", 12}, {"h", 13}}));
    return t;
}

// A recorded meeting whose transcript TR1 is current, with ways to write
// its speaker runs, head and edits.
class PlanningMeeting {
public:
    // TR1 is the only transcript saved here, so a run made on any other ID, such as TR0, refers to
    // one that cannot be found.
    PlanningMeeting() { fixture_.archive()->saveTranscript(revision("TR1"), false); }

    const std::filesystem::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }

    // Run `runID` on `transcriptID`: S1 speaks words 0–4 (0–3.3 s), S2 words 4–8 (10–13.3 s).
    DiarizationRun run(const std::string& runID, std::optional<std::string> labelling = std::nullopt,
                       const std::string& transcriptID = "TR1") const {
        // `labelling` names the run whose labels this one carries; without it the run has a
        // labelling of its own.
        DiarizationRun r;
        r.id = runID;
        r.sessionID = id();
        r.createdAt = made;
        r.transcriptID = transcriptID;
        r.labelling = std::move(labelling);
        r.engine = DiarizationEngineInfo{};
        r.engine->embeddingModel = mfcc;
        for (const std::string speakerID : {"S1", "S2"}) {
            SessionSpeaker speaker;
            speaker.id = speakerID;
            speaker.ordinal = speakerID == "S1" ? 1 : 2;
            // The cluster IDs, cS1 and cS2, must match those given to the turns below.
            speaker.clusterIDs = {"c" + speakerID};
            r.speakers.push_back(speaker);
        }
        // Word ranges leave out their end: 0 to 4 covers a to d, and 4 to 8 covers e to h. Turn
        // IDs start with the run's ID, so turns of different runs stay apart.
        r.turns = {testsupport::speakerTurn(runID + "-T1", "mic", 0, 3.3, "S1", "cS1", {{"seg-1", 0, 4}}),
                   testsupport::speakerTurn(runID + "-T2", "mic", 10, 13.3, "S2", "cS2", {{"seg-1", 4, 8}})};
        return r;
    }
    void write(const DiarizationRun& r) const { SessionSpeakerStore::writeRun(r, session(), testsupport::testEnv()); }
    // The run's file as a newer version of the program would write it.
    void writeNewer(const DiarizationRun& r) const {
        // Goes through plain JSON because the version has to differ from what writeRun would
        // store. The folder is made here since no run may have been written to the session before.
        json j = r;
        j["schemaVersion"] = 2;
        std::filesystem::create_directories(SessionPaths::run(r.id, session()).parent_path());
        testsupport::writeFile(SessionPaths::run(r.id, session()), AurenJSON::encode(j, true));
    }
    // Makes `runID` the run whose labels the meeting shows. The tests write the run itself first.
    void pointHead(const std::string& runID) const {
        SessionSpeakerStore::writeHead(SpeakerHead{1, runID, made}, session(), testsupport::testEnv());
    }
    void link(const std::string& runID, const std::string& speakerID, const std::string& profileID) {
        save(runID, SpeakerEditAction{SpeakerEditAction::LinkProfile{speakerID, profileID}});
    }
    void rename(const std::string& runID, const std::string& speakerID, const std::string& name) {
        save(runID, SpeakerEditAction{SpeakerEditAction::Rename{speakerID, name}});
    }
    void save(const std::string& runID, SpeakerEditAction action) {
        SpeakerEdit edit;
        // The counter is raised before use, so edits are E1, E2 and so on, and no two in one
        // meeting share an ID. This is why link, rename and save are not const.
        edit.id = "E" + std::to_string(++edits_);
        edit.baseRunID = runID;
        edit.at = made;
        edit.source = "cli";
        edit.action = std::move(action);
        SessionSpeakerStore::appendEdits({edit}, session(), testsupport::testEnv());
    }

    // Returns a snapshot of its own on each call: files written later do not show in it, and a
    // test may change its projection without touching the session.
    SpeakerSessionSnapshot load() const { return SpeakerSessionSnapshot::load(session(), {}, true, testsupport::testEnv()); }

private:
    testsupport::LiveSessionFixture fixture_;
    int edits_ = 0;
};

// `generation` starts with the run the sample was learned from, as in "R1:40". Without a value the
// sample names no source run.
VoiceprintSample sample(std::string id, std::string sessionID, std::optional<std::string> generation,
                        std::optional<std::string> digest, std::vector<std::string> speakers = {"S1"}) {
    VoiceprintSample s;
    s.id = std::move(id);
    s.sessionID = std::move(sessionID);
    s.sessionName = "Standup";
    s.speakerIDs = std::move(speakers);
    s.speechSeconds = 25;
    s.embedding = FloatVector{{1, 0}};
    s.addedAt = made;
    s.generation = std::move(generation);
    s.inputDigest = std::move(digest);
    return s;
}

SpeakerProfile person(std::string id, std::vector<VoiceprintSample> samples) {
    // `id` is copied and not moved because the name is built from it in the same call, and the
    // order in which arguments are evaluated is not fixed.
    return SpeakerProfile(id, "Person " + id, made, std::nullopt, false, mfcc, true, std::move(samples));
}

// What earlierRunViews found, in brief: for each retargeted run whether each
// of its projections has a mask, and for each view whether it has a projection.
struct Found {
    std::set<std::string> sameLabelling;
    // Keeps the order of the projections, so {true, false} means the masked one comes first.
    std::map<std::string, std::vector<bool>> retargeted;
    std::map<std::string, bool> views;

    bool operator==(const Found&) const = default;
};

Found found(const EarlierRunViews& views) {
    Found out;
    out.sameLabelling = views.sameLabelling;
    for (const auto& [run, projections] : views.retargeted) {
        // The entry is created by the first push, so a retargeted run with an empty list of
        // projections would not show up in the result at all.
        for (const auto& p : projections) out.retargeted[run].push_back(p.acousticEcho().has_value());
    }
    for (const auto& [run, view] : views.views) out.views[run] = view.has_value();
    return out;
}

// GoogleTest finds this function through the namespace of Found, so it has to stay beside the
// type. A retargeted run is shown with its number of projections and a view with + or -, as in
// "same: R1 retargeted: R1/2 views: R9-".
void PrintTo(const Found& f, std::ostream* out) {
    *out << "same:";
    for (const auto& r : f.sameLabelling) *out << ' ' << r;
    *out << " retargeted:";
    for (const auto& [r, masks] : f.retargeted) *out << ' ' << r << '/' << masks.size();
    *out << " views:";
    for (const auto& [r, present] : f.views) *out << ' ' << r << (present ? "+" : "-");
}

// What is read depends on two things. If the head carries R1's labels, R1 is projected again: once
// without a mask, or twice under one, first with it and then without. If the head has another
// labelling, R1 is needed only under a mask and then appears as a view. R9, which does not exist,
// gets an empty view under a mask and is ignored otherwise. When R1's transcript is gone there is
// no projection of it in either case.
TEST(VoiceSamplePlanningEarlierRuns, ReadsEachEarlierSourceRunOnce) {
    struct Case {
        std::string name;
        bool sameLabelling;  // the head run R2 carries R1's labels
        bool mask;
        bool transcriptGone;  // R1 was made on a revision that is no longer there
        Found expected;
    };
    // The expected values stand in the order of Found: same labelling, retargeted, views.
    const std::vector<Case> cases{
        {"another labelling, no mask", false, false, false, {}},
        {"another labelling through the mask", false, true, false, {{}, {}, {{"R1", true}, {"R9", false}}}},
        {"another labelling, its transcript gone", false, true, true, {{}, {}, {{"R1", false}, {"R9", false}}}},
        {"same labelling, no mask", true, false, false, {{"R1"}, {{"R1", {false}}}, {}}},
        {"same labelling, with the mask", true, true, false, {{"R1"}, {{"R1", {true, false}}}, {{"R9", false}}}},
        {"same labelling, its transcript gone", true, true, true, {{"R1"}, {}, {{"R9", false}}}},
    };
    for (const auto& c : cases) {
        PlanningMeeting meeting;
        meeting.write(meeting.run("R1", std::nullopt, c.transcriptGone ? "TR0" : "TR1"));
        meeting.write(meeting.run("R2", c.sameLabelling ? std::optional<std::string>("R1") : std::nullopt));
        meeting.pointHead("R2");
        // The edit is based on R1 and not on the head, so the P1 checked further down can only
        // come from projecting R1 with the meeting's edits.
        meeting.link("R1", "S1", "P1");
        auto snapshot = meeting.load();
        ASSERT_TRUE(snapshot.projection) << c.name;
        // An empty mask is enough, since these cases turn on whether there is one and not on what
        // it holds.
        if (c.mask) snapshot.projection->context.acousticEcho = AcousticEchoMask{};

        // Besides R1 (twice) and the missing R9: the head run, another
        // meeting's run and a sample without a source run, none read.
        SpeakerProfileDatabase people;
        // P1 and P5 both point to R1 with different numbers after the colon, 40 and 99, yet R1 is
        // expected once.
        people.profiles = {person("P1", {sample("a", meeting.id(), "R1:40", "d")}),
                           person("P2", {sample("b", meeting.id(), "R9:3", "d")}),
                           person("P3", {sample("c", meeting.id(), "R2:5", "d"), sample("d", "M0", "R3:1", "d")}),
                           person("P4", {sample("e", meeting.id(), std::nullopt, "d")}),
                           person("P5", {sample("f", meeting.id(), "R1:99", "d")})};
        const auto views = VoiceProfileService::earlierRunViews(people, snapshot, "R2", testsupport::testEnv());
        EXPECT_EQ(views.mask.has_value(), c.mask) << c.name;
        EXPECT_EQ(found(views), c.expected) << c.name;

        // An earlier run is projected with the meeting's edits, no voice
        // matches and no joining of names.
        const SpeakerProjection* earlier = nullptr;
        // The pointer refers into `views`, which must outlive it. For a retargeted run the front
        // projection is taken because it is the one with the mask when there is one, as the last
        // comparison needs.
        if (!views.retargeted.empty()) earlier = &views.retargeted.at("R1").front();
        if (views.views.contains("R1") && views.views.at("R1")) earlier = &*views.views.at("R1");
        // Three of the six cases have no projection of R1: the first, and the two whose transcript
        // is gone.
        if (earlier == nullptr) continue;
        EXPECT_EQ(earlier->runID, "R1") << c.name;
        EXPECT_FALSE(earlier->joinsSameNames()) << c.name;
        ASSERT_FALSE(earlier->speakers.empty()) << c.name;
        EXPECT_EQ(earlier->speakers[0].profileID, "P1") << c.name;
        EXPECT_EQ(earlier->acousticEcho(), snapshot.projection->acousticEcho()) << c.name;
    }
}

// A missing run is merely an empty view, but a run file of a newer version is an error the caller
// must hear about. R2 has a labelling of its own here, so without a mask R1 is not needed and its
// unreadable file does no harm.
TEST(VoiceSamplePlanningEarlierRuns, AFailedReadOtherThanDamageIsThrownOnlyUnderAMask) {
    for (const bool mask : {false, true}) {
        PlanningMeeting meeting;
        meeting.write(meeting.run("R2"));
        meeting.pointHead("R2");
        meeting.writeNewer(meeting.run("R1"));
        auto snapshot = meeting.load();
        ASSERT_TRUE(snapshot.projection);
        if (mask) snapshot.projection->context.acousticEcho = AcousticEchoMask{};
        SpeakerProfileDatabase people;
        people.profiles = {person("P1", {sample("a", meeting.id(), "R1:40", "d")})};
        const auto error = testsupport::errorOf(
            [&] { VoiceProfileService::earlierRunViews(people, snapshot, "R2", testsupport::testEnv()); });
        if (mask) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
        } else {
            // GoogleTest evaluates the streamed message only when the check fails, so `error` is
            // not dereferenced while it is empty.
            EXPECT_FALSE(error) << error->message();
        }
    }
}

// ---- Store queries ---------------------------------------------------------------------

// A meeting labelled by run R2 with S1 linked to P1, and a people store.
struct LabelledMeeting {
    PlanningMeeting meeting;
    testsupport::TemporaryFolder support;
    // Members are initialised in the order they are declared, so `support` must stay above
    // `store`, whose path is built from it.
    SpeakerProfileStore store{support.path() / "Speakers", testsupport::testEnv()};

    // Links S1 to P1 in the meeting's edits but saves no people, so a test that adds none starts
    // without a people store.
    LabelledMeeting() {
        meeting.write(meeting.run("R2"));
        meeting.pointHead("R2");
        meeting.link("R2", "S1", "P1");
    }
    // P1's digest on the meeting's labels as they are.
    std::string currentDigest() const {
        // Taken on the unjoined labels, because joining speakers of the same name can change which
        // turns count for a person. The meeting must have a projection, as it is dereferenced
        // unchecked.
        const auto snapshot = meeting.load();
        return VoiceEnrollment::inputDigest({"S1"}, ProjectionBuilder::unjoined(*snapshot.projection));
    }
    // Replaces the whole list of people, so a second call leaves just the samples of the last one.
    void save(std::vector<VoiceprintSample> samples) const {
        store.update([&](SpeakerProfileDatabase& db) { db.profiles = {person("P1", std::move(samples))}; });
    }
    void damageStore() const {
        // The store may not have written anything yet, so its folder is made before the broken
        // file goes in.
        std::filesystem::create_directories(store.directory());
        testsupport::writeFile(store.databaseURL(), "{");
    }
};

// The answer is true only if a sample of this meeting differs from the labels as they are.
// Whatever keeps the comparison from being made, be it the people, the edits, the head or the
// manifest, gives false instead of an error.
TEST(VoiceSamplePlanningQueries, SamplesOutOfStepOnlyWhenTheyCanBeReadAndNeedWork) {
    struct Case {
        std::string name;
        std::function<void(LabelledMeeting&)> prepare;
        bool outOfStep;
    };
    const auto stale = [](LabelledMeeting& m) { m.save({sample("s1", m.meeting.id(), "R2:0", "venroll1:old")}); };
    const std::vector<Case> cases{
        {"in step", [](LabelledMeeting& m) { m.save({sample("s1", m.meeting.id(), "R2:1", m.currentDigest())}); },
         false},
        {"out of step", stale, true},
        {"out of step, only in another meeting", [](LabelledMeeting& m) {
             m.save({sample("s1", "M0", "R2:0", "venroll1:old")});
         },
         false},
        {"no people store", [](LabelledMeeting&) {}, false},
        {"people store unreadable", [](LabelledMeeting& m) { m.damageStore(); }, false},
        {"edits cut off", [&](LabelledMeeting& m) {
             // A stale sample is saved first here and in the next two cases. Without the damage
             // the answer would be true, so the false comes from the damage alone.
             stale(m);
             testsupport::appendBytes(SessionPaths::edits(m.meeting.session()), R"({"schemaVersion":1,"id":"E9")");
         },
         false},
        {"no head run", [&](LabelledMeeting& m) {
             stale(m);
             std::filesystem::remove(SessionPaths::head(m.meeting.session()));
         },
         false},
        {"manifest gone", [&](LabelledMeeting& m) {
             stale(m);
             std::filesystem::remove(m.meeting.session() / "manifest.json");
         },
         false},
        {"learned from an earlier run that cannot be read, no mask", [&](LabelledMeeting& m) {
             // R1 is unreadable, but without a mask it is not needed, so the sample still counts
             // as out of step. The planning test above shows the same rule from the other side.
             m.save({sample("s1", m.meeting.id(), "R1:0", "venroll1:old")});
             m.meeting.writeNewer(m.meeting.run("R1"));
         },
         true},
    };
    for (const auto& c : cases) {
        // Each case gets a new meeting and store, because the preparations damage or delete files.
        LabelledMeeting m;
        c.prepare(m);
        EXPECT_EQ(VoiceProfileService::samplesOutOfStep(m.meeting.session(), m.store, testsupport::testEnv()),
                  c.outOfStep) << c.name;
    }
}

ProjectedTurn turn(std::string id, std::optional<std::string> speaker, double start, double end) {
    return ProjectedTurn{.id = std::move(id),
                         .track = "mic",
                         .start = start,
                         .end = end,
                         .speakerID = std::move(speaker),
                         .assignmentScore = 1.0};
}

ProjectedSpeaker speaker(std::string id, std::optional<std::string> profileID) {
    // Copied before `id` is moved from. The initialisers run from left to right, so reading `id`
    // for the name would come too late.
    std::string name = id;
    return ProjectedSpeaker({.id = std::move(id),
                             .ordinal = 1,
                             .name = name,
                             .label = name,
                             .profileID = std::move(profileID),
                             .provenance = LabelProvenance::diarizer()});
}

// S1 linked to P1 speaks T1 and T2; S2, linked to nobody, T3.
SpeakerProjection labels() {
    // Built in memory and returned new on each call, so a test can change one copy and compare it
    // with another that is untouched.
    SpeakerProjection p;
    p.runID = "R2";
    p.speakers = {speaker("S1", "P1"), speaker("S2", std::nullopt)};
    p.turns = {turn("T1", "S1", 0, 5), turn("T2", "S1", 10, 16), turn("T3", "S2", 20, 24)};
    p.context.joinsSameNames = false;
    return p;
}

// A change matters only if it alters what a linked person's sample is drawn from. Moving T3 or
// renaming S2 changes nothing for P1, whereas excluding T2, linking S2 to P1 or unlinking S1 does.
// A sample from M9 is left alone even when P1 is unlinked, since the question is asked about M1.
TEST(VoiceSamplePlanningQueries, SamplesAffectedWhenAnEditTouchesALearnedSamplesInputs) {
    struct Case {
        std::string name;
        std::function<void(SpeakerProjection&)> edit;
        std::string sampleSession;  // the meeting P1's sample was learned from
        bool affected;
    };
    const std::vector<Case> cases{
        {"nothing changed", [](SpeakerProjection&) {}, "M1", false},
        {"the unlinked speaker's turn moved", [](SpeakerProjection& p) { p.turns[2].end = 25; }, "M1", false},
        {"the unlinked speaker renamed", [](SpeakerProjection& p) { p.speakers[1].name = "Bo"; }, "M1", false},
        {"a linked speaker's turn excluded",
         [](SpeakerProjection& p) { p.turns[1].excludedFromEnrollment = true; }, "M1", true},
        {"another speaker linked to the person", [](SpeakerProjection& p) { p.speakers[1].profileID = "P1"; }, "M1",
         true},
        {"the person unlinked", [](SpeakerProjection& p) { p.speakers[0].profileID.reset(); }, "M1", true},
        {"the person unlinked, sample from another meeting",
         [](SpeakerProjection& p) { p.speakers[0].profileID.reset(); }, "M9", false},
    };
    for (const auto& c : cases) {
        testsupport::TemporaryFolder support;
        const SpeakerProfileStore store(support.path() / "Speakers", testsupport::testEnv());
        store.update([&](SpeakerProfileDatabase& db) {
            // The stored digest is just "d", and yet equal labels give false: the answer comes
            // from the labels before against those after, not from either against the sample.
            db.profiles = {person("P1", {sample("s1", c.sampleSession, "R2:1", "d")})};
        });
        auto after = labels();
        c.edit(after);
        EXPECT_EQ(VoiceProfileService::samplesAffected(labels(), after, "M1", store), c.affected) << c.name;
    }
}

// The same labels are passed in twice, once joined and once not. Nothing was edited between them,
// so no sample is affected, which holds only if both sides are unjoined before they are compared.
TEST(VoiceSamplePlanningQueries, SamplesAffectedComparesTheLabelsWithoutJoiningNames) {
    // S1 (linked to P1) and S2 both named Ana: the joined view shows one Ana.
    LabelledMeeting m;
    m.meeting.rename("R2", "S1", "Ana");
    m.meeting.rename("R2", "S2", "Ana");
    m.save({sample("s1", m.meeting.id(), "R2:1", "d")});
    const SpeakerProjection joined = *m.meeting.load().projection;
    const SpeakerProjection unjoined = ProjectionBuilder::unjoined(joined);
    SpeakerProfileDatabase people;
    // This list serves just to look up the speakers linked to P1. The sample under test is in the
    // store.
    people.profiles = {person("P1", {})};
    const auto digestOn = [&](const SpeakerProjection& p) {
        return VoiceEnrollment::inputDigest(VoiceProfileService::linkedSpeakers("P1", std::nullopt, p, people), p);
    };
    // Proves the premise first. If joining made no difference to the digest here, the check below
    // would pass without showing anything.
    ASSERT_NE(digestOn(joined), digestOn(unjoined));  // the joined view would tell another story
    EXPECT_FALSE(VoiceProfileService::samplesAffected(joined, unjoined, m.meeting.id(), m.store));
}

// When the people cannot be read, the answer is true and the failure is logged, whereas
// samplesOutOfStep answers false for the same damage.
TEST(VoiceSamplePlanningQueries, SamplesAffectedWhenThePeopleCannotBeRead) {
    LabelledMeeting m;
    m.damageStore();
    LogCapture capture;
    // Both sides are the same labels, so the true can only come from the failed read.
    EXPECT_TRUE(VoiceProfileService::samplesAffected(labels(), labels(), m.meeting.id(), m.store));
    const auto lines = capture.messages("profiles");
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the cause after it open.
    EXPECT_EQ(lines[0].rfind("Cannot read people to check voice samples: ", 0), 0u) << lines[0];
    // The level is checked on the full log lines, as `messages` was used above just for the text.
    // Lines of other categories are passed over.
    for (const LogLine& line : capture.lines()) {
        if (line.category == "profiles") {
            EXPECT_EQ(line.level, LogLevel::error);
        }
    }
}

}  // namespace VoiceSamplePlanningReadsTests
}  // namespace auren
