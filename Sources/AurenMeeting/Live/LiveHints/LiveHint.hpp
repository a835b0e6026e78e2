#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"

namespace auren {

// One live correction: words of a finished live phrase that the user
// corrected, or whose speaker the user named, while the meeting was being
// recorded. The words are addressed by their segment, track and effective
// word range [firstWord, endWord), with their times on the session's time
// line. LiveHintStore checks every hint before it is stored or shown.
struct LiveHint {
    // What the user asked for. Coded as {"replaceText": {"_0": "text"}} or
    // {"nameSpeaker": {"_0": "name"}}.
    struct Action {
        struct ReplaceText {
            std::string text;
            bool operator==(const ReplaceText&) const = default;
        };
        struct NameSpeaker {
            std::string name;
            bool operator==(const NameSpeaker&) const = default;
        };

        std::variant<ReplaceText, NameSpeaker> value;

        static Action replaceText(std::string text) { return Action{ReplaceText{std::move(text)}}; }
        static Action nameSpeaker(std::string name) { return Action{NameSpeaker{std::move(name)}}; }

        bool isReplaceText() const noexcept { return std::holds_alternative<ReplaceText>(value); }
        // The payload of either case.
        const std::string& text() const noexcept;

        bool operator==(const Action&) const = default;
    };

    std::int64_t schemaVersion = 1;
    std::string id;
    Date at{};
    std::string segmentID;
    std::string track;
    std::int64_t firstWord = 0;
    std::int64_t endWord = 0;
    double start = 0;
    double end = 0;
    std::string heard;
    Action action{};
    // The correction rules a text correction taught the user's correction
    // list, the rules of that list it holds as its own, and the rules its
    // rules replaced; absent until they are recorded.
    std::optional<std::vector<Correction>> learned{};
    std::optional<std::vector<Correction>> owned{};
    std::optional<std::vector<Correction>> displaced{};

    bool operator==(const LiveHint&) const = default;
};

void to_json(nlohmann::json& j, const LiveHint::Action& value);
void fromJSON(const JSONReader& reader, LiveHint::Action& value);
void to_json(nlohmann::json& j, const LiveHint& value);
void fromJSON(const JSONReader& reader, LiveHint& value);

}  // namespace auren
