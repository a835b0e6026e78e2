/*
 * Runs kept audio through today's dictation steps and reports how the result differs from what was
 * recorded. validate settles which options go together; run then wraps runCancellable, which loads
 * the records, builds the pipeline and settings once in today, and passes them to runOne or
 * runAll. Both check that the audio can be read before running it, and print JSON or the text from
 * the matching lines overload. A stop token is handed down this path, and a cancellation surfaces
 * as CancellationError, which run turns into an exit code.
 */
#include "AurenCLI/Commands/History/HistoryRerun.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "AurenCLI/Commands/History/History.hpp"
#include "AurenCLI/Commands/History/HistoryList.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/TextTable.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Entry/EvalInterrupt.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/DictationText/HistoryLookup.hpp"
#include "AurenCore/DictationText/HistorySince.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenDictation/Rerun/DictationPreferences.hpp"
#include "AurenMeeting/Workspace/People/PeopleNames.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

namespace {

using Step = DictationRerunReport::Step;

constexpr const char* rerunSinceFormat = "--since takes a number and m, h, d, or w: 90m, 12h, 7d, 2w.";
constexpr const char* rerunSeparator = " \u00B7 ";

void rerunStopWhenCancelled(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

// A regular file (links followed) that this process may read.
bool rerunReadableFile(const std::filesystem::path& url) {
    // The error_code overload makes a missing path or a failed lookup count as not a regular file
    // instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(url, error) && ::access(url.c_str(), R_OK) == 0;
}

// Spaces and tabs trimmed from both ends.
std::string rerunTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void rerunComparisonLines(std::vector<std::string>& lines, const char* title,
                          const DictationRerunReport::Comparison& comparison) {
    lines.emplace_back(title);
    lines.push_back("  then: " + HistoryList::oneLine(comparison.then));
    lines.push_back("  now:  " + HistoryList::oneLine(comparison.now));
    lines.push_back(comparison.changed ? "  changes: " + WordDiff::describe(comparison.changes, 20)
                                       : std::string("  same words"));
}

// The earliest date `since` seconds before `now`; the earliest date of all
// when the span reaches past it.
Date rerunCutoff(Date now, double since) {
    using Seconds = std::chrono::duration<double>;
    // The span is compared in floating-point seconds before any conversion, since a huge one would
    // not fit Date::duration. Written as !(since < before), the test also sends a value that is
    // not a number to the earliest date. With now at 12:00, 90m (5400 s) gives 10:30.
    const double before = Seconds(now.time_since_epoch()).count() - Seconds(Date::min().time_since_epoch()).count();
    if (!(since < before)) return Date::min();
    return now - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(since));
}

}  // namespace

HistoryRerun::Services HistoryRerun::Services::live(const SystemEnv& env) {
    Services made;
    made.machine.speech = [] { return SpeechService::live(); };
    made.model = OnDeviceModel::shared();
    made.environment = processEnvironment();
    // The environment is copied into the function, but env is held by reference, so the SystemEnv
    // must outlive these services.
    made.defaults = [environment = made.environment, env = std::cref(env)]() -> std::optional<UserDefaults> {
        return UserDefaults::standard(environment, env.get());
    };
    return made;
}

HistoryRerun::HistoryRerun(const SystemEnv& env, Services services) : env_(env), services_(std::move(services)) {}

std::string HistoryRerun::discussion() {
    return "Runs the audio History kept through the recognizer and the text steps live dictation uses now: the "
           "dictation language, the word list (~/.local/share/Auren/words.json, as vocabulary), the learned "
           "corrections (corrections.json, as vocabulary and as replacements), filler removal, spoken paths and "
           "commands written as code, and the local model's fix, as set in the app's settings. The recognizer's "
           "results are joined as live dictation joins them: a capital a pause left inside a sentence is lowered, "
           "unless the word is \"I\", an acronym, a name, or a capitalized word of the word list, the corrections, "
           "or People. Prints the text as heard and as written, then and now, what each step did, and which steps "
           "behaved differently from then. Nothing is typed, copied, or changed in the history. --all runs every "
           "dictation with audio (or those from --since ago) for a report on a change to the corrections or the "
           "fix.";
}

// The optional values stay unset unless the user gives them, so validate can tell a missing
// --language from an empty one.
void HistoryRerun::configure(CLI::App& app) {
    app.add_option_function<std::string>(
           "dictation", [this](const std::string& value) { dictation_ = value; },
           "A dictation's ID (or its first characters), or latest.")
        ->type_name("<dictation>");
    app.add_flag("--all", all_, "Run every dictation that kept its audio.");
    app.add_option_function<std::string>(
           "--since", [this](const std::string& value) { since_ = value; },
           "With --all, only dictations from this long ago: 90m, 12h, 7d, 2w.")
        ->type_name("<value>");
    app.add_flag("--json", json_, "Print JSON.");
    app.add_flag("--no-ai-fix", noAIFix_, "Leave out the local model's fix even when the app's settings have it on.");
    app.add_flag("--no-spoken-code", noSpokenCode_,
                 "Leave spoken paths and commands as said even when the app's settings write them as code.");
    app.add_option_function<std::string>(
           "--language", [this](const std::string& value) { language_ = value; },
           "Recognize in this language (for example en-US) instead of the one chosen in the app's "
           "settings.")
        ->type_name("<value>");
    setDiscussion(app, discussion());
}

void HistoryRerun::validate() {
    // Exactly one of a dictation and --all gets past these two checks, which is what lets
    // runCancellable choose by all_ alone.
    if (all_ && dictation_) throw ValidationError("Give a dictation or --all, not both.");
    if (!all_ && !dictation_) throw ValidationError("Give a dictation's ID, latest, or --all.");
    if (since_) {
        if (!all_) throw ValidationError("--since goes with --all.");
        if (!HistorySince::interval(*since_)) throw ValidationError(rerunSinceFormat);
    }
    // Spaces and tabs alone count as empty; such a value would otherwise replace the language of
    // the settings with a blank.
    if (language_ && rerunTrimmed(*language_).empty()) throw ValidationError("--language must not be empty.");
    if (dictation_) requireUTF8Text(*dictation_, "<dictation>");
    if (language_) requireUTF8Text(*language_, "--language");
}

void HistoryRerun::run() {
    try {
        // EvalInterrupt supplies the stop token and the exit code for a cancelled run. Only
        // CancellationError is caught here; other errors go on to the caller.
        EvalInterrupt::run<void>([this](std::stop_token token) { runCancellable(std::move(token)); });
    } catch (const CancellationError&) {
        throw ExitCode(EvalInterrupt::lastExitCode());
    }
}

void HistoryRerun::runCancellable(std::stop_token token) {
    const DictationHistoryStore store = History::store(env_);
    // A clear killed midway set the audio of dictations still listed aside.
    store.settleInterruptedRemovals();
    const std::vector<DictationRecord> records = store.load().records;
    // Built once, so that with --all every dictation runs under the same settings and pipeline.
    const Today made = today(token);
    if (all_) {
        runAll(records, store, made, token);
    } else {
        runOne(records, store, made, token);
    }
}

HistoryRerun::Today HistoryRerun::today(std::stop_token token) const {
    const DictationPreferences settings =
        DictationPreferences::saved(services_.defaults ? services_.defaults() : std::nullopt);
    CorrectionList corrections;
    // A corrections file that fails to load stops the run with a message naming it, rather than
    // letting the report show results made without the corrections. The word list below is treated
    // the same way.
    try {
        corrections = CorrectionsFile::load(AurenPaths::supportRoot() / "corrections.json", env_);
    } catch (const std::exception& error) {
        throw AurenError::invalidInput(std::string("Could not read corrections.json: ") + error.what());
    }
    WordList words;
    try {
        words = WordListStore(WordListStore::defaultURL(), env_).load();
    } catch (const std::exception& error) {
        throw AurenError::invalidInput(std::string("Could not read words.json: ") + error.what());
    }
    const SpeechService speech = services_.machine.speech ? services_.machine.speech() : SpeechService::live();
    const RecognizerLocales locales = speech.recognizerLocales(token);
    // A stop requested while the locales were being read ends the run here, before the people's
    // names are read and the pipeline is built.
    rerunStopWhenCancelled(token);

    std::string language;
    // --language wins over the app's setting, which wins over the locale preferred for the system.
    // The choice comes before the backend lookup, since the backend depends on it.
    if (language_) {
        language = *language_;
    } else if (settings.language) {
        language = *settings.language;
    } else {
        language = locales.preferredDictationForSystem(services_.environment);
    }
    const std::optional<SpeechBackend> backend = locales.knownBackend(language);
    PeopleNames people(SpeakerProfileStore(AurenPaths::speakerProfiles(), env_));
    std::vector<std::string> names = people.refreshed();

    // The flags can only switch a step off; neither turns on a step that the settings have off.
    const bool aiFix = settings.aiFix && !noAIFix_;
    const bool spokenCode = settings.spokenCode && !noSpokenCode_;
    DictationRerun::PipelineRequest request;
    request.language = language;
    request.removeFillers = settings.removeFillers;
    // Copied, not moved, because the number of entries is still read for the settings below.
    request.corrections = corrections;
    request.wordList = words.terms();
    request.heardAs = words.heardAsPairs();
    request.names = std::move(names);
    request.aiFix = aiFix;
    request.spokenCode = spokenCode;
    request.backticks = settings.spokenCodeBackticks;
    if (services_.model) request.model = services_.model;
    request.environment = services_.environment;
    Today made{DictationRerun::pipeline(std::move(request), env_), {backend, services_.machine}, {}};
    // The language and the spoken-code state are read back from the finished pipeline, so the
    // report shows what it holds and not just what was asked for: spoken code counts as on only if
    // the pipeline has a coder.
    made.settings.language = made.pipeline.pipeline.language;
    made.settings.removeFillers = settings.removeFillers;
    made.settings.aiFix = aiFix;
    made.settings.aiFixUnavailable = made.pipeline.aiNote;
    made.settings.corrections = static_cast<std::int64_t>(corrections.entries().size());
    made.settings.spokenCode = made.pipeline.pipeline.coder.has_value();
    return made;
}

void HistoryRerun::runOne(const std::vector<DictationRecord>& records, const DictationHistoryStore& store,
                          const Today& today, std::stop_token token) const {
    const DictationRecord record = HistoryLookup::find(dictation_.value_or("latest"), records);
    if (!record.audio) throw AurenError::unavailable("No audio was kept for this dictation.");
    const std::filesystem::path audio = store.audioURL(record.id);
    // The record can still say that audio was kept when the file itself has gone, so both are
    // checked, each with its own message.
    if (!rerunReadableFile(audio)) {
        throw AurenError::unavailable("The audio of this dictation is no longer on this computer.");
    }
    const DictationRerunReport report = DictationRerun::run(record, audio, today.pipeline, today.recognition, token);
    if (json_) {
        Console::json(report);
        return;
    }
    for (const auto& line : lines(report)) Console::out(line);
}

void HistoryRerun::runAll(const std::vector<DictationRecord>& records, const DictationHistoryStore& store,
                          const Today& today, std::stop_token token) const {
    std::optional<Date> cutoff;
    // validate has already refused a span that does not parse; if one got here, there would be no
    // cutoff and every record would be selected.
    if (since_) {
        if (const auto interval = HistorySince::interval(*since_)) {
            cutoff = rerunCutoff(env_.get().wallNow(), *interval);
        }
    }
    std::vector<const DictationRecord*> selected;
    // Walks the file order backwards, so the newest come first as in the list command. A record
    // dated exactly at the cutoff is kept. The pointers lead into records, which must stay
    // unchanged until the loop below is done.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (!cutoff || record->date >= *cutoff) selected.push_back(&*record);
    }
    // The report is printed only after the last item, so a cancellation discards the results
    // already finished.
    std::vector<DictationRerunBatch::Item> items;
    for (const DictationRecord* record : selected) {
        rerunStopWhenCancelled(token);
        const std::filesystem::path audio = store.audioURL(record->id);
        if (!record->audio || !rerunReadableFile(audio)) {
            // A skipped item carries a reason and no error; lines relies on the reason to tell it
            // from a failed one.
            items.emplace_back(*record,
                               record->audio ? "audio no longer on this computer" : "no audio kept", std::nullopt);
            continue;
        }
        // An ordinary error in one dictation becomes a failed item and the batch goes on, while a
        // cancellation ends the whole batch.
        try {
            items.emplace_back(DictationRerun::run(*record, audio, today.pipeline, today.recognition, token));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            // Stopping can make a step fail with some other error. Checking the token again turns
            // that into a cancellation, not a failed dictation.
            rerunStopWhenCancelled(token);
            items.emplace_back(*record, std::nullopt, std::string(error.what()));
        }
        // Skipped items print no line but still count: of 3 selected, with the first skipped, the
        // first line says 2 of 3. The progress goes to the error stream, apart from the report.
        if (!json_) {
            Console::err("Ran " + std::to_string(items.size()) + " of " + std::to_string(selected.size()) + "\u2026");
        }
    }
    const DictationRerunBatch batch(today.settings, std::move(items));
    if (json_) {
        Console::json(batch);
        return;
    }
    for (const auto& line : lines(batch)) Console::out(line);
}

std::vector<std::string> HistoryRerun::lines(const DictationRerunReport& report) {
    std::string heading = "Dictation " + report.id.uuidString() + rerunSeparator + HistoryList::dateText(report.date);
    if (report.app) heading += rerunSeparator + HistoryList::oneLine(*report.app);
    heading += rerunSeparator + report.languageNow;
    // The earlier language is added only when it differs, giving for example en-US (then de-DE).
    if (report.languageThen != report.languageNow) heading += " (then " + report.languageThen + ")";
    if (report.audioSeconds) {
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, " \u00B7 %.1f s of audio", *report.audioSeconds);
        heading += seconds;
    }
    std::vector<std::string> lines{heading, ""};
    rerunComparisonLines(lines, "As heard", report.heard);
    rerunComparisonLines(lines, "As written", report.written);
    lines.emplace_back("Steps now");
    for (const auto& step : report.steps) lines.push_back("  " + step.summary());
    if (report.changedBy.empty()) {
        lines.emplace_back("No step behaved differently from then.");
    } else {
        std::string titles;
        for (const Step step : report.changedBy) {
            titles += (titles.empty() ? "" : ", ") + std::string(DictationRerunReport::title(step));
        }
        lines.push_back("Different from then: " + titles);
    }
    return lines;
}

std::vector<std::string> HistoryRerun::lines(const DictationRerunBatch& batch) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& item : batch.dictations) {
        std::string result;
        // The outcomes are told apart by which field is set: changed first, then skipped; with
        // neither, the dictation counts as failed.
        if (item.changed) {
            result = *item.changed ? "changed" : "same";
        } else if (item.skipped) {
            result = *item.skipped;
        } else {
            result = "failed";
        }
        std::string steps;
        for (const Step step : item.changedBy) steps += (steps.empty() ? "" : ",") + std::string(rawValue(step));
        // The last column falls back from the new text to the error message, and without either to
        // the text written then, so a skipped dictation can still be recognized.
        const std::string& now = item.writtenNow ? *item.writtenNow : item.error ? *item.error : item.writtenThen;
        rows.push_back({HistoryList::dateText(item.date), item.app ? HistoryList::oneLine(*item.app) : "\u2014",
                        result, steps, HistoryList::preview(now, 60)});
    }
    using Alignment = TextTable::Alignment;
    std::vector<std::string> lines =
        TextTable::render(std::vector<std::string>{"DATE", "APP", "RESULT", "STEPS", "TEXT NOW"}, rows,
                          {Alignment::left, Alignment::left, Alignment::left, Alignment::left, Alignment::left});
    const auto& summary = batch.summary;
    lines.push_back(std::to_string(summary.rerun) + " run again, " + std::to_string(summary.changed) +
                    " written differently, " + std::to_string(summary.skipped) + " without audio, " +
                    std::to_string(summary.failed) + " failed.");
    return lines;
}

}  // namespace auren
