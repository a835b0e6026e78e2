#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Dictation/WordDiff.hpp"
#include "AurenCore/DictationText/DictationRerunReport.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// Many stored dictations rerun at once: the settings of the run, one item per
// dictation considered (rerun, skipped or failed), in the caller's order, and
// the counts over them, among them how many dictations each step changed.
// The summary is computed when the batch is made, not when fields change.
struct DictationRerunBatch {
    struct Settings {
        std::optional<std::string> language;
        bool removeFillers = false;
        bool aiFix = false;
        std::optional<std::string> aiFixUnavailable;  // why the model fix could not serve
        std::int64_t corrections = 0;                 // entries of the correction list used
        std::optional<bool> spokenCode;

        bool operator==(const Settings&) const = default;
    };

    struct Item {
        UUID id;
        Date date{};
        std::optional<std::string> app;
        std::optional<bool> changed;  // none when not rerun
        std::vector<DictationRerunReport::Step> changedBy;
        std::string writtenThen;
        std::optional<std::string> writtenNow;
        std::vector<WordDiff::Change> changes;
        std::optional<std::string> skipped;  // why it was not rerun
        std::optional<std::string> error;    // why its rerun failed

        Item() = default;
        // A rerun dictation.
        explicit Item(const DictationRerunReport& report);
        // A dictation that was not rerun, or whose rerun failed.
        Item(const DictationRecord& record, std::optional<std::string> skipped, std::optional<std::string> error);

        bool operator==(const Item&) const = default;
    };

    struct Summary {
        std::int64_t dictations = 0;
        std::int64_t rerun = 0;
        std::int64_t changed = 0;
        std::int64_t skipped = 0;
        std::int64_t failed = 0;
        std::map<std::string, std::int64_t> byStep;  // every step's name, with the items it changed

        bool operator==(const Summary&) const = default;
    };

    Settings settings;
    std::vector<Item> dictations;
    Summary summary;

    DictationRerunBatch() = default;
    DictationRerunBatch(Settings settings, std::vector<Item> dictations);

    bool operator==(const DictationRerunBatch&) const = default;
};

void to_json(nlohmann::json& j, const DictationRerunBatch::Settings& value);
void fromJSON(const JSONReader& reader, DictationRerunBatch::Settings& value);
void to_json(nlohmann::json& j, const DictationRerunBatch::Item& value);
void fromJSON(const JSONReader& reader, DictationRerunBatch::Item& value);
void to_json(nlohmann::json& j, const DictationRerunBatch::Summary& value);
void fromJSON(const JSONReader& reader, DictationRerunBatch::Summary& value);
void to_json(nlohmann::json& j, const DictationRerunBatch& value);
void fromJSON(const JSONReader& reader, DictationRerunBatch& value);

}  // namespace auren
