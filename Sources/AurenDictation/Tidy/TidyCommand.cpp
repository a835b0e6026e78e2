/*
 * Runs a tidier over one text, compares the words of input and result, and packs both with the
 * part results into an Outcome that converts to and from JSON. A part counts as left alone when
 * its `kept` is set, and both queries on the outcome test just that.
 */
#include "AurenDictation/Tidy/TidyCommand.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren::TidyCommand {

std::vector<TextTidier::Part> Outcome::keptParts() const {
    std::vector<TextTidier::Part> kept;
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(kept),
                 [](const TextTidier::Part& part) { return part.kept.has_value(); });
    return kept;
}

bool Outcome::nothingTidied() const {
    return std::all_of(parts.begin(), parts.end(), [](const TextTidier::Part& part) { return part.kept.has_value(); });
}

void to_json(nlohmann::json& j, const Outcome& value) {
    j = nlohmann::json{{"engine", std::string(rawValue(value.engine))}, {"text", value.text}, {"parts", value.parts},
                       {"changes", value.changes}};
}

// These names must stay in step with the keys to_json writes.
constexpr auto tidyCommandOutcomeReadFields = AUREN_JSON_FIELDS(Outcome, engine, text, parts, changes);

void fromJSON(const JSONReader& reader, Outcome& out) { JSONFields::decode(reader, out, tidyCommandOutcomeReadFields); }

Outcome run(std::string_view text, Engine engine, const TextTidier& tidier, const TextTidier::Progress& progress,
            std::stop_token token) {
    auto result = tidier.tidy(text, progress, std::move(token));
    // Compared before the return moves `result.text` away.
    auto changes = WordChanges::between(text, result.text);
    return Outcome{engine, std::move(result.text), std::move(result.parts), std::move(changes)};
}

}  // namespace auren::TidyCommand
