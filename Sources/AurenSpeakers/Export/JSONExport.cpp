#include "AurenSpeakers/Export/JSONExport.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <vector>

#include "AurenCore/Base/SideBySide.hpp"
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

constexpr std::size_t jsonExportTurnsPerPart = 256;
constexpr std::size_t jsonExportMaximumParts = 4;

// Where the pretty text of a file with no turns ends: the last member, and the
// close of the file, which the turns' own text takes the place of.
constexpr std::string_view jsonExportNoTurns = "\"turns\": []\n}";

// The elements of "turns" from `first` up to `end`, as the whole file's pretty
// text holds them: each indented by four spaces, one ",\n" between them.
std::string jsonExportTurnsText(const std::vector<ExportTurn>& turns, std::size_t first, std::size_t end) {
    std::string text;
    nlohmann::detail::serializer<nlohmann::json> serializer(
        nlohmann::detail::output_adapter<char, std::string>(text), ' ', nlohmann::json::error_handler_t::strict);
    for (std::size_t index = first; index < end; ++index) {
        nlohmann::json element = TranscriptFile::turnValue(turns[index]);
        nullingNonFiniteNumbers(element);
        AurenJSON::checkEncodable(element);
        text.append(index == first ? "    " : ",\n    ");
        serializer.dump(element, true, false, 2, 4);
    }
    return text;
}

}  // namespace

std::string render(const ExportContent& content) {
    nlohmann::json tree = TranscriptFile(content);
    nullingNonFiniteNumbers(tree);
    std::string text = AurenJSON::encode(tree, true);
    text.push_back('\n');
    return text;
}

std::string renderInParts(const ExportContent& content, std::size_t parts) {
    const std::vector<ExportTurn>& turns = content.turns;
    parts = std::min(parts, turns.size());
    if (parts <= 1) return render(content);
    struct Part {
        std::string text;
        std::exception_ptr error;
    };
    std::vector<Part> done(parts + 1);
    std::string& head = done[0].text;
    // Part 0 is the file without its turns, on the calling thread; part k
    // the k-th run of turns. The first error in that order is the one told.
    runSideBySide(parts + 1, [&](std::size_t index) {
        try {
            if (index == 0) {
                nlohmann::json tree = TranscriptFile(content, TranscriptFile::WithoutTurns{});
                nullingNonFiniteNumbers(tree);
                head = AurenJSON::encode(tree, true);
                return;
            }
            const std::size_t run = index - 1;
            done[index].text =
                jsonExportTurnsText(turns, turns.size() * run / parts, turns.size() * (run + 1) / parts);
        } catch (...) {
            done[index].error = std::current_exception();
        }
    });
    for (const Part& part : done) {
        if (part.error) std::rethrow_exception(part.error);
    }
    if (!std::string_view(head).ends_with(jsonExportNoTurns)) return render(content);
    std::size_t size = 0;
    for (const Part& part : done) size += part.text.size() + 8;
    std::string text;
    text.reserve(size);
    text.append(head, 0, head.size() - 3);  // up to and including the '['
    text.push_back('\n');
    for (std::size_t index = 1; index < done.size(); ++index) {
        if (index != 1) text.append(",\n");
        text.append(done[index].text);
    }
    text.append("\n  ]\n}\n");
    return text;
}

std::size_t partsFor(std::size_t turns, std::size_t cores) noexcept {
    return std::max<std::size_t>(1, std::min({jsonExportMaximumParts, cores, turns / jsonExportTurnsPerPart}));
}

}  // namespace auren::JSONExport
