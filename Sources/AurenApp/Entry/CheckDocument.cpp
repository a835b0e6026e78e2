/*
 * Maps the facts to a JSON object and encodes it: the two flags become words, while the
 * microphone's word passes through unchanged. The order of the assignments does not matter, since
 * nlohmann::json sorts object keys.
 */
#include "AurenApp/Entry/CheckDocument.hpp"

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren::CheckDocument {

std::string render(const CheckFacts& facts) {
    nlohmann::json document = nlohmann::json::object();
    document["bundleIdentifier"] = facts.bundleIdentifier.value_or("missing");
    document["microphone"] = facts.microphone;
    document["accessibility"] = facts.accessibility ? "granted" : "notGranted";
    document["inputMonitoring"] = facts.inputMonitoring ? "granted" : "notGranted";
    document["defaultShortcut"] = "rightOption";
    return AurenJSON::encode(document, true);
}

}  // namespace auren::CheckDocument
