#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren::testsupport {

// The day the lists' entries are added on (2023-11-14T22:13:20Z), and one
// day later.
inline const Date listDay = dateFromUnixSeconds(1'700'000'000);
inline const Date listNextDay = dateFromUnixSeconds(1'700'086'400);

// `piece` written `times` times over: texts at and past a list's length limit.
inline std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// A word list of `terms`, added by the user on listDay.
inline WordList wordListOf(const std::vector<std::string>& terms) {
    WordList list;
    for (const auto& term : terms) list.add(term, WordListSource::user, listDay);
    return list;
}

// A word list of `count` terms "term 0", "term 1", ..., added by the user on
// listDay (1000 fill it).
inline WordList numberedWordList(int count) {
    WordList list;
    for (int i = 0; i < count; ++i) list.add("term " + std::to_string(i), WordListSource::user, listDay);
    return list;
}

// A pronunciation list of (written, say as) pairs set on listDay.
inline PronunciationList pronunciationListOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
    PronunciationList list;
    for (const auto& [written, sayAs] : pairs) list.set(written, sayAs, listDay);
    return list;
}

// A stored word list entry and a stored pronunciation, added on listDay, as
// the files hold them.
inline nlohmann::json wordListEntryJSON(const std::string& text) {
    return {{"text", text}, {"addedAt", "2023-11-14T22:13:20Z"}, {"source", "user"}};
}

inline nlohmann::json pronunciationJSON(const std::string& written, const std::string& sayAs) {
    return {{"written", written}, {"sayAs", sayAs}, {"addedAt", "2023-11-14T22:13:20Z"}};
}

// A stored list file of `entries`, as a hand-edited or older file might hold it.
inline std::string listFile(const nlohmann::json& entries, std::int64_t schemaVersion = 1) {
    return AurenJSON::encode(nlohmann::json{{"schemaVersion", schemaVersion}, {"entries", entries}}, true);
}

}  // namespace auren::testsupport
