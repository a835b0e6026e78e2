/*
 * Turns user settings and a speaker hint into the engine's configuration. overridden parses text
 * settings into a changed copy, and offlineConfig lays the two settings and the resolved hint over
 * the defaults of DiarizationEngineConfig. flattened reads its values from offlineConfig too, so
 * the text it gives cannot drift from what a call uses. None of these methods changes the object.
 */
#include "AurenDiarization/LocalDiarizerConfiguration.hpp"

#include <cmath>
#include <locale>
#include <sstream>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// A decimal number, the whole text read in the C locale.
std::optional<double> diarizerSettingNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::istringstream stream(text);
    // A new stream takes the global locale, which may expect a comma as the decimal mark.
    stream.imbue(std::locale::classic());
    double value = 0;
    stream >> value;
    // Reading must reach the end of the text: "0.7" passes, while "0.7 s" stops at the space and
    // is refused.
    if (stream.fail() || !stream.eof()) return std::nullopt;
    return value;
}

std::string diarizerSettingBool(bool value) { return value ? "true" : "false"; }

}  // namespace

LocalDiarizerConfiguration LocalDiarizerConfiguration::overridden(
    const std::map<std::string, std::string>& overrides) const {
    // Working on a copy means a bad entry throws without leaving this object half changed.
    LocalDiarizerConfiguration result = *this;
    for (const auto& [key, raw] : overrides) {
        // Only values are trimmed; a key with spaces around it is unknown.
        const std::string value = Unicode::trimmedWhitespace(raw);
        if (key == "exclusiveSegments") {
            std::string lower = value;
            // Lowers ASCII letters only, independent of the locale: "TRUE" is accepted, "yes" or
            // "1" is not.
            for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != "true" && lower != "false") {
                throw AurenError::invalidInput("The engine setting exclusiveSegments must be true or false.");
            }
            result.exclusiveSegments = lower == "true";
        } else if (key == "clusteringThreshold") {
            const auto number = diarizerSettingNumber(value);
            // The upper bound is inclusive: "2" passes, "0" and "2.5" are refused.
            if (!number || !std::isfinite(*number) || !(*number > 0) || *number > 2) {
                throw AurenError::invalidInput(
                    "The engine setting clusteringThreshold must be a number greater than 0 and at most 2.");
            }
            result.clusteringThreshold = *number;
        } else {
            // overrideKeys serves only this message here, so a new setting needs a branch above
            // and a place in this text as well.
            throw AurenError::invalidInput("Unknown engine setting \"" + key + "\"; the known settings are " +
                                           std::string(overrideKeys[0]) + " and " + std::string(overrideKeys[1]) +
                                           ".");
        }
    }
    return result;
}

std::optional<SpeakerCountHint> LocalDiarizerConfiguration::resolved(const std::optional<SpeakerCountHint>& speakers) {
    if (!speakers) return std::nullopt;
    // A positive exact count drops the bounds: minimum 2, maximum 4, exactly 3 becomes exactly 3.
    // An exact count of 0 is ignored and the bounds are used.
    if (speakers->exactly && *speakers->exactly > 0) return SpeakerCountHint{std::nullopt, std::nullopt, speakers->exactly};
    SpeakerCountHint hint;
    if (speakers->minimum && *speakers->minimum > 0) hint.minimum = speakers->minimum;
    if (speakers->maximum && *speakers->maximum > 0) hint.maximum = speakers->maximum;
    // Minimum 0 with maximum 4 keeps just the maximum; if both are 0 or absent there is no hint at
    // all.
    if (!hint.minimum && !hint.maximum) return std::nullopt;
    return hint;
}

DiarizationEngineConfig LocalDiarizerConfiguration::offlineConfig(const std::optional<SpeakerCountHint>& speakers) const {
    DiarizationEngineConfig config;
    if (clusteringThreshold) config.clusteringThreshold = *clusteringThreshold;
    config.exclusiveSegments = exclusiveSegments;
    // Requested whatever the settings, because LocalDiarizer::output builds its windows from these
    // embeddings.
    config.exposeChunkEmbeddings = true;
    if (const auto hint = resolved(speakers)) {
        if (hint->exactly) {
            config.exactSpeakers = hint->exactly;
            // The engine gets either an exact count or bounds; the resets clear any default of the
            // other kind.
            config.minimumSpeakers.reset();
            config.maximumSpeakers.reset();
        } else {
            config.minimumSpeakers = hint->minimum;
            config.maximumSpeakers = hint->maximum;
            config.exactSpeakers.reset();
        }
    }
    return config;
}

std::map<std::string, std::string> LocalDiarizerConfiguration::flattened() const {
    // Built without a hint, since the text describes the diarizer and not one request; speaker
    // counts are not among the keys.
    const DiarizationEngineConfig config = offlineConfig(std::nullopt);
    return {
        {"clusteringThreshold", NumberText::describe(config.clusteringThreshold)},
        {"computeUnits", config.computeUnits},
        {"fbankComputeUnits", config.fbankComputeUnits},
        {"embeddingExcludeOverlap", diarizerSettingBool(config.embeddingExcludeOverlap)},
        {"exclusiveSegments", diarizerSettingBool(config.exclusiveSegments)},
        {"exposeChunkEmbeddings", diarizerSettingBool(config.exposeChunkEmbeddings)},
        {"minGapDurationSeconds", NumberText::describe(config.minGapDurationSeconds)},
        {"minSegmentDurationSeconds", NumberText::describe(config.minSegmentDurationSeconds)},
        {"segmentationStepRatio", NumberText::describe(config.segmentationStepRatio)},
        {"segmentationWindowSeconds", NumberText::describe(config.segmentationWindowSeconds)},
        {"vbxMaxIterations", std::to_string(config.vbxMaxIterations)},
        {"warmStartFa", NumberText::describe(config.warmStartFa)},
        {"warmStartFb", NumberText::describe(config.warmStartFb)},
    };
}

}  // namespace auren
