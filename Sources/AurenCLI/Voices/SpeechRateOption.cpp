/*
 * Turns the typed values of two command-line options into optionals that the caller owns. A
 * refused rate passes through two exception types: parseSpeechRate changes AurenError into the
 * tool's ValidationError, and the callback in addRate changes that into CLI11's own. Both
 * callbacks hold a reference to the caller's optional and run while the app parses, so that
 * optional must outlive the parse.
 */
#include "AurenCLI/Voices/SpeechRateOption.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/Speech/SpeechRate.hpp"

namespace auren::SpeechRateOption {

float parseSpeechRate(std::string_view text) {
    try {
        return SpeechRate::parse(text);
    } catch (const AurenError& error) {
        throw ValidationError(error.what());
    }
}

const std::string& speechRateHelp() {
    static const std::string help = "Native speech rate, from " +
                                    SpeechRate::floatText(SpeechRate::range().lowerBound) + " to " +
                                    SpeechRate::floatText(SpeechRate::range().upperBound) + " (default: system rate).";
    return help;
}

CLI::Option* addRate(CLI::App& app, std::optional<float>& rate) {
    // Drops a value left from before, so an option that is not typed reads as absent.
    rate.reset();
    return app
        .add_option_function<std::string>(
            "--rate",
            [&rate](const std::string& text) {
                try {
                    rate = parseSpeechRate(text);
                } catch (const ValidationError& error) {
                    // CLI11 handles its own error types as parse errors, so the message is carried
                    // over into one of them.
                    throw CLI::ValidationError(error.what());
                }
            },
            speechRateHelp())
        ->type_name("<rate>");
}

const std::string& voiceHelp() {
    static const std::string help =
        "Voice name as murmel voices list prints it, such as \"slt\" or \"Alba (Natural)\", or its identifier "
        "(pocket:en:alba).";
    return help;
}

CLI::Option* addVoice(CLI::App& app, std::optional<std::string>& voice) {
    voice.reset();
    return app.add_option_function<std::string>(
                  "-v,--voice", [&voice](const std::string& text) { voice = text; }, voiceHelp())
        ->type_name("<name>");
}

}  // namespace auren::SpeechRateOption
