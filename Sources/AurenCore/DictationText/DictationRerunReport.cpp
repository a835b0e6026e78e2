/*
 * Compares a stored dictation with what the current pipeline makes of it, and names the steps
 * behind the difference. The report's constructor compares the heard and written texts, lays out
 * the pipeline as a chain of step results, and last calls changedSteps with the outcome of both
 * comparisons. Two texts count as changed only when their normalized words differ, so capitals and
 * edge punctuation do not matter. A step's own changed flag mostly tells what it did to its input
 * today, whereas changedBy tells which steps act differently from then.
 */
#include "AurenCore/DictationText/DictationRerunReport.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Language/FillerWords.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

using nlohmann::json;
namespace RerunReportText {

using Step = DictationRerunReport::Step;

// Capitals and the punctuation at word edges aside, the same words.
bool sameWords(std::string_view a, std::string_view b) { return WordDiff::normalized(a) == WordDiff::normalized(b); }

// Equal word lists would yield no changes anyway, so the second comparison is skipped.
std::vector<WordDiff::Change> changesUnlessSame(bool changed, std::string_view from, std::string_view to) {
    if (!changed) return {};
    return WordDiff::changes(from, to);
}

// Outcomes are joined in the order given, with repeats kept; an empty list means the model was
// given no outcome to report.
std::string aiNoteOf(const std::vector<TranscriptFixer::Outcome>& outcomes) {
    if (outcomes.empty()) return "nothing to fix";
    std::string note;
    for (const auto outcome : outcomes) {
        if (!note.empty()) note += ", ";
        note += rawValue(outcome);
    }
    return note;
}

bool contains(const std::vector<Step>& steps, Step step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

}  // namespace RerunReportText

std::string_view DictationRerunReport::title(Step step) {
    switch (step) {
        case Step::recognizer: return "Recognizer";
        case Step::fillers: return "Filler removal";
        case Step::corrections: return "Corrections";
        case Step::spokenCode: return "Spoken code";
        case Step::aiFix: return "Local model";
    }
    return {};
}

// The body reads through this-> because the parameters of the same names have been moved from.
// changed must be set before changes, which depends on it.
DictationRerunReport::Comparison::Comparison(std::string then, std::string now)
    : then(std::move(then)), now(std::move(now)) {
    changed = !RerunReportText::sameWords(this->then, this->now);
    changes = RerunReportText::changesUnlessSame(changed, this->then, this->now);
}

// changed is worked out from the two texts alone, whatever enabled says; summary() is where a
// disabled step is shown as off.
DictationRerunReport::StepResult::StepResult(Step step, bool enabled, std::string input, std::string output,
                                             std::optional<std::string> note)
    : step(step), enabled(enabled), input(std::move(input)), output(std::move(output)), note(std::move(note)) {
    changed = !RerunReportText::sameWords(this->input, this->output);
    changes = RerunReportText::changesUnlessSame(changed, this->input, this->output);
}

std::string DictationRerunReport::StepResult::summary() const {
    constexpr std::size_t describedChanges = 6;
    // A lambda, so that the description is built only in the branches that use it. With 8 changes
    // it lists six phrases and ends in "; 2 more".
    const auto described = [&] { return WordDiff::describe(changes, describedChanges); };
    std::string detail;
    switch (step) {
        case Step::recognizer:
            // This step alone sets the text of then against the text of now; the others set
            // today's input against today's output.
            detail = changed ? "heard differently from then: " + described() : "heard the same words as then";
            break;
        case Step::fillers:
            detail = !enabled ? "off" : changed ? described() : "nothing removed";
            break;
        case Step::corrections:
            detail = changed ? described() : "nothing replaced";
            break;
        case Step::spokenCode:
            detail = !enabled ? "off" : changed ? described() : "no change";
            break;
        case Step::aiFix:
            // The note appears only when the step is disabled, where it can carry the reason; the
            // outcomes noted for an enabled step are not part of this line.
            detail = !enabled ? note.value_or("off") : changed ? described() : "no change";
            break;
    }
    return std::string(title(step)) + ": " + detail;
}

DictationRerunReport::DictationRerunReport(const DictationRecord& record, const DictationTextPipeline::Output& output,
                                           const DictationTextPipeline& pipeline, std::optional<std::string> aiNote)
    : id(record.id),
      date(record.date),
      app(record.app),
      languageThen(record.language),
      languageNow(pipeline.language),
      heard(record.heard, output.heard),
      written(record.text, output.written) {
    // audioSeconds is left as it was for a record without audio.
    if (record.audio) audioSeconds = record.audio->seconds;
    // The report as a whole follows the written text: words heard differently that end up written
    // the same do not make it changed.
    changed = written.changed;
    fixes.fillersRemoved = output.fillersRemoved();
    fixes.corrections = output.corrections;
    fixes.aiChangedWords = output.aiChangedWords;
    fixes.codeSpans = output.codeSpans;

    const auto count = [](std::int64_t n) { return std::to_string(n); };
    // From the next step on, each input is the output of the step before, so the entries must stay
    // in pipeline order. This first one starts from the record's heard text instead.
    steps.emplace_back(Step::recognizer, true, record.heard, output.heard, std::nullopt);
    steps.emplace_back(Step::fillers, pipeline.removeFillers, output.heard, output.withoutFillers,
                       pipeline.removeFillers ? std::nullopt : std::optional<std::string>("off"));
    steps.emplace_back(Step::corrections, true, output.withoutFillers, output.corrected,
                       count(output.corrections) + " replaced");
    steps.emplace_back(Step::spokenCode, output.spokenCode, output.corrected, output.coded,
                       output.spokenCode ? count(output.codeSpans) + " written as code" : std::string("off"));
    // When the model fix did not run, the caller's aiNote gives the reason, with "off" as the
    // fallback.
    steps.emplace_back(Step::aiFix, output.aiFixed, output.coded, output.written,
                       output.aiFixed ? std::optional<std::string>(RerunReportText::aiNoteOf(output.aiOutcomes))
                                      : std::optional<std::string>(aiNote.value_or("off")));
    changedBy = DictationRerunReport::changedSteps(record, output, pipeline, heard.changed, written.changed);
}

// Works from what the record holds of then: heard text, final text and the counts in fixes. The
// old heard text is replayed through today's filler removal and corrections, which separates a
// change in those steps from a change in recognition. Spoken code and the model fix are not
// replayed and are judged by their counts. A step can be listed although the final words are the
// same, for instance when only the heard words differ.
std::vector<DictationRerunReport::Step> DictationRerunReport::changedSteps(const DictationRecord& record,
                                                  const DictationTextPipeline::Output& output,
                                                  const DictationTextPipeline& pipeline, bool heardChanged,
                                                  bool writtenChanged) {
    const DictationRecord::Fixes& then = record.fixes;
    std::vector<Step> steps;
    if (heardChanged) steps.push_back(Step::recognizer);

    // The heard text of then, through today's filler removal.
    const std::string heardThen = Unicode::trimmedWhitespace(record.heard);
    // The replay starts from trimmed text, and trims again after removal, since dropping a filler
    // at either end can leave a space.
    const std::string replayed = pipeline.removeFillers
                                     ? Unicode::trimmedWhitespace(FillerWords::remove(heardThen, pipeline.language))
                                     : heardThen;
    const bool replayRemoved = pipeline.removeFillers && !RerunReportText::sameWords(replayed, heardThen);
    const bool todayRemoved = output.fillersRemoved();
    // Either disagreement with then is enough. If fillers were removed then and removal is now
    // off, replayRemoved is false against a stored true, and the step is listed.
    if (replayRemoved != then.fillersRemoved || todayRemoved != then.fillersRemoved) steps.push_back(Step::fillers);

    // ... and through today's corrections.
    const auto corrected = pipeline.corrections.applyCounting(replayed);
    // std::cmp_not_equal compares the values correctly even if the two counts differ in
    // signedness.
    const bool countsDiffer = std::cmp_not_equal(corrected.count, then.corrections) ||
                              output.corrections != then.corrections;
    // The replayed text may be held against the final text of then only if no later step altered
    // that text and no earlier difference has been found; otherwise the mismatch could come from
    // elsewhere.
    const bool onlyCorrectionsCouldChangeIt = then.aiChangedWords == 0 && then.codeSpans == 0 && !heardChanged &&
                                              !RerunReportText::contains(steps, Step::fillers);
    // The text check catches an entry whose replacement was edited. If one correction was made
    // both then and now, the counts agree at 1, yet the replay yields a different word from the
    // one in record.text.
    if (countsDiffer || (onlyCorrectionsCouldChangeIt && !RerunReportText::sameWords(corrected.text, record.text))) {
        steps.push_back(Step::corrections);
    }

    // Differing counts are direct evidence. With equal counts the step is named only by
    // elimination: the written words changed, code was written, no earlier step is listed and the
    // model changed no words today.
    if (output.codeSpans != then.codeSpans) {
        steps.push_back(Step::spokenCode);
    } else if (writtenChanged && output.codeSpans >= 1 && steps.empty() && output.aiChangedWords == 0) {
        steps.push_back(Step::spokenCode);
    }

    // The same scheme for the model: 3 words changed then and 3 now may still be different words.
    // This comes last because steps.empty() must also take in a spokenCode entry added just above.
    if (output.aiChangedWords != then.aiChangedWords) {
        steps.push_back(Step::aiFix);
    } else if (writtenChanged && then.aiChangedWords >= 1 && steps.empty()) {
        steps.push_back(Step::aiFix);
    }
    return steps;
}

// MARK: - JSON

constexpr auto dictationRerunReportComparisonFields =
    AUREN_JSON_FIELDS(DictationRerunReport::Comparison, then, now, changed, changes);

AUREN_JSON_TREE_FUNCTIONS(DictationRerunReport::Comparison, dictationRerunReportComparisonFields)

constexpr auto dictationRerunReportStepResultFields =
    AUREN_JSON_FIELDS(DictationRerunReport::StepResult, step, enabled, input, output, changed, changes, note);

AUREN_JSON_TREE_FUNCTIONS(DictationRerunReport::StepResult, dictationRerunReportStepResultFields)

constexpr auto dictationRerunReportFields = std::tuple_cat(
    std::tuple{JSONFields::coded("id", &DictationRerunReport::id, &DictationRecord::writtenID, &DictationRecord::readID)},
    AUREN_JSON_FIELDS(DictationRerunReport, date, app, languageThen, languageNow, audioSeconds, heard, written, steps,
                      changedBy, changed, fixes));

// The report's id goes through DictationRecord's coding functions, as the batch items' ids do, so
// that the ids can be matched across them.
AUREN_JSON_TREE_FUNCTIONS(DictationRerunReport, dictationRerunReportFields)

}  // namespace auren
