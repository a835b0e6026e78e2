/*
 * Checks the report that compares a recorded dictation with what the text pipeline makes of it
 * today. A report is built from a record, today's output, the pipeline and an optional note about
 * the model; from these come the comparisons of heard and written text, a result for each of the
 * five steps, and the list of steps that behaved differently. The first tests look at these parts
 * one by one, a table then covers how changes are attributed to steps, and the last tests cover
 * JSON. A shared lookup finds a step's result by its identity.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/DictationText/DictationRerunReport.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "DictationText/RerunFixtures.hpp"

namespace auren {
namespace DictationRerunReportTests {

using namespace RerunFixtures;
using Report = DictationRerunReport;
using Step = Report::Step;
using FixOutcome = TranscriptFixer::Outcome;

// The reference points into the report, so it is valid only as long as that report lives; a
// temporary report may be used only within the same expression. A missing step throws, which fails
// the test at once and avoids reading a wrong entry.
const Report::StepResult& stepOf(const Report& report, Step step) {
    for (const auto& result : report.steps) {
        if (result.step == step) return result;
    }
    throw std::logic_error("no such step");
}

TEST(DictationRerunReport, StepsHaveTheirNamesTitlesAndOrder) {
    std::vector<std::string> names;
    std::vector<std::string> titles;
    // The order of the cases matters as well as their names, because both lists below are compared
    // in sequence.
    for (const auto& entry : allCases<Step>()) {
        names.emplace_back(entry.rawValue);
        titles.emplace_back(Report::title(entry.value));
        EXPECT_EQ(fromRawValue<Step>(entry.rawValue), entry.value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"recognizer", "fillers", "corrections", "spokenCode", "aiFix"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Recognizer", "Filler removal", "Corrections", "Spoken code",
                                                "Local model"}));
    // The raw name is the stored form. Neither the title "Recognizer" nor a name in other capitals
    // is accepted for it.
    EXPECT_EQ(fromRawValue<Step>("Recognizer"), std::nullopt);
    EXPECT_EQ(fromRawValue<Step>("aifix"), std::nullopt);
}

TEST(DictationRerunReport, ComparisonsIgnoreCapitalsAndPunctuation) {
    // The arguments are the text of then and the text of now. The result follows the word
    // comparison, so two strings that are not equal can still count as unchanged.
    const Report::Comparison same("hello, world", "Hello world.");
    EXPECT_FALSE(same.changed);
    EXPECT_TRUE(same.changes.empty());

    const Report::Comparison differs("hello world", "hello word");
    EXPECT_TRUE(differs.changed);
    EXPECT_EQ(differs.changes, (std::vector<WordDiff::Change>{{"world", "word"}}));
}

TEST(DictationRerunReport, TakesTheRecordsIdentityAndTodaysCounts) {
    auto output = sameOutput("hello there");
    // Later stages must be set along with the first one that changes. Were only withoutFillers
    // changed, the following stage would seem to bring the word back.
    output.withoutFillers = output.corrected = output.coded = output.written = "there";
    output.heard = "um hello there";
    output.corrections = 2;
    output.codeSpans = 1;
    output.aiChangedWords = 4;

    // Identity, app, date and the earlier language come from the record; the present language
    // comes from the pipeline and the counts come from the output.
    const auto withoutAudio = Report(record({}), output, pipeline(true, {}, "fr-FR"), std::nullopt);
    EXPECT_EQ(withoutAudio.id, kID);
    EXPECT_EQ(withoutAudio.app, "Notes");
    EXPECT_EQ(withoutAudio.date, dateFromUnixSeconds(1709647629));
    EXPECT_EQ(withoutAudio.languageThen, "en-US");
    EXPECT_EQ(withoutAudio.languageNow, "fr-FR");
    EXPECT_EQ(withoutAudio.audioSeconds, std::nullopt);
    // Without audio the key is left out altogether, not written as null.
    EXPECT_FALSE(AurenJSON::parse(AurenJSON::encode(withoutAudio, false)).contains("audioSeconds"));
    // The order is fillers removed, corrections, words changed by the model, code spans. The
    // values 2, 4 and 1 are all different, so a mix-up of two counts would show.
    EXPECT_EQ(withoutAudio.fixes, (DictationRecord::Fixes{true, 2, 4, 1}));
    // The report as a whole counts as changed when the written text does. A difference in the
    // heard text alone does not decide it.
    EXPECT_EQ(withoutAudio.changed, withoutAudio.written.changed);
    EXPECT_TRUE(withoutAudio.changed);

    const auto withAudio = Report(record({.audio = DictationRecord::Audio("a.m4a", 2.5)}), output,
                                  pipeline(true), std::nullopt);
    EXPECT_EQ(withAudio.audioSeconds, 2.5);
}

TEST(DictationRerunReport, HeardTheSameWordsWhenOnlyCapitalsAndPunctuationDiffer) {
    // The heard text differs in a capital, a comma and an exclamation mark, none of which belongs
    // to a word, so the recognizer is not named.
    const auto report = Report(record({.text = "Hello there.", .heard = "hello there"}), sameOutput("Hello, there!"),
                               pipeline(true), std::nullopt);
    EXPECT_FALSE(report.heard.changed);
    EXPECT_TRUE(report.heard.changes.empty());
    EXPECT_TRUE(report.changedBy.empty());
    EXPECT_EQ(stepOf(report, Step::recognizer).summary(), "Recognizer: heard the same words as then");

    const auto heardOther = Report(record({.heard = "hello there"}), sameOutput("hello where"), pipeline(true),
                                   std::nullopt);
    EXPECT_TRUE(heardOther.heard.changed);
    // Steps are listed in pipeline order, so the recognizer comes first whatever else is named.
    EXPECT_EQ(heardOther.changedBy.front(), Step::recognizer);
    EXPECT_EQ(stepOf(heardOther, Step::recognizer).summary(),
              "Recognizer: heard differently from then: \u201Cthere\u201D \u2192 \u201Cwhere\u201D");
}

TEST(DictationRerunReport, FillerRemovalOffTodayDiffersFromARecordThatRemovedSome) {
    // The texts heard then and now are equal, yet the step is named: the record says fillers were
    // removed and today's pipeline has the removal switched off. A step can thus be off and still
    // be among those that changed the outcome.
    const auto report = Report(record({.fixes = {.fillersRemoved = true}}), sameOutput("hello there"),
                               pipeline(false), std::nullopt);
    EXPECT_EQ(report.changedBy, (std::vector<Step>{Step::fillers}));
    const auto& fillers = stepOf(report, Step::fillers);
    EXPECT_FALSE(fillers.enabled);
    EXPECT_EQ(fillers.note, "off");
    EXPECT_EQ(fillers.summary(), "Filler removal: off");
}

TEST(DictationRerunReport, FillersReplayedOnTheHeardTextOfThen) {
    // Today's audio was heard without the filler, but the filler removal of
    // today would have removed one from what was heard then.
    const auto report = Report(record({.text = "So we go.", .heard = "  um, so we go\n"}), sameOutput("so we go"),
                               pipeline(true), std::nullopt);
    EXPECT_TRUE(report.heard.changed);
    EXPECT_EQ(report.changedBy, (std::vector<Step>{Step::recognizer, Step::fillers}));

    // The counterpart: the record did remove a filler and today's replay does so too, so nothing
    // is named. The summary still tells what the step did today, since it compares the heard text
    // with the text without fillers.
    auto removed = sameOutput("So we go.");
    removed.heard = "um, so we go";
    const auto same = Report(record({.text = "So we go.", .heard = "um, so we go", .fixes = {.fillersRemoved = true}}),
                             removed, pipeline(true), std::nullopt);
    EXPECT_TRUE(same.changedBy.empty());
    EXPECT_EQ(stepOf(same, Step::fillers).summary(), "Filler removal: removed \u201Cum,\u201D");
    EXPECT_EQ(stepOf(same, Step::fillers).note, std::nullopt);
}

TEST(DictationRerunReport, ModelFixNotes) {
    auto off = sameOutput("hello there");
    // The note explains why the model did not run, and it replaces the plain "off" that stands
    // there without one.
    const auto withNote = Report(record({}), off, pipeline(true), "unavailable: the local model is not installed");
    EXPECT_FALSE(stepOf(withNote, Step::aiFix).enabled);
    EXPECT_EQ(stepOf(withNote, Step::aiFix).note, "unavailable: the local model is not installed");
    EXPECT_EQ(stepOf(withNote, Step::aiFix).summary(), "Local model: unavailable: the local model is not installed");

    const auto withoutNote = Report(record({}), off, pipeline(true), std::nullopt);
    EXPECT_EQ(stepOf(withoutNote, Step::aiFix).note, "off");
    EXPECT_EQ(stepOf(withoutNote, Step::aiFix).summary(), "Local model: off");

    // Once the model ran, the note passed in is ignored. The step's note then comes from the
    // outcomes: "nothing to fix" for an empty list, otherwise their names in order, joined by
    // commas.
    auto on = sameOutput("hello there");
    on.aiFixed = true;
    const auto nothing = Report(record({}), on, pipeline(true), "ignored while on");
    EXPECT_EQ(stepOf(nothing, Step::aiFix).note, "nothing to fix");
    EXPECT_EQ(stepOf(nothing, Step::aiFix).summary(), "Local model: no change");

    on.aiOutcomes = {FixOutcome::fixed, FixOutcome::unchanged};
    EXPECT_EQ(stepOf(Report(record({}), on, pipeline(true), std::nullopt), Step::aiFix).note, "fixed, unchanged");
}

TEST(DictationRerunReport, StepsSayWhatTheyDidToday) {
    auto output = sameOutput("hello there");
    // From here each stage builds on the one before: the correction turns "there" into "their",
    // then the code step adds the backticks, and the written text equals the coded one.
    output.corrected = "hello their";
    output.coded = output.written = "hello `their`";
    output.corrections = 1;
    output.spokenCode = true;
    output.codeSpans = 1;
    const auto report =
        Report(record({.text = "hello `their`", .fixes = {.corrections = 1, .codeSpans = 1}}), output,
               pipeline(true, {{"there", "their"}}), std::nullopt);

    std::vector<Step> order;
    for (const auto& step : report.steps) order.push_back(step.step);
    EXPECT_EQ(order, (std::vector<Step>{Step::recognizer, Step::fillers, Step::corrections, Step::spokenCode,
                                        Step::aiFix}));
    EXPECT_EQ(stepOf(report, Step::fillers).summary(), "Filler removal: nothing removed");
    EXPECT_EQ(stepOf(report, Step::corrections).input, "hello there");
    EXPECT_EQ(stepOf(report, Step::corrections).output, "hello their");
    EXPECT_EQ(stepOf(report, Step::corrections).note, "1 replaced");
    EXPECT_EQ(stepOf(report, Step::corrections).summary(), "Corrections: \u201Cthere\u201D \u2192 \u201Ctheir\u201D");
    EXPECT_EQ(stepOf(report, Step::spokenCode).note, "1 written as code");
    // Backticks are punctuation at the word's edges: the same words.
    EXPECT_EQ(stepOf(report, Step::spokenCode).summary(), "Spoken code: no change");
    EXPECT_TRUE(report.changedBy.empty());
}

TEST(DictationRerunReport, CorrectionsStepIsOnAlsoWithAnEmptyList) {
    const auto report = Report(record({}), sameOutput("hello there"), pipeline(true), std::nullopt);
    ASSERT_EQ(report.steps.size(), 5u);
    const auto& corrections = stepOf(report, Step::corrections);
    EXPECT_TRUE(corrections.enabled);
    EXPECT_EQ(corrections.note, "0 replaced");
    EXPECT_EQ(corrections.summary(), "Corrections: nothing replaced");
    EXPECT_FALSE(stepOf(report, Step::spokenCode).enabled);
    EXPECT_EQ(stepOf(report, Step::spokenCode).note, "off");
    EXPECT_EQ(stepOf(report, Step::spokenCode).summary(), "Spoken code: off");
}

// Then and now, with the steps expected to have behaved differently.
struct ChangedByCase {
    const char* name;
    RecordMaking then;
    DictationTextPipeline::Output now;
    bool removeFillers = true;
    std::vector<Correction> corrections;
    std::vector<Step> expected;
};

DictationTextPipeline::Output counted(std::string heard, std::string written, std::int64_t corrections,
                                      std::int64_t codeSpans, std::int64_t aiChangedWords) {
    auto output = sameOutput(heard);
    output.written = std::move(written);
    output.corrections = corrections;
    output.codeSpans = codeSpans;
    output.aiChangedWords = aiChangedWords;
    return output;
}

TEST(DictationRerunReport, ChangedByNamesTheStepsThatBehavedDifferently) {
    const std::vector<ChangedByCase> cases = {
        {"written changed, code spans then and now, no model change",
         {.text = "open `main.py`", .heard = "open main dot py", .fixes = {.codeSpans = 2}},
         counted("open main dot py", "open `main.py` now", 0, 2, 0),
         true,
         {},
         {Step::spokenCode}},
        {"written changed, the model changed as many words then and now",
         {.text = "hello there", .heard = "hello there", .fixes = {.aiChangedWords = 3}},
         counted("hello there", "hello where", 0, 0, 3),
         true,
         {},
         {Step::aiFix}},
        {"written changed, counts equal, nothing counted then: corrections replayed",
         {.text = "hello world", .heard = "hello word"},
         counted("hello word", "hello word", 0, 0, 0),
         true,
         {},
         {Step::corrections}},
        {"a correction today that was not there then",
         {.text = "hello there", .heard = "hello there"},
         counted("hello there", "hello their", 1, 0, 0),
         true,
         {{"there", "their"}},
         {Step::corrections}},
        {"every step differs, each named once and in order",
         {.text = "um hello there", .heard = "um hello there", .fixes = {.corrections = 1, .aiChangedWords = 1,
                                                                        .codeSpans = 1}},
         counted("hello where", "hello where", 0, 0, 0),
         true,
         {},
         {Step::recognizer, Step::fillers, Step::corrections, Step::spokenCode, Step::aiFix}},
        {"written changed with code spans, but the model changed words today",
         {.text = "open `a.py`", .heard = "open a dot py", .fixes = {.aiChangedWords = 1, .codeSpans = 1}},
         counted("open a dot py", "open `b.py`", 0, 1, 1),
         true,
         {},
         {Step::aiFix}},
        {"nothing differs",
         {.text = "hello there", .heard = "hello there"},
         counted("hello there", "hello there", 0, 0, 0),
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = Report(record(c.then), c.now, pipeline(c.removeFillers, c.corrections), std::nullopt);
        EXPECT_EQ(report.changedBy, c.expected);
    }
}

Report sampleReport() {
    auto output = sameOutput("hello there");
    output.written = "Hello there.";
    output.aiFixed = true;
    output.aiOutcomes = {FixOutcome::unchanged};
    return Report(record({.audio = DictationRecord::Audio("a.m4a", 2.5)}), output, pipeline(false), std::nullopt);
}

TEST(DictationRerunReport, JSONHasTheFieldNamesAndLeavesOutWhatIsAbsent) {
    const std::string expected = R"({
  "app": "Notes",
  "audioSeconds": 2.5,
  "changed": false,
  "changedBy": [],
  "date": "2024-03-05T14:07:09Z",
  "fixes": {
    "aiChangedWords": 0,
    "codeSpans": 0,
    "corrections": 0,
    "fillersRemoved": false
  },
  "heard": {
    "changed": false,
    "changes": [],
    "now": "hello there",
    "then": "hello there"
  },
  "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
  "languageNow": "en-US",
  "languageThen": "en-US",
  "steps": [
    {
      "changed": false,
      "changes": [],
      "enabled": true,
      "input": "hello there",
      "output": "hello there",
      "step": "recognizer"
    },
    {
      "changed": false,
      "changes": [],
      "enabled": false,
      "input": "hello there",
      "note": "off",
      "output": "hello there",
      "step": "fillers"
    },
    {
      "changed": false,
      "changes": [],
      "enabled": true,
      "input": "hello there",
      "note": "0 replaced",
      "output": "hello there",
      "step": "corrections"
    },
    {
      "changed": false,
      "changes": [],
      "enabled": false,
      "input": "hello there",
      "note": "off",
      "output": "hello there",
      "step": "spokenCode"
    },
    {
      "changed": false,
      "changes": [],
      "enabled": true,
      "input": "hello there",
      "note": "unchanged",
      "output": "Hello there.",
      "step": "aiFix"
    }
  ],
  "written": {
    "changed": false,
    "changes": [],
    "now": "Hello there.",
    "then": "Hello there."
  }
})";
    EXPECT_EQ(AurenJSON::encode(sampleReport(), true), expected);
}

TEST(DictationRerunReport, JSONReadsBackToAnEqualReport) {
    auto report = sampleReport();
    report.app.reset();
    report.audioSeconds.reset();
    report.heard = Report::Comparison("hello there", "hello where");
    report.changedBy = {Step::recognizer, Step::aiFix};
    for (const auto& value : {sampleReport(), report}) {
        EXPECT_EQ(AurenJSON::decode<Report>(AurenJSON::encode(value, false)), value);
    }
}

TEST(DictationRerunReport, JSONReadingRefusesDamage) {
    const std::string good = AurenJSON::encode(sampleReport(), false);
    const auto damaged = [&](const std::function<void(nlohmann::json&)>& damage) {
        auto document = AurenJSON::parse(good);
        damage(document);
        return document.dump();
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a step named by its title", damaged([](auto& j) { j["steps"][0]["step"] = "Recognizer"; })},
        {"an unknown step in changedBy",
         damaged([](auto& j) { j["changedBy"] = nlohmann::json::array({"punctuation"}); })},
        {"no steps", damaged([](auto& j) { j.erase("steps"); })},
        {"no changedBy", damaged([](auto& j) { j.erase("changedBy"); })},
        {"changes of a comparison missing", damaged([](auto& j) { j["heard"].erase("changes"); })},
        {"enabled as text", damaged([](auto& j) { j["steps"][1]["enabled"] = "false"; })},
        {"an id that is no UUID", damaged([](auto& j) { j["id"] = "latest"; })},
        {"null languageNow", damaged([](auto& j) { j["languageNow"] = nullptr; })},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(AurenJSON::decode<Report>(text), JSONDecodingError);
    }
    // The optional keys may be missing.
    EXPECT_NO_THROW(AurenJSON::decode<Report>(damaged([](auto& j) {
        j.erase("app");
        j.erase("audioSeconds");
        j["steps"][1].erase("note");
    })));
}

}  // namespace DictationRerunReportTests
}  // namespace auren
