#pragma once

#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/TextRepair/TextTidier.hpp"
#include "AurenCore/TextRepair/WordChanges.hpp"

namespace auren {

// The shared body of tidying one dictated text: the tidier of the chosen
// engine over the text, the word changes from the text to its tidied form,
// and the outcome that the tool prints (as JSON with --json) and the app's
// tidy pane reads back.
namespace TidyCommand {

// The engine that tidied a text, also the values of the tool's --model:
// "apple" is the local model of OnDeviceTidy, "qwen" the Tidy Up model run
// by QwenTidy.
enum class Engine { apple, qwen };

constexpr std::array<EnumCase<Engine>, 2> enumCases(Engine) {
    return {{{Engine::apple, "apple"}, {Engine::qwen, "qwen"}}};
}

struct Outcome {
    Engine engine = Engine::apple;
    std::string text;                          // the tidied text
    std::vector<TextTidier::Part> parts;       // in text order
    std::vector<WordChanges::Change> changes;  // from the input to `text`

    // The parts that kept their own text, in order.
    std::vector<TextTidier::Part> keptParts() const;
    // True when there is no part or every part kept its own text.
    bool nothingTidied() const;

    bool operator==(const Outcome&) const = default;
};

// {"changes", "engine", "parts", "text"}, all required when read.
void to_json(nlohmann::json& j, const Outcome& value);
void fromJSON(const JSONReader& reader, Outcome& value);

// Tidies `text` with `tidier` (its progress passed through), and records
// `engine`. An error of the tidier ends the run with that error.
Outcome run(std::string_view text, Engine engine, const TextTidier& tidier, const TextTidier::Progress& progress,
            std::stop_token token = {});

}  // namespace TidyCommand

}  // namespace auren
