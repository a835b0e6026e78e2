/*
 * Adds the --languages option, checks it against --locale and turns it into the live locale and
 * language list of a recording. configure stores the raw text while parsing, validate refuses bad
 * combinations, and resolved then reads the same text.
 */
#include "AurenCLI/Entry/MeetingLanguageOptions.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

void MeetingLanguageOptions::configure(CLI::App& app) {
    app.add_option_function<std::string>(
           "--languages", [this](const std::string& value) { languages = value; },
           "The meeting's languages, comma-separated, at most 3 (for example fr-CA,en-CA); instead of --locale. "
           "The first is transcribed live. After the recording, the audio is transcribed again in each, and the "
           "transcript keeps, passage by passage, the language that fits.")
        ->type_name("<languages>");
}

void MeetingLanguageOptions::validate(const RecognitionOptions& recognition) const {
    if (!languages) return;
    if (recognition.locale) throw ValidationError("Use --locale or --languages, not both.");
    if (auto problem = DictationLanguage::meetingLanguagesProblem(DictationLanguage::list(*languages))) {
        throw ValidationError(*problem);
    }
}

MeetingLanguageOptions::Resolved MeetingLanguageOptions::resolved(const RecognitionOptions& recognition,
                                                                  const SpeechService& speech,
                                                                  std::stop_token token) const {
    auto list = DictationLanguage::meetingLanguages(DictationLanguage::list(languages.value_or("")));
    // An absent option becomes an empty string above and so an empty list, which hands the choice
    // to the recognition options.
    if (list.empty()) return {recognition.resolvedLocale(speech, token), {}};
    std::string locale = list.front();
    // "fr-CA" gives locale fr-CA and no list; "fr-CA,en-CA" gives fr-CA and both languages.
    if (list.size() == 1) list.clear();
    return {std::move(locale), std::move(list)};
}

}  // namespace auren
