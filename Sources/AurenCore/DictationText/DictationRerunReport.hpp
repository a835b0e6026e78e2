#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Dictation/WordDiff.hpp"
#include "AurenCore/DictationText/DictationTextPipeline.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// A stored dictation recognised again from its kept audio and run through
// today's text pipeline, compared with what the history kept: the text as
// heard and as written, then and now; what each of the five pipeline steps
// did today; which steps behaved differently from then; today's fix counts.
// Making one is pure computation and cannot fail; the report holds copies of
// every text and is not recomputed when its fields change later.
struct DictationRerunReport {
    // The pipeline's steps, in pipeline order (also the order of `steps` and
    // of `changedBy`).
    enum class Step { recognizer, fillers, corrections, spokenCode, aiFix };

    // The display name of a step: "Recognizer", "Filler removal",
    // "Corrections", "Spoken code", "Local model".
    static std::string_view title(Step step);

    // Two texts, then and now. `changed` is true when they do not have the
    // same words (WordDiff::normalized differs), and `changes` is then their
    // word diff; empty otherwise.
    struct Comparison {
        std::string then;
        std::string now;
        bool changed = false;
        std::vector<WordDiff::Change> changes;

        Comparison() = default;
        Comparison(std::string then, std::string now);

        bool operator==(const Comparison&) const = default;
    };

    // What one step did today: the text it received and what it produced,
    // compared by the same words rule as a Comparison.
    struct StepResult {
        Step step = Step::recognizer;
        bool enabled = false;  // the step was part of today's run
        std::string input;
        std::string output;
        bool changed = false;
        std::vector<WordDiff::Change> changes;
        std::optional<std::string> note;

        StepResult() = default;
        StepResult(Step step, bool enabled, std::string input, std::string output, std::optional<std::string> note);

        // "<title>: <detail>", the detail saying what the step did (its
        // changes described, at most 6) or that it was off or did nothing.
        std::string summary() const;

        bool operator==(const StepResult&) const = default;
    };

    UUID id;
    Date date{};
    std::optional<std::string> app;
    std::string languageThen;
    std::string languageNow;
    std::optional<double> audioSeconds;  // the kept audio's length; none without audio
    Comparison heard;
    Comparison written;
    std::vector<StepResult> steps;  // always five, in step order
    std::vector<Step> changedBy;    // in step order, each at most once
    bool changed = false;           // `written.changed`
    DictationRecord::Fixes fixes;   // today's counts

    DictationRerunReport() = default;

    // The report of `output`, made by `pipeline` from the record's kept audio.
    // `aiNote` says why the model fix took no part, when it did not.
    DictationRerunReport(const DictationRecord& record, const DictationTextPipeline::Output& output,
                         const DictationTextPipeline& pipeline, std::optional<std::string> aiNote);

    // The steps that behaved differently from then (the `changedBy` of a
    // report, which a field of that name keeps from being a function). Then is what the record
    // says; the record's heard text is replayed through today's filler
    // removal and corrections to tell today's settings from today's audio.
    static std::vector<Step> changedSteps(const DictationRecord& record, const DictationTextPipeline::Output& output,
                                       const DictationTextPipeline& pipeline, bool heardChanged,
                                       bool writtenChanged);

    bool operator==(const DictationRerunReport&) const = default;
};

constexpr std::array<EnumCase<DictationRerunReport::Step>, 5> enumCases(DictationRerunReport::Step) {
    using Step = DictationRerunReport::Step;
    return {{{Step::recognizer, "recognizer"},
             {Step::fillers, "fillers"},
             {Step::corrections, "corrections"},
             {Step::spokenCode, "spokenCode"},
             {Step::aiFix, "aiFix"}}};
}

void to_json(nlohmann::json& j, const DictationRerunReport::Comparison& value);
void fromJSON(const JSONReader& reader, DictationRerunReport::Comparison& value);
void to_json(nlohmann::json& j, const DictationRerunReport::StepResult& value);
void fromJSON(const JSONReader& reader, DictationRerunReport::StepResult& value);
void to_json(nlohmann::json& j, const DictationRerunReport& value);
void fromJSON(const JSONReader& reader, DictationRerunReport& value);

}  // namespace auren
