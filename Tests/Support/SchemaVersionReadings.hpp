#pragma once

// Reading a record straight from the parser's events must give what reading
// it through the tree gives: the checks the decode tests of such records
// share.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "Support/JSONMutations.hpp"

namespace auren::testsupport {

// What one way of reading gives: the record or the refusal.
template <class T>
struct SchemaReading {
    std::optional<T> value;
    std::optional<AurenError> error;
    std::string other;  // an error that is not an AurenError

    bool operator==(const SchemaReading&) const = default;
};

template <class T>
SchemaReading<T> schemaReadingOutcome(const std::function<T()>& read) {
    try {
        return {read(), std::nullopt, {}};
    } catch (const AurenError& error) {
        return {std::nullopt, error, {}};
    } catch (const std::exception& error) {
        return {std::nullopt, std::nullopt, error.what()};
    }
}

inline std::string schemaReadingDescription(const std::optional<AurenError>& error, const std::string& other) {
    if (error) return std::string(AurenError::caseName(error->kind())) + ": " + error->what();
    return other.empty() ? "read" : other;
}

// Both ways agree on `text`, with places in messages and, when asked, without.
template <class T>
void expectSameReading(const std::string& text, const std::string& label, bool plainToo = true) {
    for (const auto damage : {SchemaVersion::DamageMessage::detailed, SchemaVersion::DamageMessage::plain}) {
        if (damage == SchemaVersion::DamageMessage::plain && !plainToo) continue;
        const auto fast = schemaReadingOutcome<T>([&] { return SchemaVersion::decode<T>(text, 1, "r.json", damage); });
        const auto tree =
            schemaReadingOutcome<T>([&] { return SchemaVersion::decodeTree<T>(text, 1, "r.json", damage); });
        EXPECT_TRUE(fast == tree) << label << "\n  fast: " << schemaReadingDescription(fast.error, fast.other)
                                  << "\n  tree: " << schemaReadingDescription(tree.error, tree.other) << "\n  text: "
                                  << text.substr(0, 400);
    }
}

template <class T>
void expectSameReadingOfEveryMutation(const T& record) {
    const nlohmann::json document = nlohmann::json::parse(AurenJSON::encode(record, true));
    ASSERT_TRUE(JSONStreamReader::decode<T>(document.dump(2)).has_value()) << "the unchanged record streams";
    for (const auto& [label, mutated] : testsupport::jsonMutations(document)) {
        expectSameReading<T>(mutated.dump(), label, false);
    }
}

}  // namespace auren::testsupport
