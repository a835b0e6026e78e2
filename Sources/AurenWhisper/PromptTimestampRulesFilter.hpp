#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace auren {

// The timestamp rules of a decode that begins with a vocabulary prompt count
// the sampled text from two tokens after the task token.
namespace PromptTimestampRulesFilter {

// Two positions after the first transcribe or translate token, when that
// token stands at index 3 or later (prompt tokens precede it) and the
// position is within the sequence; none otherwise.
std::optional<std::size_t> sampleBegin(std::span<const std::int32_t> tokens, std::int32_t transcribe,
                                       std::int32_t translate);

}  // namespace PromptTimestampRulesFilter
}  // namespace auren
