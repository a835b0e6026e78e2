#include "AurenSpeakers/Export/JSONExport.hpp"

#include <cmath>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSpeakers/Export/TranscriptFile.hpp"

namespace auren::JSONExport {

namespace {

// Every NaN or infinity of the tree, at any depth, becomes null.
void nullingNonFiniteNumbers(nlohmann::json& value) {
    if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>())) value = nullptr;
        return;
    }
    if (value.is_structured()) {
        for (auto& element : value) nullingNonFiniteNumbers(element);
    }
}

}  // namespace

std::string render(const ExportContent& content) {
    nlohmann::json tree = TranscriptFile(content);
    nullingNonFiniteNumbers(tree);
    std::string text = AurenJSON::encode(tree, true);
    text.push_back('\n');
    return text;
}

}  // namespace auren::JSONExport
