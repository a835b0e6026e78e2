/*
 * Declares the recognition options on a command and settles which locale is used. Parsing writes
 * into the object through the callbacks set by configure, and resolvedLocale reads the result
 * afterwards.
 */
#include "AurenCLI/Entry/RecognitionOptions.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Entry/EnumOption.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

// The callbacks hold this object's address, so it must neither move nor be destroyed before
// parsing ends. The default shown for --backend is the value backend has when this runs.
void RecognitionOptions::configure(CLI::App& app) {
    app.add_option_function<std::string>(
           "--locale", [this](const std::string& value) { locale = value; },
           "Recognition locale (for example en-CA, en-US or fr-CA). Default: the supported locale closest to "
           "your preferred languages and region, or en-CA when none of them is supported. Scripts that need "
           "the same locale on every computer should pass it. en-US is recognised by pocketsphinx with Debian's "
           "model; en-CA and en-GB by Whisper (whisper.cpp) once a Whisper model is present, and by pocketsphinx "
           "until then; the other Whisper languages by Whisper, on its base model (ggml-base.bin, about 148 MB, "
           "which murmel setup --locale installs) or on the model murmel setup --whisper installs (the deep "
           "transcription model, or the file AUREN_WHISPER_MODEL_FILE names).")
        ->type_name("<locale>");
    addEnumOption(app, "--backend", backend, "Native recognizer: speech or dictation.")->type_name("<backend>");
}

std::string RecognitionOptions::resolvedLocale(const SpeechService& speech, std::stop_token token) const {
    // A given locale is returned without asking the speech service, so the back end affects only
    // the default.
    if (locale) return *locale;
    return speech.defaultLocale(backend, token);
}

}  // namespace auren
