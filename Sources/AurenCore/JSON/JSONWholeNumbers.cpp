/*
 * Parses the text once, then walks each requested path down from the root, one key at a time. A
 * path that runs out is skipped, while a bad value throws, so no partial map is returned.
 */
#include "AurenCore/JSON/JSONWholeNumbers.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren::JSONWholeNumbers {

namespace {

// "a.b" gives "a" and "b"; an empty path gives one empty key. A key that itself contains a dot
// can't be reached.
std::vector<std::string> wholeNumbersKeys(const std::string& path) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        keys.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return keys;
        start = dot + 1;
    }
}

}  // namespace

std::map<std::string, std::int64_t> read(std::string_view text, const Request& request) {
    const nlohmann::json document = AurenJSON::parse(text);
    const JSONReader root(document);
    // Called for its check alone: with no paths, nothing below would look at the root.
    static_cast<void>(root.object());
    std::map<std::string, std::int64_t> found;
    for (const std::string& path : request.paths) {
        std::optional<JSONReader> value = root;
        for (const std::string& key : wholeNumbersKeys(path)) {
            value = value->find(key);
            if (!value) break;
        }
        if (!value) continue;
        const auto number = value->decode<std::int64_t>();
        // Both bounds are inclusive, so a request left at its defaults accepts only 0.
        if (number < request.minimum || number > request.maximum) {
            value->fail("not from " + std::to_string(request.minimum) + " to " + std::to_string(request.maximum));
        }
        found.emplace(path, number);
    }
    return found;
}

}  // namespace auren::JSONWholeNumbers
