/*
 * Maps verdicts to their JSON strings and back through one table, so writing and reading cannot
 * disagree. Names match exactly, case included.
 */
#include "AurenSpeakers/Echo/EchoAnalysisResult.hpp"

#include <array>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren::EchoAnalysis {

namespace {

constexpr std::array<std::pair<Verdict, std::string_view>, 4> verdictNames{{
    {Verdict::echo, "echo"},
    {Verdict::noEcho, "noEcho"},
    {Verdict::noSystemAudio, "noSystemAudio"},
    {Verdict::tooLong, "tooLong"},
}};

}  // namespace

std::string_view rawValue(Verdict verdict) {
    for (const auto& [value, name] : verdictNames) {
        if (value == verdict) return name;
    }
    // Reached by a value without a row above; to_json would then write an empty string, which
    // fromJSON rejects.
    return {};
}

std::optional<Verdict> verdictFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : verdictNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, const Verdict& value) { writeString(j, rawValue(value)); }

void fromJSON(const JSONReader& reader, Verdict& value) {
    const std::string raw = readString(reader);
    const auto verdict = verdictFromRawValue(raw);
    // The dereference below relies on this call not returning.
    if (!verdict) failInvalidString(reader, raw);
    value = *verdict;
}

}  // namespace auren::EchoAnalysis
