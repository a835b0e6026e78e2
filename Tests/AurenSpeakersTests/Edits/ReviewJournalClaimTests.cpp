/*
 * Checks how newly read edits are grouped into batches and handed out to a list of predicates.
 * Each test calls claim() with predicates, ids already known, the fresh edits and the accepted
 * sources, then compares the batch each predicate got and the totals. The first test covers order
 * and counting, the second which batches the predicates get to see at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenSpeakers/Edits/ReviewJournalClaim.hpp"

namespace auren {
namespace ReviewJournalClaimTests {

SpeakerEdit edit(std::string id, std::optional<std::string> batch, std::string source = "app",
                 std::string speaker = "S1") {
    SpeakerEdit e;
    e.id = std::move(id);
    e.baseRunID = "r1";
    e.source = std::move(source);
    e.action = SpeakerEditAction{SpeakerEditAction::Rename{std::move(speaker), "Ann"}};
    e.batchID = std::move(batch);
    return e;
}

// A missing batch and an empty one both come out as an empty list, so a caller that must tell them
// apart has to check has_value() as well.
std::vector<std::string> ids(const std::optional<std::vector<SpeakerEdit>>& batch) {
    std::vector<std::string> out;
    if (batch)
        for (const SpeakerEdit& e : *batch) out.push_back(e.id);
    return out;
}

using Ids = std::vector<std::string>;
const ReviewJournalClaim::Predicate anyBatch = [](const std::vector<SpeakerEdit>&) { return true; };
const ReviewJournalClaim::Predicate noBatch = [](const std::vector<SpeakerEdit>&) { return false; };

TEST(ReviewJournalClaimTests, BatchesClaimedNewestFirstOncePerPredicate) {
    // Batch B counts as newer than A because its first edit comes after A's first edit, although
    // a2 comes after b1. The first willing predicate therefore gets b1 and the next gets a1 and a2
    // together.
    const std::vector<SpeakerEdit> fresh = {edit("a1", "A"), edit("b1", "B"), edit("a2", "A"), edit("old", std::nullopt)};
    const std::set<std::string> app = {"app"};
    const struct {
        const char* name;
        std::vector<ReviewJournalClaim::Predicate> predicates;
        std::set<std::string> known;
        std::vector<Ids> expected;
        // Both count edits, not batches. In the second case three edits are new and b1 alone is
        // claimed, so unclaimed() must be 2.
        std::int64_t added, claimed;
    } cases[] = {
        // "old" is known; batch A holds a1 and a2 although b1 lies between.
        {"two predicates, two batches", {anyBatch, anyBatch}, {"old"}, {{"b1"}, {"a1", "a2"}}, 3, 3},
        {"a refusing predicate leaves them all", {noBatch, anyBatch}, {"old"}, {{}, {"b1"}}, 3, 1},
        {"no predicates", {}, {"old"}, {}, 3, 0},
        {"all known", {anyBatch}, {"a1", "b1", "a2", "old"}, {{}}, 0, 0},
        {"more predicates than batches", {anyBatch, anyBatch, anyBatch}, {"old"}, {{"b1"}, {"a1", "a2"}, {}}, 3, 3},
    };
    for (const auto& c : cases) {
        const auto outcome = ReviewJournalClaim::claim(c.predicates, c.known, fresh, app);
        // There is one result per predicate, even for one that got nothing. The check has to stop
        // the test on a mismatch, as the loop below indexes both lists.
        ASSERT_EQ(outcome.batches.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(ids(outcome.batches[i]), c.expected[i]) << c.name;
            EXPECT_EQ(outcome.batches[i].has_value(), !c.expected[i].empty()) << c.name;
        }
        EXPECT_EQ(outcome.added, c.added) << c.name;
        EXPECT_EQ(outcome.claimed, c.claimed) << c.name;
        EXPECT_EQ(outcome.unclaimed(), c.added - c.claimed) << c.name;
    }
}

TEST(ReviewJournalClaimTests, OnlyBatchesWhollyFromTheGivenSourcesAreOffered) {
    // Batch M mixes a command-line edit into the app's; "solo" has no batch id.
    const std::vector<SpeakerEdit> fresh = {edit("m1", "M"), edit("m2", "M", "cli"), edit("solo", std::nullopt)};
    const struct {
        const char* name;
        std::set<std::string> sources;
    } cases[] = {
        {"mixed batch passed over", {"app"}},
        {"both sources", {"app", "cli"}},
        {"no sources", {}},
    };
    for (const auto& c : cases) {
        std::vector<Ids> offered;
        // Records each batch it is shown before judging it, which makes the order of the offers
        // visible. It accepts size 2 and so refuses the lone edit and takes M.
        const ReviewJournalClaim::Predicate onlyMixed = [&](const std::vector<SpeakerEdit>& batch) {
            offered.push_back(ids(batch));
            return batch.size() == 2;
        };
        // noBatch goes first to show that a batch refused by one predicate is still offered to the
        // next.
        const auto outcome = ReviewJournalClaim::claim({noBatch, onlyMixed}, {}, fresh, c.sources);
        std::vector<Ids> expectedOffers;
        // The edit without a batch id forms a batch of its own and, being last in fresh, is
        // offered before M.
        if (c.sources.contains("app")) expectedOffers.push_back({"solo"});
        if (c.sources.contains("cli")) expectedOffers.push_back({"m1", "m2"});
        EXPECT_EQ(offered, expectedOffers) << c.name;
        EXPECT_EQ(outcome.claimed, c.sources.contains("cli") ? 2 : 0) << c.name;
        // Edits from other sources still count as added; the sources limit what is offered, not
        // what is new.
        EXPECT_EQ(outcome.added, 3) << c.name;
    }
}

}  // namespace ReviewJournalClaimTests
}  // namespace auren
