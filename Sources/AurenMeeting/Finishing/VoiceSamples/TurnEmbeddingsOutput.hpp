#pragma once

#include <cstdint>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"

namespace auren {

// The one document `murmel speakers embed --json` prints, and that the
// extractor which runs it reads back: {"schemaVersion":1,"turnEmbeddings":[
// {"speechSeconds","turnID","vector"}...]}. Both keys are required when
// reading (and the three of each embedding); other keys are ignored. Any
// schema version reads; the reader decides what to do with one it does not
// know.
struct TurnEmbeddingsOutput {
    std::int64_t schemaVersion = 1;
    std::vector<TurnEmbedding> turnEmbeddings;

    bool operator==(const TurnEmbeddingsOutput&) const = default;
};

void to_json(nlohmann::json& j, const TurnEmbeddingsOutput& value);
void fromJSON(const JSONReader& reader, TurnEmbeddingsOutput& value);

}  // namespace auren
