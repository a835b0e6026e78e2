#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "AurenPocket/Engine/FlowModel.hpp"
#include "AurenPocket/Engine/MimiDecoder.hpp"

namespace auren {

// The shape a pack says its model has, from "config.json" beside the weights
// in its language folder: the attention heads of the flow model's
// transformer ({"flow_lm": {"transformer": {"num_heads": n}}}) and of the
// audio decoder's ({"mimi": {"transformer": {"num_heads": n, "context": n}}}).
// A value the file leaves out keeps the caller's setting; a pack without the
// file is the published model, whose shape the engine's defaults are. Other
// keys are ignored.
struct PocketPackConfig {
    static constexpr const char* fileName = "config.json";
    // A configuration is a few hundred bytes; a larger file is refused.
    static constexpr std::uintmax_t maximumBytes = 1 << 20;
    static constexpr std::int64_t largestValue = 4096;

    std::optional<std::int64_t> flowHeads;
    std::optional<std::int64_t> decoderHeads;
    std::optional<std::int64_t> decoderContext;

    bool operator==(const PocketPackConfig&) const = default;

    // The file of `languageFolder`; an empty configuration when there is
    // none. A file that cannot be read, is not JSON, is too large or holds a
    // value that is not a whole number from 1 to 4096 is refused with
    // AurenError::invalidInput "The natural voices' file config.json is
    // damaged (<reason>). Reinstall the natural voices with murmel setup
    // --natural-voices." (or "… could not be read. …").
    static PocketPackConfig read(const std::filesystem::path& languageFolder);
    // The same rules over the file's text.
    static PocketPackConfig decode(std::string_view text);

    // The settings with the values this configuration gives.
    FlowModel::Settings applied(FlowModel::Settings settings) const;
    MimiDecoder::Settings applied(MimiDecoder::Settings settings) const;
};

}  // namespace auren
