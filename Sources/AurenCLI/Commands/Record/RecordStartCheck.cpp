/*
 * Turns a recording's options, plus answers gathered beforehand, into a verdict without asking the
 * computer anything itself. languagesToAsk and asksApplications say which questions matter for the
 * options, and judge calls the same two functions to choose which answers count, so asking and
 * judging follow one rule. Refusals are looked for first and end the judging; warnings are
 * gathered only after that.
 */
#include "AurenCLI/Commands/Record/RecordStartCheck.hpp"

#include <algorithm>

#include "AurenCore/Language/LanguageDisplayName.hpp"
#include "AurenCore/Text/ShownInput.hpp"

namespace auren::RecordStartCheck {

std::vector<std::string> languagesToAsk(const RecordingOptions& options) {
    if (options.recordOnly) return {};
    std::vector<std::string> languages{options.locale};
    for (const std::string& language : options.languages) {
        // Compares the exact text and keeps the first occurrence, so the live locale stays in
        // front: locale "en-US" with languages "de-DE" and "en-US" gives "en-US", "de-DE".
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) languages.push_back(language);
    }
    return languages;
}

bool asksApplications(const RecordingOptions& options) {
    return options.applicationBundleID.has_value() && options.source != AudioSource::microphone;
}

namespace {

std::optional<std::string> laterLanguageWarning(const std::string& language, const std::string& status) {
    // "unknown" is silent like "installed", because a status nobody could determine is no ground
    // for a warning. Other values except "downloading", "supported" among them, reach the setup
    // advice below.
    if (status == "installed" || status == "unknown") return std::nullopt;
    const std::string name = languageDisplayName(language);
    if (status == "downloading") {
        return name + " is transcribed after the meeting only if its speech model, still downloading, is installed "
                      "by then.";
    }
    return name + " will not be transcribed after the meeting unless its speech model is installed by then: run "
                  "murmel setup --locale " +
           shownInput(language) + ".";
}

}  // namespace

Verdict judge(const RecordingOptions& options, const Conditions& conditions) {
    Verdict verdict;
    const std::vector<std::string> languages = languagesToAsk(options);
    for (const std::string& language : languages) {
        const auto answer = conditions.models.find(language);
        if (answer == conditions.models.end()) continue;
        // The engine's own sentence wins over the status. An answer with neither passes, since an
        // empty optional never equals "unsupported".
        if (answer->second.refusal) {
            verdict.refusal = answer->second.refusal;
            return verdict;
        }
        if (answer->second.status == "unsupported") {
            verdict.refusal = std::string(options.backend == SpeechBackend::dictation ? "Dictation" : "Speech") +
                              " transcription does not support " + shownInput(language) + ".";
            return verdict;
        }
    }
    // An absent list skips the check, but a list that is present and empty refuses whatever
    // application was named. asksApplications has to be tested first: it guarantees the identifier
    // dereferenced below.
    if (asksApplications(options) && conditions.applications) {
        const auto& running = *conditions.applications;
        if (std::find(running.begin(), running.end(), *options.applicationBundleID) == running.end()) {
            verdict.refusal = "No running application matches " + shownInput(*options.applicationBundleID) + ".";
            return verdict;
        }
    }
    // A second pass, so that a refusal for a later language cannot leave warnings behind in the
    // verdict.
    for (const std::string& language : languages) {
        if (language == options.locale) continue;
        const auto answer = conditions.models.find(language);
        if (answer == conditions.models.end() || !answer->second.status) continue;
        if (auto warning = laterLanguageWarning(language, *answer->second.status)) {
            verdict.warnings.push_back(std::move(*warning));
        }
    }
    return verdict;
}

}  // namespace auren::RecordStartCheck
