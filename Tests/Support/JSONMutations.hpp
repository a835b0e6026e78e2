#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace auren::testsupport {

// A record's document changed one place at a time, for tests that read each
// change two ways and compare: every member and element removed, and
// replaced by a value of each kind (null, text, a fraction, a negative
// number, one too large for any signed field, a boolean, a list). Of places
// that differ only in an array index, the first alone is changed.

// The place with every array index written as "*".
inline std::string jsonMutationShape(const nlohmann::json::json_pointer& place) {
    std::string shape;
    for (nlohmann::json::json_pointer at = place; !at.empty(); at.pop_back()) {
        const bool index = !at.back().empty() && at.back().find_first_not_of("0123456789") == std::string::npos;
        shape = "/" + (index ? std::string("*") : at.back()) + shape;
    }
    return shape;
}

inline void jsonMutationPlaces(const nlohmann::json& node, const nlohmann::json::json_pointer& at,
                               std::vector<nlohmann::json::json_pointer>& places, std::set<std::string>& shapes) {
    const auto visit = [&](const nlohmann::json& child, const nlohmann::json::json_pointer& place) {
        if (shapes.insert(jsonMutationShape(place)).second) places.push_back(place);
        jsonMutationPlaces(child, place, places, shapes);
    };
    if (node.is_object()) {
        for (const auto& [key, member] : node.items()) visit(member, at / key);
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) visit(node[i], at / i);
    }
}

// Each changed document with a label naming the change.
inline std::vector<std::pair<std::string, nlohmann::json>> jsonMutations(const nlohmann::json& document) {
    using nlohmann::json;
    std::vector<json::json_pointer> places;
    std::set<std::string> shapes;
    jsonMutationPlaces(document, json::json_pointer(), places, shapes);
    const std::vector<json> replacements = {nullptr, "x", 1.5, -7, 18446744073709551615ULL, true, json::array({"x"})};
    std::vector<std::pair<std::string, json>> mutations;
    for (const auto& place : places) {
        json removed = document;
        removed[place.parent_pointer()].is_array()
            ? removed[place.parent_pointer()].erase(std::stoul(place.back()))
            : static_cast<void>(removed[place.parent_pointer()].erase(place.back()));
        mutations.emplace_back(place.to_string() + " removed", removed);
        for (const auto& replacement : replacements) {
            json changed = document;
            changed[place] = replacement;
            mutations.emplace_back(place.to_string() + " = " + replacement.dump(), changed);
        }
    }
    return mutations;
}

}  // namespace auren::testsupport
