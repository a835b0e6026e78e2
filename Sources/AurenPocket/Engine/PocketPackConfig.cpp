/*
 * Reads up to three whole numbers from a pack's optional configuration and lays them over the
 * engine's settings. `read` finds and bounds the file and hands its text to `decode`, which keeps
 * a missing number apart from a given one; the two `applied` overloads then replace just the
 * settings that were given. A missing file yields an empty configuration, while an unreadable or
 * damaged one throws with the wording shared with the weights file.
 */
#include "AurenPocket/Engine/PocketPackConfig.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenCore/JSON/JSONWholeNumbers.hpp"
#include "AurenPocket/Engine/PocketWeightsFormat.hpp"

namespace auren {

namespace {

std::string pocketPackConfigSubject() {
    return PocketWeightsFormat::safetensorsWording().subject + " " + PocketPackConfig::fileName;
}

[[noreturn]] void pocketPackConfigDamaged(const std::string& reason) {
    throw AurenError::invalidInput(pocketPackConfigSubject() + " is damaged (" + reason + "). " +
                                   PocketWeightsFormat::safetensorsWording().remedy);
}

[[noreturn]] void pocketPackConfigUnreadable() {
    throw AurenError::invalidInput(pocketPackConfigSubject() + " could not be read. " +
                                   PocketWeightsFormat::safetensorsWording().remedy);
}

}  // namespace

PocketPackConfig PocketPackConfig::decode(std::string_view text) {
    const std::string flowHeads = "flow_lm.transformer.num_heads";
    const std::string decoderHeads = "mimi.transformer.num_heads";
    const std::string decoderContext = "mimi.transformer.context";
    std::map<std::string, std::int64_t> values;
    try {
        values = JSONWholeNumbers::read(
            text, {.paths = {flowHeads, decoderHeads, decoderContext}, .minimum = 1, .maximum = largestValue});
    } catch (const JSONDecodingError& error) {
        // Turns the decoder's error into the engine's own kind, keeping its reason in the message.
        pocketPackConfigDamaged(error.what());
    }
    const auto value = [&](const std::string& path) -> std::optional<std::int64_t> {
        const auto found = values.find(path);
        // Stays empty instead of becoming a default, so `applied` can leave the caller's setting
        // alone.
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
    // The order must match that of the struct's fields, as all three have the same type.
    return {value(flowHeads), value(decoderHeads), value(decoderContext)};
}

PocketPackConfig PocketPackConfig::read(const std::filesystem::path& languageFolder) {
    const std::filesystem::path path = languageFolder / fileName;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, which may be set for a missing file too; the other way round,
    // a pack without a configuration would fail to load.
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (error) pocketPackConfigUnreadable();
    if (status.type() != std::filesystem::file_type::regular) pocketPackConfigDamaged("not a file");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) pocketPackConfigUnreadable();
    // The size is checked before reading, so an oversized file is never taken into memory.
    if (size > maximumBytes) pocketPackConfigDamaged("larger than 1 MiB");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) pocketPackConfigUnreadable();
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set this state; a failed read does.
    if (stream.bad()) pocketPackConfigUnreadable();
    return decode(text);
}

FlowModel::Settings PocketPackConfig::applied(FlowModel::Settings settings) const {
    if (flowHeads) settings.heads = *flowHeads;
    return settings;
}

MimiDecoder::Settings PocketPackConfig::applied(MimiDecoder::Settings settings) const {
    // Each number stands alone: a configuration with just the context leaves the head count as it
    // came in.
    if (decoderHeads) settings.transformerHeads = *decoderHeads;
    if (decoderContext) settings.transformerContext = *decoderContext;
    return settings;
}

}  // namespace auren
