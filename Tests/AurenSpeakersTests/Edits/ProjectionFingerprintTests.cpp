/*
 * Pins the exact text that a projection state yields for an edit action, so that a change in field
 * order, length prefix or hashing fails a comparison. The helpers build one small state of two
 * speakers and three turns; the tests ask it for fingerprints, or look at the long form and the
 * shortening step on their own. Short texts are compared byte for byte, long ones through their
 * SHA-256 digest, and the digest itself is checked against known values. Tests that need a
 * different state change their own copy of the worked one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Edits/FingerprintSHA256.hpp"
#include "AurenSpeakers/Edits/ProjectionFingerprint.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {
namespace ProjectionFingerprintTests {

ProjectionSpeakerState speaker(std::string id, std::int64_t ordinal, std::vector<std::string> clusters) {
    ProjectionSpeakerState s;
    s.id = std::move(id);
    s.ordinal = ordinal;
    s.clusterIDs = std::move(clusters);
    return s;
}

// Start and end keep their defaults, because the expected texts name a turn's words and not its
// times.
ProjectionTurnState turn(std::string id, std::optional<std::string> speakerID, std::vector<WordSpan> spans,
                         bool excluded = false) {
    ProjectionTurnState t;
    t.id = std::move(id);
    t.track = "mic";
    t.speakerID = std::move(speakerID);
    t.spans = std::move(spans);
    t.excluded = excluded;
    return t;
}

void addTurn(ProjectionState& state, ProjectionTurnState t) {
    // The index must be taken before the push, while size() is still the position the turn is
    // about to get, and before t is moved from, since its id is the key.
    state.turnIndex[t.id] = state.turns.size();
    state.turns.push_back(std::move(t));
}

// S1 (ordinal 1, c1) and S2 (ordinal 2, c2 c3, named Ann, linked to p1,
// p2 rejected); T1 (S1, seg1 0..<3), T2 (S2, seg1 3..<5 and seg2 0..<2),
// T3 (S1, seg2 2..<6, excluded).
ProjectionState workedState(bool reversedTurns = false) {
    ProjectionState state;
    state.speakers["S1"] = speaker("S1", 1, {"c1"});
    ProjectionSpeakerState s2 = speaker("S2", 2, {"c2", "c3"});
    s2.explicitName = "Ann";
    s2.profileID = "p1";
    s2.rejectedProfileIDs = {"p2"};
    state.speakers["S2"] = s2;
    std::vector<ProjectionTurnState> turns = {turn("T1", "S1", {WordSpan{"seg1", 0, 3}}),
                                              turn("T2", "S2", {WordSpan{"seg1", 3, 5}, WordSpan{"seg2", 0, 2}}),
                                              turn("T3", "S1", {WordSpan{"seg2", 2, 6}}, true)};
    // Reversing before the turns are added keeps turnIndex in step with turns; reversing
    // state.turns afterwards would leave T1 and T3 pointing at each other's places.
    if (reversedTurns) std::reverse(turns.begin(), turns.end());
    for (auto& t : turns) addTurn(state, t);
    state.maxOrdinal = 2;
    return state;
}

SpeakerEditAction act(auto value) { return SpeakerEditAction{value}; }

TEST(ProjectionFingerprintTests, WorkedTableByteForByte) {
    using A = SpeakerEditAction;
    const struct {
        SpeakerEditAction action;
        // Ids and names are written with their length in front, so a colon inside one cannot be
        // taken for a separator: user:x becomes 6:user:x. Lists carry their count before the
        // bracket, as in words=2[...], and word ranges are half open, so seg1@3..<5 is words 3 and
        // 4.
        const char* expected;
    } cases[] = {
        {act(A::Rename{"S2", "Bea"}), "fp1:rename:speaker=2:S2=present;ordinal=2;name=3:Ann"},
        {act(A::Rename{"S9", "Bea"}), "fp1:rename:speaker=2:S9=absent"},
        {act(A::LinkProfile{"S1", "p2"}),
         "fp1:linkProfile:profile=2:p2;speaker=2:S1=present;ordinal=1;link=none;rejected=0"},
        {act(A::RejectProfile{"S2", "p2"}),
         "fp1:rejectProfile:profile=2:p2;speaker=2:S2=present;ordinal=2;link=2:p1;rejected=1"},
        {act(A::ReassignTurns{{"T2"}, std::nullopt}),
         "fp1:reassignTurns:to=none;turns=1[2:T2=present;speaker=2:S2;words=2[4:seg1@3..<5,4:seg2@0..<2]]"},
        {act(A::SplitTurn{"T2", WordRef{"seg2", 1}}),
         "fp1:splitTurn:turn=2:T2=present;speaker=2:S2;words=2[4:seg1@3..<5,4:seg2@0..<2]"},
        {act(A::NewSpeaker{"user:x", "Zed", {"T1"}}),
         "fp1:newSpeaker:speaker=6:user:x=absent;turns=1[2:T1=present;speaker=2:S1;words=1[4:seg1@0..<3]]"},
        {act(A::ExcludeFromEnrollment{{"T3"}}),
         "fp1:excludeFromEnrollment:turns=1[2:T3=present;speaker=2:S1;words=1[4:seg2@2..<6];excluded=1]"},
        {act(A::Merge{"S1", "S2"}), "fp1:sha256:607c51425cb7351efe609d33b97cddf6b732293c68c906687c9730a8d0b081a3"},
    };
    const ProjectionState state = workedState();
    for (const auto& c : cases) EXPECT_EQ(state.fingerprint(c.action), std::optional<std::string>(c.expected)) << c.expected;
}

// The table above can show just the digest of this merge. Here the text behind it is spelled out,
// so a failure tells which field moved: both speakers in full, then for each the clusters and
// turns it owns.
TEST(ProjectionFingerprintTests, MergeLongFormIsHashedAndWrittenInFull) {
    const std::string longForm =
        "fp1:merge:from=2:S1=present;ordinal=1;name=none;link=none;rejected=0[];clusters=1[2:c1];turns=2[2:T1:words="
        "1[4:seg1@0..<3];excluded=0,2:T3:words=1[4:seg2@2..<6];excluded=1];into=2:S2=present;ordinal=2;name=3:Ann;"
        "link=2:p1;rejected=1[2:p2];clusters=2[2:c2,2:c3];turns=1[2:T2:words=2[4:seg1@3..<5,4:seg2@0..<2];excluded=0]";
    EXPECT_EQ(ProjectionFingerprint::longForm(workedState(), act(SpeakerEditAction::Merge{"S1", "S2"})), longForm);
    // 320 code points lie above the 256 that compact() leaves alone, which is why the same merge
    // appears as a digest in the worked table.
    EXPECT_EQ(ProjectionFingerprint::scalarCount(longForm), 320u);
}

// The limit includes the prefix: 4 characters of "fp1:" and 252 letters make 256 and are kept,
// while one more letter makes 257 and is hashed. The digest covers the whole long text, its own
// "fp1:" included.
TEST(ProjectionFingerprintTests, LengthLimitCountsCodePoints) {
    const std::string kept = "fp1:" + std::string(252, 'a');
    const std::string hashed = kept + "a";
    EXPECT_EQ(ProjectionFingerprint::compact(kept), kept);
    const std::string compacted = ProjectionFingerprint::compact(hashed);
    EXPECT_EQ(compacted, "fp1:sha256:" + FingerprintSHA256::hexDigest(hashed));
    // The "fp1:sha256:" prefix is 11 characters and a SHA-256 digest is 64 hex digits, so a
    // shortened fingerprint is 75 characters long whatever the input.
    EXPECT_EQ(compacted.size(), 11u + 64u);
    // 256 code points of two bytes each stay as they are.
    std::string wide = "fp1:";
    // Adds 252 code points but 504 bytes. With the prefix that is 508 bytes, so a limit counted in
    // bytes would hash this text and fail the test.
    for (int i = 0; i < 252; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(ProjectionFingerprint::compact(wide), wide);
}

// Both names look the same on screen, yet the first has 3 code points in 4 bytes and the second 4
// code points in 5 bytes. They must give different fingerprints, so a name may not be normalised
// before it is counted or written.
TEST(ProjectionFingerprintTests, NamesCountCodePointsAsStored) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Zo\xC3\xAB", "fp1:rename:speaker=2:S1=present;ordinal=1;name=3:Zo\xC3\xAB"},    // precomposed
        {"Zoe\xCC\x88", "fp1:rename:speaker=2:S1=present;ordinal=1;name=4:Zoe\xCC\x88"},  // combining
    };
    for (const auto& c : cases) {
        ProjectionState state = workedState();
        state.speakers["S1"].explicitName = c.name;
        EXPECT_EQ(state.fingerprint(act(SpeakerEditAction::Rename{"S1", std::nullopt})),
                  std::optional<std::string>(c.expected));
    }
}

TEST(ProjectionFingerprintTests, WhatTheActionCarriesAndWhatItReads) {
    using A = SpeakerEditAction;
    const ProjectionState state = workedState();
    // Holds the same turns as T3, T2, T1, so the two states differ in turn order alone.
    const ProjectionState reordered = workedState(true);
    // No fingerprint for an undo.
    EXPECT_EQ(state.fingerprint(act(A::Revert{"e1"})), std::nullopt);
    // The new name is not part of a rename; the current one is.
    EXPECT_EQ(state.fingerprint(act(A::Rename{"S2", "X"})), state.fingerprint(act(A::Rename{"S2", std::nullopt})));
    // A copy is changed so that state stays the reference for the comparisons below.
    ProjectionState renamed = state;
    renamed.speakers["S2"].explicitName = "Anne";
    EXPECT_NE(renamed.fingerprint(act(A::Rename{"S2", "X"})), state.fingerprint(act(A::Rename{"S2", "X"})));
    // Turn order leaves a merge alone; the action's own order counts in a reassign.
    EXPECT_EQ(reordered.fingerprint(act(A::Merge{"S1", "S2"})), state.fingerprint(act(A::Merge{"S1", "S2"})));
    // Both actions name the same two turns and the same target, so the order of the ids is all
    // that can tell them apart.
    EXPECT_NE(state.fingerprint(act(A::ReassignTurns{{"T1", "T2"}, "S2"})),
              state.fingerprint(act(A::ReassignTurns{{"T2", "T1"}, "S2"})));
    // A speaker without clusters or turns is written with empty lists.
    ProjectionState bare = state;
    // S9 is never added, so one merge covers both a known speaker with empty lists and an unknown
    // one, which is written as absent with no further fields.
    bare.speakers["S3"] = speaker("S3", 3, {});
    EXPECT_EQ(ProjectionFingerprint::longForm(bare, act(A::Merge{"S3", "S9"})),
              "fp1:merge:from=2:S3=present;ordinal=3;name=none;link=none;rejected=0[];clusters=0[];turns=0[];into=2:S9="
              "absent");
    // A turn without a speaker, and the projection's own fingerprint.
    ProjectionState unowned = state;
    // turns[0] is T1, since workedState() was called without reversing.
    unowned.turns[0].speakerID.reset();
    EXPECT_EQ(unowned.fingerprint(act(A::SplitTurn{"T1", WordRef{"seg1", 1}})),
              "fp1:splitTurn:turn=2:T1=present;speaker=none;words=1[4:seg1@0..<3]");
    // Just the state is filled in, which shows that the projection's fingerprint needs nothing
    // else for a rename.
    SpeakerProjection projection;
    projection.state = state;
    EXPECT_EQ(projection.fingerprint(act(A::Rename{"S2", "X"})), state.fingerprint(act(A::Rename{"S2", "X"})));
}

TEST(ProjectionFingerprintTests, DigestOfKnownTexts) {
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FingerprintSHA256::hexDigest(c.text), c.hex);
        // The raw digest is turned into hex here by hand, high half of each byte first, so that
        // digest() and hexDigest() are each held to the known value and not merely to one another.
        const auto bytes = FingerprintSHA256::digest(c.text);
        std::string hex;
        for (auto b : bytes) {
            hex += "0123456789abcdef"[b >> 4];
            hex += "0123456789abcdef"[b & 15];
        }
        EXPECT_EQ(hex, c.hex);
    }
}

}  // namespace ProjectionFingerprintTests
}  // namespace auren
