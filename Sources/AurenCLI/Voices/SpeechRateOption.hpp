#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The `--rate` and `--voice` options of the commands that speak (`read`,
// `say`), declared alike everywhere.
namespace auren::SpeechRateOption {

// A typed rate as SpeechRate::parse reads it; its refusal ("Speech rate must
// be a number from 0.0 to 1.0; 2.0 is not.", or "…; \"abc\" is not." for
// text that is no finite number) is thrown as a ValidationError.
float parseSpeechRate(std::string_view text);

// "Native speech rate, from 0.0 to 1.0 (default: system rate).", the bounds
// those of SpeechRate::range().
const std::string& speechRateHelp();

// `--rate <rate>`: optional, absent by default; the next word is always its
// value (so "-0.2" reaches the range check), read by parseSpeechRate, whose
// refusal is the parser's usage error.
CLI::Option* addRate(CLI::App& app, std::optional<float>& rate);

// The help of `-v, --voice <name>`.
const std::string& voiceHelp();

// `-v, --voice <name>`: optional, absent by default.
CLI::Option* addVoice(CLI::App& app, std::optional<std::string>& voice);

}  // namespace auren::SpeechRateOption
