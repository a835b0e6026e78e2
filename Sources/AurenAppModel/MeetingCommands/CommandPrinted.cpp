/*
 * Parses a command's output once, without exceptions, and takes a member only when its type fits,
 * so unexpected output gives empty fields instead of an error.
 */
#include "AurenAppModel/MeetingCommands/CommandPrinted.hpp"

#include <nlohmann/json.hpp>

namespace auren {

namespace {

// The member `key` of `document` when it is a string that is not empty.
std::optional<std::string> printedText(const nlohmann::json& document, const char* key) {
    const auto found = document.find(key);
    if (found == document.end() || !found->is_string()) return std::nullopt;
    std::string text = found->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

CommandPrinted CommandPrinted::decode(std::string_view bytes) {
    // With exceptions turned off, malformed bytes come back as a discarded value, which has to be
    // caught before any member is looked up.
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return {};
    CommandPrinted printed;
    printed.result = printedText(document, "summary");
    // An empty summary counts as absent, so {"summary":"","message":"Done"} gives "Done".
    if (!printed.result) printed.result = printedText(document, "message");
    const auto run = document.find("runID");
    printed.madeRun = run != document.end() && run->is_string();
    return printed;
}

}  // namespace auren
