/*
 * Checks how single reruns of dictations are gathered into a batch with a summary. An item is made
 * either from a finished report or from a bare record with a reason for skipping or an error, and
 * the batch derives its counts from the items it is given. The tests follow that path from the
 * items to the summary and on to JSON and back. The helpers below keep the report input fixed, so
 * that a test varies only the text written now and the model's word count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/DictationText/DictationRerunBatch.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "DictationText/RerunFixtures.hpp"

namespace auren {
namespace DictationRerunBatchTests {

using namespace RerunFixtures;
using Batch = DictationRerunBatch;
using Step = DictationRerunReport::Step;

// The summary lists all five steps even at zero, so expected maps start from this one and raise
// single entries.
const std::map<std::string, std::int64_t> kNoSteps = {
    {"aiFix", 0}, {"corrections", 0}, {"fillers", 0}, {"recognizer", 0}, {"spokenCode", 0}};

Batch::Settings settings() {
    return {.language = "en-US", .removeFillers = true, .aiFix = false, .corrections = 3};
}

// Compares the fixture's record, which had "Hello there." written, with an output whose heard text
// is unchanged. "Hello there." therefore gives an unchanged report, while "Hello where." with one
// word changed by the model gives a report that names aiFix alone.
DictationRerunReport report(const std::string& writtenNow, std::int64_t aiChangedWords = 0) {
    auto output = sameOutput("hello there");
    output.written = writtenNow;
    output.aiChangedWords = aiChangedWords;
    return DictationRerunReport(record({}), output, pipeline(true), std::nullopt);
}

TEST(DictationRerunBatch, ABatchWithoutItemsCountsZeroForEveryStep) {
    const Batch batch(settings(), {});
    EXPECT_EQ(batch.summary, (Batch::Summary{0, 0, 0, 0, 0, kNoSteps}));
    EXPECT_EQ(AurenJSON::encode(batch.summary, false),
              R"({"byStep":{"aiFix":0,"corrections":0,"fillers":0,"recognizer":0,"spokenCode":0},)"
              R"("changed":0,"dictations":0,"failed":0,"rerun":0,"skipped":0})");
}

TEST(DictationRerunBatch, CountsItemsByWhatHappenedToThem) {
    const auto unchanged = report("Hello there.");
    const auto changed = report("Hello where.", 1);
    // The counts below rest on these two properties of the fixtures, so the test stops here if
    // they do not hold.
    ASSERT_FALSE(unchanged.changed);
    ASSERT_EQ(changed.changedBy, (std::vector<Step>{Step::aiFix}));

    // The fourth item has both a skip reason and an error and is counted under both, so the groups
    // overlap: 3 rerun, 1 skipped and 2 failed come from only 5 items.
    const Batch batch(settings(), {Batch::Item(unchanged), Batch::Item(changed), Batch::Item(changed),
                                   Batch::Item(record({}), "No audio was kept.", "Could not read the audio."),
                                   Batch::Item(record({}), std::nullopt, "Could not read the audio.")});
    auto byStep = kNoSteps;
    byStep["aiFix"] = 2;
    EXPECT_EQ(batch.summary, (Batch::Summary{5, 3, 2, 1, 2, byStep}));
    EXPECT_EQ(batch.dictations.size(), 5u);
}

TEST(DictationRerunBatch, AnItemCountsAStepOnce) {
    Batch::Item item(report("Hello where.", 1));
    // The list is set by hand to hold a duplicate. The summary counts the items that a step
    // affected, not its mentions, so aiFix stays at 1.
    item.changedBy = {Step::aiFix, Step::aiFix, Step::recognizer};
    const Batch batch(settings(), {item});
    EXPECT_EQ(batch.summary.byStep.at("aiFix"), 1);
    EXPECT_EQ(batch.summary.byStep.at("recognizer"), 1);
}

TEST(DictationRerunBatch, ItemsOfReportsAndOfRecords) {
    const Batch::Item rerun(report("Hello where.", 1));
    EXPECT_EQ(rerun.id, kID);
    EXPECT_EQ(rerun.app, "Notes");
    EXPECT_EQ(rerun.changed, true);
    EXPECT_EQ(rerun.writtenThen, "Hello there.");
    EXPECT_EQ(rerun.writtenNow, "Hello where.");
    EXPECT_EQ(rerun.changes, (std::vector<WordDiff::Change>{{"there.", "where."}}));
    EXPECT_EQ(rerun.skipped, std::nullopt);
    EXPECT_EQ(rerun.error, std::nullopt);

    // An unchanged rerun writes "changed" as false. An item that was not rerun leaves the key out,
    // as the skipped one below does, so readers can tell the two apart.
    const Batch::Item unchanged(report("Hello there."));
    EXPECT_EQ(unchanged.changed, false);
    const auto json = AurenJSON::parse(AurenJSON::encode(unchanged, false));
    EXPECT_EQ(json.at("changed"), false);

    // Absent optional values vanish from the JSON instead of becoming null, while the two lists
    // remain as empty arrays.
    const Batch::Item skipped(record({.app = std::nullopt}), "No audio was kept.", std::nullopt);
    EXPECT_EQ(AurenJSON::encode(skipped, false),
              R"({"changedBy":[],"changes":[],"date":"2024-03-05T14:07:09Z",)"
              R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","skipped":"No audio was kept.",)"
              R"("writtenThen":"Hello there."})");
}

TEST(DictationRerunBatch, JSONReadsBackToAnEqualBatch) {
    // Fills the optional settings too, so that the round trip covers them; the empty batch below
    // covers their absence.
    Batch::Settings full = settings();
    full.aiFixUnavailable = "the local model is not installed";
    full.spokenCode = false;
    const Batch batch(full, {Batch::Item(report("Hello where.", 1)), Batch::Item(report("Hello there.")),
                             Batch::Item(record({}), "No audio was kept.", "Could not read the audio.")});
    const std::string text = AurenJSON::encode(batch, true);
    EXPECT_EQ(AurenJSON::decode<Batch>(text), batch);
    EXPECT_EQ(AurenJSON::decode<Batch>(AurenJSON::encode(Batch(Batch::Settings{}, {}), false)),
              Batch(Batch::Settings{}, {}));

    // Default settings write only the two switches and the correction count. The language, the
    // spoken-code switch and the reason for an unavailable model appear only when set.
    const auto settingsJSON = AurenJSON::parse(AurenJSON::encode(Batch::Settings{}, false));
    EXPECT_EQ(settingsJSON, AurenJSON::parse(R"({"aiFix":false,"corrections":0,"removeFillers":false})"));
}

TEST(DictationRerunBatch, JSONReadingRefusesDamage) {
    const std::string good =
        AurenJSON::encode(Batch(settings(), {Batch::Item(report("Hello where.", 1))}), false);
    // Parses the good text afresh on each call, so a case carries exactly one damage and none
    // leaks into the next.
    const auto damaged = [&](const std::function<void(nlohmann::json&)>& damage) {
        auto document = AurenJSON::parse(good);
        damage(document);
        return document.dump();
    };
    // Step names are case-sensitive, so "AIFix" is refused. A fractional count is an error and is
    // not rounded, and null does not stand in for a required text.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"an unknown step",
         damaged([](auto& j) { j["dictations"][0]["changedBy"] = nlohmann::json::array({"AIFix"}); })},
        {"no changes", damaged([](auto& j) { j["dictations"][0].erase("changes"); })},
        {"no writtenThen", damaged([](auto& j) { j["dictations"][0].erase("writtenThen"); })},
        {"no byStep", damaged([](auto& j) { j["summary"].erase("byStep"); })},
        {"a count of 1.5", damaged([](auto& j) { j["summary"]["rerun"] = 1.5; })},
        {"no removeFillers", damaged([](auto& j) { j["settings"].erase("removeFillers"); })},
        {"a null writtenThen",
         damaged([](auto& j) { j["dictations"][0]["writtenThen"] = nullptr; })},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(AurenJSON::decode<Batch>(text), JSONDecodingError);
    }
}

}  // namespace DictationRerunBatchTests
}  // namespace auren
