/*
 * Checks the three steps that keep a meeting's voice samples in line with its speaker labels: plan
 * decides which people need a sample extracted or removed, changes turns plans and turn embeddings
 * into upserts and removals, and apply writes those into the profile database. Small builders make
 * one shared meeting, M1 with head run R2, and most tests run a table of cases that each alter a
 * fresh copy of it. Each step is fed hand-made input rather than the output of the step before, so
 * a failure points at one step. The merge, earlier-run and source-run helpers are also tested on
 * their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSamplePlanning.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"

namespace auren {
namespace VoiceSamplePlanningTests {

const std::string meetingID = "M1";
const EmbeddingModelID mfcc{"mfcc", "1"};
// The two dates differ so that a case can tell a date carried over from an existing sample
// (learnedAt) from one stamped at learning time (now).
const Date learnedAt = dateFromUnixSeconds(1'700'000'000);
const Date now = dateFromUnixSeconds(1'750'000'000);

// Times are in seconds. Turns land on the mic track unless a case names another, and the recording
// condition expected of a learned sample relies on that default.
ProjectedTurn turn(std::string id, std::optional<std::string> speaker, double start, double end,
                   std::string track = "mic") {
    return ProjectedTurn{.id = std::move(id),
                         .track = std::move(track),
                         .start = start,
                         .end = end,
                         .speakerID = std::move(speaker),
                         .assignmentScore = 1.0};
}

ProjectedSpeaker speaker(std::string id, std::optional<std::string> profileID) {
    // The copy has to be made before the return statement, which moves id away. Name and label
    // both repeat the id.
    std::string name = id;
    return ProjectedSpeaker({.id = std::move(id),
                             .ordinal = 1,
                             .name = name,
                             .label = name,
                             .profileID = std::move(profileID),
                             .provenance = LabelProvenance::diarizer()});
}

// Leaves the remaining fields of SpeakerProjection at their defaults, so flags such as cutByEcho
// or excludedFromEnrollment are set afterwards by the cases that need them.
SpeakerProjection projection(std::string runID, std::vector<ProjectedSpeaker> speakers,
                             std::vector<ProjectedTurn> turns) {
    SpeakerProjection made;
    made.runID = std::move(runID);
    made.speakers = std::move(speakers);
    made.turns = std::move(turns);
    return made;
}

// The head run R2: S1 (P1) speaks T1 and T2 in the room, S2 (P2) T3, S3
// (nobody) T4, S4 (P4) only T5, too short to learn from.
SpeakerProjection headProjection() {
    // Cases reach into this by position: speakers[0] is S1, and turns[0] and turns[1] are T1 and
    // T2, S1's two turns. Keep that order when adding to it. The turn lengths are 5, 6, 4, 3 and 1
    // seconds.
    return projection("R2",
                      {speaker("S1", "P1"), speaker("S2", "P2"), speaker("S3", std::nullopt), speaker("S4", "P4")},
                      {turn("T1", "S1", 0, 5), turn("T2", "S1", 10, 16), turn("T3", "S2", 20, 24),
                       turn("T4", "S3", 30, 33), turn("T5", "S4", 40, 41)});
}

// Passing std::nullopt leaves the engine unset altogether, rather than giving an engine without a
// model. That is how the blocker for a run without an embedding model is built.
DiarizationRun headRun(std::optional<EmbeddingModelID> model = mfcc) {
    DiarizationRun run;
    run.id = "R2";
    run.sessionID = meetingID;
    if (model) {
        run.engine = DiarizationEngineInfo{};
        run.engine->embeddingModel = *model;
    }
    return run;
}

// The manifest and the meeting carry different names on purpose: a learned sample is expected to
// be called "Weekly review", so taking the manifest's name would show up.
SpeakerSessionSnapshot meetingSnapshot() {
    SpeakerSessionSnapshot snapshot;
    snapshot.manifest.id = meetingID;
    snapshot.manifest.name = "Standup";
    snapshot.meeting.name = "Weekly review";
    return snapshot;
}

// Uses the same digest function as enrollment instead of stored digest text, so a sample built
// with it matches its projection by construction. Pass the projection a sample was learned from;
// the default is the unmodified head projection, not one a case has altered.
std::string digestOf(const std::vector<std::string>& speakers, const SpeakerProjection& on = headProjection()) {
    return VoiceEnrollment::inputDigest(speakers, on);
}

// The generation reads as run id, colon, number, as in "R2:100". The name, the 25 seconds and the
// embedding {1, 0} all differ from what the changes tests expect of a newly learned sample, so a
// field left over from the old sample is noticed.
VoiceprintSample sample(std::string id, std::vector<std::string> speakers, std::optional<std::string> generation,
                        std::optional<std::string> digest, std::string sessionID = meetingID) {
    VoiceprintSample made;
    made.id = std::move(id);
    made.sessionID = std::move(sessionID);
    made.sessionName = "Earlier name";
    made.speakerIDs = std::move(speakers);
    made.speechSeconds = 25;
    made.embedding = FloatVector{{1, 0}};
    made.addedAt = learnedAt;
    made.generation = std::move(generation);
    made.inputDigest = std::move(digest);
    return made;
}

SpeakerProfile person(std::string id, std::vector<VoiceprintSample> samples = {},
                      std::optional<EmbeddingModelID> model = std::nullopt) {
    // Someone with samples gets the mfcc model unless the case names one, and someone without
    // samples has no model. This is the state apply is expected to leave behind: learning a first
    // sample sets the model, removing the last one clears it.
    if (!model && !samples.empty()) model = mfcc;
    return SpeakerProfile(id, "Person " + id, learnedAt, std::nullopt, false, std::move(model), true,
                          std::move(samples));
}

// Keeps the order of the people given, which matters because plans are expected in database order
// and cases address people as profiles[0].
SpeakerProfileDatabase database(std::vector<SpeakerProfile> people) {
    SpeakerProfileDatabase made;
    made.profiles = std::move(people);
    return made;
}

// P1's sample as the last sync of the head run left it, and one that the
// labels have moved away from since.
VoiceprintSample inStep() { return sample("s1", {"S1"}, "R2:100", digestOf({"S1"})); }
// Shares the id s1 and the run R2 with inStep, so it counts as a sample of the head run itself.
// Its digest is plain text that the head's labels do not produce, which is what puts it out of
// step.
VoiceprintSample stale() { return sample("s1", {"S1"}, "R2:50", "venroll1:before"); }

// What a plan decides, for comparing lists of plans briefly.
struct Planned {
    // Leaves out the plan's existing sample, speakers, turns and digest;
    // ExtractPlanCarriesTheSpeakersTurnsAndDigest checks those.
    std::string profileID;
    SamplePlan::Action action;
    bool keep;

    bool operator==(const Planned&) const = default;
};
constexpr auto extract = SamplePlan::Action::extract;
constexpr auto remove = SamplePlan::Action::remove;

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Planned. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Planned& planned, std::ostream* out) {
    *out << planned.profileID << (planned.action == extract ? " extract" : " remove")
         << (planned.keep ? " keep" : "");
}

// The complete input of one plan call. By default it is a meeting that can teach a voice, but with
// an empty database, nobody to enroll, no echo mask and no earlier runs. Cases change the members
// directly before asking for plans.
struct Situation {
    SpeakerProfileDatabase people;
    SpeakerSessionSnapshot snapshot = meetingSnapshot();
    DiarizationRun run = headRun();
    SpeakerProjection projection = headProjection();
    std::set<std::string> enroll;
    EarlierRunViews earlierRuns;
    bool extractorAvailable = true;

    // Reads the members at the time of the call, so alterations made before it count, whatever
    // order they were made in.
    std::vector<SamplePlan> plans() const {
        return VoiceProfileService::plan(people, {.snapshot = snapshot, .run = run, .projection = projection}, enroll,
                                         earlierRuns, extractorAvailable);
    }
    // Keeps the order of the plans, so comparing the result with an expected list checks order as
    // well as content.
    std::vector<Planned> planned() const {
        std::vector<Planned> out;
        for (const SamplePlan& p : plans()) out.push_back({p.profileID, p.action, p.keepWhenUnlearnable});
        return out;
    }
};

// Ways a meeting cannot teach a voice now, whatever its labels say.
struct Blocker {
    std::string name;
    std::function<void(Situation&)> apply;
};
// Two of these write to profiles[0], so a test must fill people before applying a blocker; on an
// empty database they would index past the end. The two foreign models each differ from mfcc in
// one field, the second or the first, which shows that both have to match.
std::vector<Blocker> blockers() {
    return {
        {"voices not remembered", [](Situation& s) { s.people.rememberVoices = false; }},
        {"no extractor", [](Situation& s) { s.extractorAvailable = false; }},
        {"audio deleted", [](Situation& s) { s.snapshot.audioDeleted = true; }},
        {"run without embedding model", [](Situation& s) { s.run = headRun(std::nullopt); }},
        {"person's model of another revision",
         [](Situation& s) { s.people.profiles[0].embeddingModel = EmbeddingModelID{"mfcc", "2"}; }},
        {"person's model of another id",
         [](Situation& s) { s.people.profiles[0].embeddingModel = EmbeddingModelID{"ecapa", "1"}; }},
    };
}

// With A to B and B to A, starting from A moves to B, where the next step would return to A, so
// the answer is B: the last person reached before a repeat. With A to B, B to C and C to B it is C
// by the same rule. Someone merged into themselves stays put, and the walk has to end in each
// case.
TEST(VoiceSamplePlanningMerges, MergedOnwardsFollowsTheChainAndStopsAtACycle) {
    struct Case {
        std::string name;
        std::optional<std::map<std::string, std::string>> mergedInto;
        std::string from;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"no merges recorded", std::nullopt, "A", "A"},
        {"not merged", std::map<std::string, std::string>{{"B", "C"}}, "A", "A"},
        {"chain", std::map<std::string, std::string>{{"A", "B"}, {"B", "C"}}, "A", "C"},
        {"cycle of two", std::map<std::string, std::string>{{"A", "B"}, {"B", "A"}}, "A", "B"},
        {"cycle further on", std::map<std::string, std::string>{{"A", "B"}, {"B", "C"}, {"C", "B"}}, "A", "C"},
        {"merged into itself", std::map<std::string, std::string>{{"A", "A"}}, "A", "A"},
    };
    for (const auto& c : cases) {
        SpeakerProfileDatabase people;
        people.mergedInto = c.mergedInto;
        EXPECT_EQ(VoiceProfileService::mergedOnwards(c.from, people), c.expected) << c.name;
    }
}

// A direct link such as S3's counts whatever the sample says. S1's link to Q counts for P1 only if
// Q is gone from the database, Q's merges end at P1, and the sample lists S1 as a source. S2 meets
// the first two conditions but not the third, so it is missing from each expected list.
TEST(VoiceSamplePlanningMerges, ALinkToAMergedAwayPersonCountsOnlyForTheSpeakersTheSampleCameFrom) {
    // S1 and S2 are still linked to Q, who was merged into P1; S3 to P1 itself.
    const auto view = projection("R2", {speaker("S1", "Q"), speaker("S2", "Q"), speaker("S3", "P1")}, {});
    struct Case {
        std::string name;
        std::optional<VoiceprintSample> sample;
        std::function<void(SpeakerProfileDatabase&)> change;
        std::vector<std::string> expected;
    };
    const auto learnedFromS1 = sample("s1", {"S1"}, "R2:1", "d");
    // In the cycle case Q leads to Q2 and back, so the walk stops at Q2 and never reaches P1, and
    // S1 drops out. The chain case passes through Q2 as well but does end at P1, so S1 stays.
    const std::vector<Case> cases{
        {"sample from S1", learnedFromS1, [](SpeakerProfileDatabase&) {}, {"S1", "S3"}},
        {"no sample", std::nullopt, [](SpeakerProfileDatabase&) {}, {"S3"}},
        {"the merged-away person still exists", learnedFromS1,
         [](SpeakerProfileDatabase& db) { db.profiles.push_back(person("Q")); }, {"S3"}},
        {"merged into someone else", learnedFromS1,
         [](SpeakerProfileDatabase& db) { (*db.mergedInto)["Q"] = "P7"; }, {"S3"}},
        {"merged on through a chain", learnedFromS1,
         [](SpeakerProfileDatabase& db) { *db.mergedInto = {{"Q", "Q2"}, {"Q2", "P1"}}; }, {"S1", "S3"}},
        {"merge cycle", learnedFromS1,
         [](SpeakerProfileDatabase& db) { *db.mergedInto = {{"Q", "Q2"}, {"Q2", "Q"}}; }, {"S3"}},
    };
    for (const auto& c : cases) {
        auto people = database({person("P1")});
        // Has to be set before c.change runs, because several cases dereference mergedInto to
        // alter it and would otherwise reach into an empty optional.
        people.mergedInto = std::map<std::string, std::string>{{"Q", "P1"}};
        c.change(people);
        EXPECT_EQ(VoiceProfileService::linkedSpeakers("P1", c.sample, view, people), c.expected) << c.name;
    }
}

// Without a mask the sample holds without further questions, even with no known run. With a mask
// it must be proved: the generation names a run, that run's view is present, and the sample's
// digest comes out the same on that view. A missing piece counts as not holding.
TEST(VoiceSamplePlanningEarlierRuns, ASampleOfAnotherLabellingHoldsOnlyWhereTheMaskLeavesItsInputs) {
    // R0, another labelling: S1 spoke U1 and U2; through the mask U2 loses words to echo.
    const auto earlier = projection("R0", {speaker("S1", "P1")}, {turn("U1", "S1", 0, 5), turn("U2", "S1", 10, 16)});
    // Only U2 is cut, so U1 is still there to learn from. The sample nevertheless fails, because
    // its digest was made from both turns.
    auto masked = earlier;
    masked.turns[1].cutByEcho = true;
    const auto learned = sample("s1", {"S1"}, "R0:10", digestOf({"S1"}, earlier));
    struct Case {
        std::string name;
        VoiceprintSample sample;
        std::function<void(EarlierRunViews&)> views;
        bool holds;
    };
    const auto noMask = [](EarlierRunViews&) {};
    const std::vector<Case> cases{
        {"no mask", learned, noMask, true},
        {"no mask, no known run", sample("s1", {"S1"}, std::nullopt, std::nullopt), noMask, true},
        {"mask keeps the inputs", learned,
         [&](EarlierRunViews& v) {
             v.mask = AcousticEchoMask{};
             v.views["R0"] = earlier;
         },
         true},
        {"mask cuts an input turn", learned,
         [&](EarlierRunViews& v) {
             v.mask = AcousticEchoMask{};
             v.views["R0"] = masked;
         },
         false},
        {"run gone", learned,
         [](EarlierRunViews& v) {
             // A key with an empty value stands for a run that is gone, which differs from a key
             // that is absent, as in the case after this one. Both have to give false.
             v.mask = AcousticEchoMask{};
             v.views["R0"] = std::nullopt;
         },
         false},
        {"run not seen", learned, [](EarlierRunViews& v) { v.mask = AcousticEchoMask{}; }, false},
        {"no digest", sample("s1", {"S1"}, "R0:10", std::nullopt),
         [&](EarlierRunViews& v) {
             v.mask = AcousticEchoMask{};
             v.views["R0"] = earlier;
         },
         false},
        {"no colon in the generation", sample("s1", {"S1"}, "R0", digestOf({"S1"}, earlier)),
         [&](EarlierRunViews& v) {
             // The view of R0 is supplied and the digest would match it, so the answer is false
             // only because a generation without a colon names no run.
             v.mask = AcousticEchoMask{};
             v.views["R0"] = earlier;
         },
         false},
    };
    for (const auto& c : cases) {
        EarlierRunViews views;
        c.views(views);
        EXPECT_EQ(VoiceProfileService::earlierSampleHolds(c.sample, views), c.holds) << c.name;
    }
}

// Cutting at the last colon matters when the run id contains one itself: "a:b:20" must give "a:b"
// and not "a". A generation without a colon, or none at all, gives no run instead of the whole
// text.
TEST(VoiceSamplePlanningEarlierRuns, SourceRunIsTheGenerationBeforeItsLastColon) {
    EXPECT_EQ(EarlierRunViews::sourceRun(sample("s", {}, "R1:20", std::nullopt)), "R1");
    EXPECT_EQ(EarlierRunViews::sourceRun(sample("s", {}, "a:b:20", std::nullopt)), "a:b");
    EXPECT_EQ(EarlierRunViews::sourceRun(sample("s", {}, ":20", std::nullopt)), "");
    EXPECT_EQ(EarlierRunViews::sourceRun(sample("s", {}, "R1", std::nullopt)), std::nullopt);
    EXPECT_EQ(EarlierRunViews::sourceRun(sample("s", {}, std::nullopt, std::nullopt)), std::nullopt);
}

// A first sample is planned only for someone who is in enroll and linked to a speaker with usable
// turns. Someone who already has a sample from this meeting is looked at without being enrolled:
// it is left alone, extracted again or removed, depending on the labels.
TEST(VoiceSamplePlanningPlan, WhoGetsAPlan) {
    struct Case {
        std::string name;
        std::function<void(Situation&)> prepare;
        std::vector<Planned> expected;
    };
    const std::vector<Case> cases{
        {"linked without a sample, not enrolled", [](Situation& s) { s.people = database({person("P1")}); }, {}},
        {"enrolled", [](Situation& s) {
             s.people = database({person("P1")});
             s.enroll = {"P1"};
         },
         {{"P1", extract, false}}},
        {"enrolled, linked speaker has only short turns", [](Situation& s) {
             // P4 is linked to S4, whose only turn T5 lasts 1 second, so there is no candidate
             // turn and enrolling has no effect.
             s.people = database({person("P4")});
             s.enroll = {"P4"};
         },
         {}},
        {"enrolled, not linked", [](Situation& s) {
             s.people = database({person("P3")});
             s.enroll = {"P3"};
         },
         {}},
        {"a sample from another meeting only", [](Situation& s) {
             // The sample belongs to meeting M9. For M1 the person therefore has no sample and is
             // not enrolled either, so the digest that does not match is of no concern.
             s.people = database({person("P1", {sample("x", {"S1"}, "R2:1", "d", "M9")})});
         },
         {}},
        {"sample in step", [](Situation& s) { s.people = database({person("P1", {inStep()})}); }, {}},
        {"sample out of step", [](Situation& s) { s.people = database({person("P1", {stale()})}); },
         {{"P1", extract, false}}},
        {"sample whose person is linked no more", [](Situation& s) {
             // The existing sample came from S1. Once S1 loses its link, P1 has no speaker left in
             // this meeting, and the sample must go rather than be learned again.
             s.people = database({person("P1", {stale()})});
             s.projection.speakers[0].profileID.reset();
         },
         {{"P1", remove, false}}},
        {"sample whose speaker lost its candidate turns", [](Situation& s) {
             s.people = database({person("P1", {stale()})});
             // T1 and T2 are S1's only turns, so excluding both leaves a linked speaker with
             // nothing to learn from. For an out-of-step sample that means removal, just as for a
             // lost link.
             s.projection.turns[0].excludedFromEnrollment = true;
             s.projection.turns[1].excludedFromEnrollment = true;
         },
         {{"P1", remove, false}}},
        {"first sample of the meeting is the one planned", [](Situation& s) {
             // Both samples belong to M1. The first is in step and settles the matter; if the
             // stale second one were looked at, a plan would appear.
             auto second = stale();
             second.id = "s2";
             s.people = database({person("P1", {inStep(), second})});
         },
         {}},
        {"people in database order", [](Situation& s) {
             // The set in enroll iterates as P1, P3, while the database holds P2, P3, P1. The
             // expected P2 before P1 shows that the database order decides. P3 is enrolled but
             // linked to nobody, and so gets no plan.
             s.people = database({person("P2", {sample("s2", {"S2"}, "R2:5", "old")}), person("P3"),
                                  person("P1", {stale()})});
             s.enroll = {"P3", "P1"};
         },
         {{"P2", extract, false}, {"P1", extract, false}}},
    };
    for (const auto& c : cases) {
        Situation s;
        c.prepare(s);
        EXPECT_EQ(s.planned(), c.expected) << c.name;
    }
}

// Links a second speaker to P1, on another track, to show that a person's speakers are pooled into
// one plan instead of getting one each. The turns of both go in, T1 and T2 from S1 and T6 from S5.
TEST(VoiceSamplePlanningPlan, ExtractPlanCarriesTheSpeakersTurnsAndDigest) {
    Situation s;
    s.people = database({person("P1", {stale()})});
    s.projection.speakers.push_back(speaker("S5", "P1"));
    s.projection.turns.push_back(turn("T6", "S5", 50, 53, "system"));
    const auto plans = s.plans();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].existing, stale());
    EXPECT_EQ(plans[0].speakerIDs, (std::vector<std::string>{"S1", "S5"}));
    std::vector<std::string> turnIDs;
    for (const auto& t : plans[0].turns) turnIDs.push_back(t.id);
    EXPECT_EQ(turnIDs, (std::vector<std::string>{"T1", "T2", "T6"}));
    // The digest must be computed on the altered projection, since S5 and T6 do not exist in the
    // default one.
    EXPECT_EQ(plans[0].digest, digestOf({"S1", "S5"}, s.projection));
}

// A matching digest has to be recognised before asking whether the meeting can teach a voice. If
// the order were reversed, deleting the audio or switching the model would cost people samples
// that are still right.
TEST(VoiceSamplePlanningPlan, ASampleInStepHasNoPlanWhateverElseChanged) {
    for (const auto& blocker : blockers()) {
        Situation s;
        s.people = database({person("P1", {inStep()})});
        s.enroll = {"P1"};
        blocker.apply(s);
        EXPECT_TRUE(s.plans().empty()) << blocker.name;
    }
}

// The same blocker has two outcomes. An out-of-step sample is removed, as it no longer matches the
// labels and cannot be made anew, while an enrolled person without a sample simply gets no plan.
TEST(VoiceSamplePlanningPlan, NothingIsLearnedWhenTheMeetingCannotTeachAVoice) {
    for (const auto& blocker : blockers()) {
        Situation stalePerson;
        stalePerson.people = database({person("P1", {stale()})});
        blocker.apply(stalePerson);
        EXPECT_EQ(stalePerson.planned(), (std::vector<Planned>{{"P1", remove, false}})) << blocker.name;

        Situation enrolled;
        enrolled.people = database({person("P1")});
        enrolled.enroll = {"P1"};
        blocker.apply(enrolled);
        EXPECT_TRUE(enrolled.plans().empty()) << blocker.name;
    }
}

TEST(VoiceSamplePlanningPlan, ASampleRetargetedFromTheSameLabellingStandsForTheSameAudio) {
    // R1 carried the same labels; the head run R2 took them over with new
    // turn ids, so the sample's digest (made on R1) differs from the head's.
    const auto earlierRun = projection("R1", {speaker("S1", "P1")},
                                       {turn("U1", "S1", 0, 5), turn("U2", "S1", 10, 16)});
    const auto fromR1 = sample("s1", {"S1"}, "R1:80", digestOf({"S1"}, earlierRun));
    // Moves the end of U2, normally 16, by the given number of seconds. The result serves as R1's
    // view as it reads now and, in some cases, also as the view the sample's digest was made on.
    const auto shifted = [&](double by) {
        auto moved = earlierRun;
        moved.turns[1].end += by;
        return moved;
    };
    struct Case {
        std::string name;
        // Holds more than one view when R1 can be read in more than one way; it is enough for the
        // sample's digest to match one of them.
        std::optional<std::vector<SpeakerProjection>> retargeted;  // none: R1's transcript did not read
        VoiceprintSample sample;
        std::function<void(Situation&)> change;
        std::vector<Planned> expected;
    };
    const auto nothing = [](Situation&) {};
    const auto noExtractor = [](Situation& s) { s.extractorAvailable = false; };
    const auto unlinked = [](Situation& s) { s.projection.speakers[0].profileID.reset(); };
    // First the sample's digest must be found among R1's views, then the matching view's turns are
    // compared with the head's. An end shifted by 5e-7 s still counts as the same audio, while
    // 0.01 s does not and leads to a new extraction. If the comparison cannot be made, because the
    // digest or the transcript is missing, the extraction is planned with keep set, so the old
    // sample survives if nothing can be learned.
    const std::vector<Case> cases{
        {"same audio", std::vector{earlierRun}, fromR1, nothing, {}},
        {"same audio within the tolerance", std::vector{shifted(5e-7)},
         sample("s1", {"S1"}, "R1:80", digestOf({"S1"}, shifted(5e-7))), nothing, {}},
        {"same audio without the mask", std::vector{shifted(1), earlierRun}, fromR1, nothing, {}},
        {"the sample's inputs are not found again", std::vector{shifted(1)}, fromR1, nothing,
         {{"P1", extract, false}}},
        {"a turn moved since", std::vector{shifted(0.01)},
         sample("s1", {"S1"}, "R1:80", digestOf({"S1"}, shifted(0.01))), nothing, {{"P1", extract, false}}},
        {"moved and cannot be learned", std::vector{shifted(0.01)},
         sample("s1", {"S1"}, "R1:80", digestOf({"S1"}, shifted(0.01))), noExtractor, {{"P1", remove, false}}},
        {"sample without a digest", std::vector{earlierRun}, sample("s1", {"S1"}, "R1:80", std::nullopt), nothing,
         {{"P1", extract, true}}},
        {"transcript gone, still linked", std::nullopt, fromR1, nothing, {{"P1", extract, true}}},
        {"transcript gone, cannot be learned", std::nullopt, fromR1, noExtractor, {}},
        {"transcript gone, linked no more", std::nullopt, fromR1, unlinked, {{"P1", remove, false}}},
    };
    for (const auto& c : cases) {
        Situation s;
        s.people = database({person("P1", {c.sample})});
        s.earlierRuns.sameLabelling = {"R1"};
        // When the transcript could not be read the key is left out altogether, although R1 is
        // still listed in sameLabelling.
        if (c.retargeted) s.earlierRuns.retargeted["R1"] = *c.retargeted;
        c.change(s);
        EXPECT_EQ(s.planned(), c.expected) << c.name;
    }
}

// R0's labels are not the head's, so its digest says nothing about whether the sample is out of
// date. What counts is whether the sample still holds: if so it may be replaced by a better one
// but is not removed, even when the person is no longer linked. If the mask has cut its inputs or
// the run is gone, it is removed unless it can be learned again.
TEST(VoiceSamplePlanningPlan, ASampleOfAnotherLabellingIsKeptWhileItHolds) {
    const auto earlierRun = projection("R0", {speaker("S1", "P1")}, {turn("U1", "S1", 0, 5), turn("U2", "S1", 9, 12)});
    auto masked = earlierRun;
    masked.turns[1].cutByEcho = true;
    const auto fromR0 = sample("s1", {"S1"}, "R0:10", digestOf({"S1"}, earlierRun));
    struct Case {
        std::string name;
        std::function<void(Situation&)> prepare;
        std::vector<Planned> expected;
    };
    // Sets the mask and the view together, because the view of an earlier run matters only under a
    // mask. An empty view means the run is gone.
    const auto withMask = [](Situation& s, std::optional<SpeakerProjection> view) {
        s.earlierRuns.mask = AcousticEchoMask{};
        s.earlierRuns.views["R0"] = std::move(view);
    };
    const std::vector<Case> cases{
        {"no mask, learnable", [](Situation&) {}, {{"P1", extract, true}}},
        {"no mask, cannot be learned", [](Situation& s) { s.extractorAvailable = false; }, {}},
        {"no mask, linked no more", [](Situation& s) { s.projection.speakers[0].profileID.reset(); }, {}},
        {"mask leaves its inputs, cannot be learned",
         [&](Situation& s) {
             withMask(s, earlierRun);
             s.extractorAvailable = false;
         },
         {}},
        {"mask cuts its inputs, cannot be learned",
         [&](Situation& s) {
             withMask(s, masked);
             s.extractorAvailable = false;
         },
         {{"P1", remove, false}}},
        {"mask cuts its inputs, learnable", [&](Situation& s) { withMask(s, masked); }, {{"P1", extract, false}}},
        {"run gone under a mask, cannot be learned",
         [&](Situation& s) {
             withMask(s, std::nullopt);
             s.extractorAvailable = false;
         },
         {{"P1", remove, false}}},
    };
    for (const auto& c : cases) {
        Situation s;
        s.people = database({person("P1", {fromR0})});
        c.prepare(s);
        EXPECT_EQ(s.planned(), c.expected) << c.name;
    }

    // Without a known source run a sample never holds.
    Situation unknown;
    // earlierSampleHolds answers true for a sample with no generation when there is no mask, as
    // here. The expected removal therefore cannot come from that check alone: plan has to treat an
    // unknown source run separately.
    unknown.people = database({person("P1", {sample("s1", {"S1"}, std::nullopt, "old")})});
    unknown.extractorAvailable = false;
    EXPECT_EQ(unknown.planned(), (std::vector<Planned>{{"P1", remove, false}}));
}

// ---- Changes ---------------------------------------------------------------------------

TurnEmbedding embedding(std::string turnID, std::vector<float> values) {
    return TurnEmbedding{std::move(turnID), 0, FloatVector{std::move(values)}};
}

// Speakers, turns and digest are those of S1 whatever profile is named, so a plan for P2 made here
// also learns from S1's turns T1 and T2.
SamplePlan planFor(std::string profileID, std::optional<VoiceprintSample> existing, SamplePlan::Action action,
                   bool keep = false) {
    SamplePlan made;
    made.profileID = std::move(profileID);
    made.existing = std::move(existing);
    made.speakerIDs = {"S1"};
    made.turns = VoiceEnrollment::candidateTurns({"S1"}, headProjection());
    made.digest = digestOf({"S1"});
    made.action = action;
    made.keepWhenUnlearnable = keep;
    return made;
}

std::vector<SampleChange> changesOf(const std::vector<SamplePlan>& plans,
                                    const std::map<std::string, TurnEmbedding>& embeddings, bool failed = false,
                                    double minSampleSeconds = 20) {
    int made = 0;
    // The id maker holds a reference to the local counter, so the stamp must not outlive this
    // call. Numbered ids show how often and in which order new ids are drawn.
    const VoiceProfileService::SampleStamp stamp{"R2:120", now, [&made] { return "NEW-" + std::to_string(++made); }};
    return VoiceProfileService::changes(
        plans, embeddings, {.snapshot = meetingSnapshot(), .run = headRun(), .projection = headProjection()},
        minSampleSeconds, failed, stamp);
}

// T2 is left out to show that a sample can be made from part of the planned turns. T3 belongs to
// S2 and points in another direction, so mixing it in would change the expected embedding {0, 1}.
const std::map<std::string, TurnEmbedding> s1Embeddings{{"T1", embedding("T1", {0, 1})},
                                                        {"T3", embedding("T3", {1, 0})}};

// The id and the date of learning carry over from the old sample, while name, generation, digest,
// speech and embedding come from the current meeting. T1's 5 seconds are below the default minimum
// of 20, so the sample is made but marked weak.
TEST(VoiceSamplePlanningChanges, ALearnedSampleTakesTheExistingOnesPlace) {
    const auto changes = changesOf({planFor("P1", stale(), extract)}, s1Embeddings);
    ASSERT_EQ(changes.size(), 1u);
    const auto* upsert = std::get_if<SampleChange::Upsert>(&changes[0].value);
    ASSERT_NE(upsert, nullptr);
    EXPECT_EQ(upsert->profileID, "P1");
    EXPECT_EQ(upsert->replacing, "s1");
    const VoiceprintSample& learned = upsert->sample;
    EXPECT_EQ(learned.id, "s1");
    EXPECT_EQ(learned.addedAt, learnedAt);
    EXPECT_EQ(learned.sessionID, meetingID);
    EXPECT_EQ(learned.sessionName, "Weekly review");
    EXPECT_EQ(learned.speakerIDs, (std::vector<std::string>{"S1"}));
    EXPECT_EQ(learned.generation, "R2:120");
    EXPECT_EQ(learned.inputDigest, digestOf({"S1"}));
    // Only T1 (5 s) has an embedding; T3 is another speaker's.
    EXPECT_DOUBLE_EQ(learned.speechSeconds, 5);
    EXPECT_EQ(learned.embedding.values, (std::vector<float>{0, 1}));
    EXPECT_EQ(learned.condition, RecordingCondition::room);
    EXPECT_TRUE(learned.weak);
}

TEST(VoiceSamplePlanningChanges, AFirstSampleGetsANewIDAndTodaysDate) {
    const auto changes = changesOf({planFor("P1", std::nullopt, extract), planFor("P2", std::nullopt, extract)},
                                   s1Embeddings, false, 5);
    // The std::get calls below throw if a change is not an upsert, which fails the test; the size
    // has to be asserted first because the entries are indexed.
    ASSERT_EQ(changes.size(), 2u);
    const auto& first = std::get<SampleChange::Upsert>(changes[0].value);
    EXPECT_EQ(first.replacing, std::nullopt);
    EXPECT_EQ(first.sample.id, "NEW-1");
    EXPECT_EQ(first.sample.addedAt, now);
    EXPECT_FALSE(first.sample.weak);  // 5 s of speech against a 5 s minimum
    EXPECT_EQ(std::get<SampleChange::Upsert>(changes[1].value).sample.id, "NEW-2");

    // Without an id maker the id is a random UUID in upper case.
    const auto plans = std::vector<SamplePlan>{planFor("P1", std::nullopt, extract)};
    // Calls changes directly because changesOf always supplies an id maker. The empty braces in
    // the stamp leave that function unset.
    const auto made = VoiceProfileService::changes(
        plans, s1Embeddings, {.snapshot = meetingSnapshot(), .run = headRun(), .projection = headProjection()}, 20,
        false, VoiceProfileService::SampleStamp{"R2:1", now, {}});
    ASSERT_EQ(made.size(), 1u);
    const std::string id = std::get<SampleChange::Upsert>(made[0].value).sample.id;
    // Must be an assertion that ends the test, since the next line dereferences the parsed value.
    ASSERT_TRUE(UUID::parse(id)) << id;
    EXPECT_EQ(UUID::parse(id)->uuidString(), id);
}

// A failed extraction differs from one that found nothing. After a failure the old sample stays,
// even though embeddings are supplied here, whereas a run that yields no usable embedding removes
// it unless the plan says to keep it. An all-zero vector has no direction and counts as unusable.
// Planned removals need no audio, so a failure does not hold them back.
TEST(VoiceSamplePlanningChanges, RemovalsAndSamplesThatCannotBeMade) {
    struct Case {
        std::string name;
        SamplePlan plan;
        std::map<std::string, TurnEmbedding> embeddings;
        bool extractionFailed;
        std::vector<SampleChange> expected;
    };
    const auto removeS1 = std::vector{SampleChange::remove("P1", "s1")};
    const std::vector<Case> cases{
        {"remove", planFor("P1", stale(), remove), {}, false, removeS1},
        {"remove without a sample", planFor("P1", std::nullopt, remove), {}, false, {}},
        {"remove after a failed extraction", planFor("P1", stale(), remove), {}, true, removeS1},
        {"extraction failed", planFor("P1", stale(), extract), s1Embeddings, true, {}},
        {"no embedding", planFor("P1", stale(), extract), {}, false, removeS1},
        {"no usable embedding", planFor("P1", stale(), extract), {{"T1", embedding("T1", {0, 0})}}, false, removeS1},
        {"no embedding, kept when unlearnable", planFor("P1", stale(), extract, true), {}, false, {}},
        {"no embedding, no sample", planFor("P1", std::nullopt, extract), {}, false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changesOf({c.plan}, c.embeddings, c.extractionFailed), c.expected) << c.name;
    }
}

// ---- Apply -----------------------------------------------------------------------------

VoiceprintSample learnedNow(std::string id = "NEW") {
    auto made = sample(std::move(id), {"S1"}, "R2:120", "venroll1:new");
    made.addedAt = now;
    made.embedding = FloatVector{{0, 1}};
    return made;
}

struct ApplyCase {
    std::string name;
    SpeakerProfileDatabase people;
    std::vector<SampleChange> changes;
    std::optional<EmbeddingModelID> model;
    std::function<void(SpeakerProfileDatabase&)> expect;  // from the database before
};

// Runs the expectation on one copy and apply on another, then compares whole databases. A change
// to another person, to another sample or to the order of samples therefore fails the case too.
void expectApplied(const std::vector<ApplyCase>& cases) {
    for (const auto& c : cases) {
        auto expected = c.people;
        c.expect(expected);
        auto people = c.people;
        VoiceProfileService::apply(c.changes, people, meetingID, c.model);
        EXPECT_EQ(people, expected) << c.name;
    }
}

// Built with learnedAt while the program starts, so it has to stay below that constant in this
// file. It belongs to meeting M0, so changes applied for M1 must leave it alone.
const VoiceprintSample otherMeetings = sample("o1", {"S7"}, "X:1", "d", "M0");
const auto unchanged = [](SpeakerProfileDatabase&) {};

// A change was worked out earlier, so apply checks it against the database as it is now. Naming a
// replaced sample requires that very sample to be stored: "s0" against a stored s1 is dropped, and
// so is s1 once it is gone. With no replaced sample named, a sample already there for this meeting
// is overwritten in place, so the meeting does not end up with two.
TEST(VoiceSamplePlanningApply, UpsertsLandOnlyWhereTheyStillFit) {
    const auto& other = otherMeetings;
    auto forgetful = database({person("P1")});
    forgetful.rememberVoices = false;
    // The incoming sample carries the date now, yet the stored one must keep learnedAt, and its id
    // s1 even if the change says NEW.
    auto replaced = learnedNow("s1");
    replaced.addedAt = learnedAt;
    expectApplied({
        {"first sample", database({person("P1")}), {SampleChange::upsert("P1", learnedNow(), std::nullopt)}, mfcc,
         [&](SpeakerProfileDatabase& db) {
             db.profiles[0].samples = {learnedNow()};
             db.profiles[0].embeddingModel = mfcc;
         }},
        {"appended after other meetings' samples", database({person("P1", {other})}),
         {SampleChange::upsert("P1", learnedNow(), std::nullopt)}, mfcc,
         [&](SpeakerProfileDatabase& db) { db.profiles[0].samples.push_back(learnedNow()); }},
        {"replacing keeps the id and date", database({person("P1", {other, stale()})}),
         {SampleChange::upsert("P1", learnedNow("s1"), "s1")}, mfcc,
         [&](SpeakerProfileDatabase& db) { db.profiles[0].samples[1] = replaced; }},
        {"replacing under another id keeps the stored id", database({person("P1", {stale()})}),
         {SampleChange::upsert("P1", learnedNow("NEW"), std::nullopt)}, mfcc,
         [&](SpeakerProfileDatabase& db) { db.profiles[0].samples[0] = replaced; }},
        {"the sample it replaces was replaced meanwhile", database({person("P1", {stale()})}),
         {SampleChange::upsert("P1", learnedNow("s1"), "s0")}, mfcc, unchanged},
        {"the sample it replaces is gone", database({person("P1", {other})}),
         {SampleChange::upsert("P1", learnedNow("s1"), "s1")}, mfcc, unchanged},
        {"person gone", database({person("P2")}), {SampleChange::upsert("P1", learnedNow(), std::nullopt)}, mfcc,
         unchanged},
        {"voices not remembered", forgetful, {SampleChange::upsert("P1", learnedNow(), std::nullopt)}, mfcc,
         unchanged},
        {"no model", database({person("P1")}), {SampleChange::upsert("P1", learnedNow(), std::nullopt)},
         std::nullopt, unchanged},
        {"another model with samples", database({person("P1", {other}, EmbeddingModelID{"mfcc", "2"})}),
         {SampleChange::upsert("P1", learnedNow(), std::nullopt)}, mfcc, unchanged},
        {"another model without samples", database({person("P1", {}, EmbeddingModelID{"mfcc", "2"})}),
         {SampleChange::upsert("P1", learnedNow(), std::nullopt)}, mfcc,
         [&](SpeakerProfileDatabase& db) {
             // A model that differs blocks the upsert only while there are samples made with it.
             // With none stored, the profile switches to the model of the new sample.
             db.profiles[0].samples = {learnedNow()};
             db.profiles[0].embeddingModel = mfcc;
         }},
    });
}

// Removal asks for less than an upsert: it goes through with voices not remembered and with no
// model given, so old samples can still be cleared out. A sample or person that is already gone
// makes it do nothing.
TEST(VoiceSamplePlanningApply, RemovalsKeepThePersonAndTheOtherSamples) {
    const auto& other = otherMeetings;
    // The last case depends on the changes running in the order given. Removing s1 first means the
    // upsert finds nothing to replace, so the new sample keeps its own id NEW and the date now;
    // without the removal it would have taken over s1's id and date.
    expectApplied({
        {"remove keeps the order of the rest",
         database({person("P1", {other, stale(), sample("o2", {"S1"}, "Y:1", "d", "M3")})}),
         {SampleChange::remove("P1", "s1")}, mfcc,
         [](SpeakerProfileDatabase& db) { db.profiles[0].samples.erase(db.profiles[0].samples.begin() + 1); }},
        {"removing the last sample clears the model", database({person("P1", {stale()}), person("P2")}),
         {SampleChange::remove("P1", "s1")}, mfcc,
         [](SpeakerProfileDatabase& db) {
             // The person stays in the database with no samples, and clearing the model leaves
             // them free to learn with another one later.
             db.profiles[0].samples.clear();
             db.profiles[0].embeddingModel.reset();
         }},
        {"remove with voices not remembered", [] {
             // Built by a lambda that is called on the spot, because rememberVoices has to be
             // changed after the database is made.
             auto db = database({person("P1", {stale()})});
             db.rememberVoices = false;
             return db;
         }(),
         {SampleChange::remove("P1", "s1")}, std::nullopt,
         [](SpeakerProfileDatabase& db) {
             db.profiles[0].samples.clear();
             db.profiles[0].embeddingModel.reset();
         }},
        {"remove of a sample that is gone", database({person("P1", {other})}), {SampleChange::remove("P1", "s1")},
         mfcc, unchanged},
        {"remove for a person who is gone", database({person("P2", {stale()})}), {SampleChange::remove("P1", "s1")},
         mfcc, unchanged},
        {"in order: remove, then learn again", database({person("P1", {stale()})}),
         {SampleChange::remove("P1", "s1"), SampleChange::upsert("P1", learnedNow(), std::nullopt)}, mfcc,
         [&](SpeakerProfileDatabase& db) { db.profiles[0].samples = {learnedNow()}; }},
    });
}

}  // namespace VoiceSamplePlanningTests
}  // namespace auren
