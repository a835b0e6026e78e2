/*
 * Gathers the results of rerunning many dictations into one value with counts, and maps it to and
 * from JSON. Each item is made either from a finished report or from a stored record with a reason
 * for having no result. The batch constructor then derives the summary from the complete list. The
 * optional field changed links the two stages: its presence marks an item as rerun, and its value
 * says whether the words differ.
 */
#include "AurenCore/DictationText/DictationRerunBatch.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

// Texts and changes come from the report's final written comparison; what was heard is not carried
// over. skipped and error stay empty.
DictationRerunBatch::Item::Item(const DictationRerunReport& report)
    : id(report.id),
      date(report.date),
      app(report.app),
      changed(report.changed),
      changedBy(report.changedBy),
      writtenThen(report.written.then),
      writtenNow(report.written.now),
      changes(report.written.changes) {}

// changed and changedBy are left unset, so the item counts neither as rerun nor under any step.
// Without a skipped or error reason it would add to the total alone.
DictationRerunBatch::Item::Item(const DictationRecord& record, std::optional<std::string> skipped,
                                std::optional<std::string> error)
    : id(record.id),
      date(record.date),
      app(record.app),
      writtenThen(record.text),
      skipped(std::move(skipped)),
      error(std::move(error)) {}

DictationRerunBatch::DictationRerunBatch(Settings settings, std::vector<Item> dictations)
    : settings(std::move(settings)), dictations(std::move(dictations)) {
    // Each step gets an entry, even with a count of 0. An item changed by two steps counts under
    // both, so these counts can add up to more than summary.changed.
    for (const auto& step : allCases<DictationRerunReport::Step>()) {
        // this-> is required: the parameter of the same name has already been moved from.
        const auto count = std::count_if(this->dictations.begin(), this->dictations.end(), [&](const Item& item) {
            return std::find(item.changedBy.begin(), item.changedBy.end(), step.value) != item.changedBy.end();
        });
        summary.byStep[std::string(step.rawValue)] = count;
    }
    summary.dictations = static_cast<std::int64_t>(this->dictations.size());
    for (const auto& item : this->dictations) {
        // This tests whether changed is present, the next line whether it is true. Items with
        // true, false and none give rerun 2 and changed 1.
        if (item.changed) ++summary.rerun;
        if (item.changed.value_or(false)) ++summary.changed;
        if (item.skipped) ++summary.skipped;
        if (item.error) ++summary.failed;
    }
}

// MARK: - JSON

constexpr auto dictationRerunBatchSettingsFields =
    AUREN_JSON_FIELDS(DictationRerunBatch::Settings, language, removeFillers, aiFix, aiFixUnavailable, corrections,
        spokenCode);

void to_json(json& j, const DictationRerunBatch::Settings& value) {
    JSONFields::encode(j, value, dictationRerunBatchSettingsFields);
}

void fromJSON(const JSONReader& reader, DictationRerunBatch::Settings& out) {
    JSONFields::decode(reader, out, dictationRerunBatchSettingsFields);
}

constexpr auto dictationRerunBatchItemFields = std::tuple_cat(
    std::tuple{JSONFields::coded("id", &DictationRerunBatch::Item::id, &DictationRecord::writtenID,
                                 &DictationRecord::readID)},
    AUREN_JSON_FIELDS(DictationRerunBatch::Item, date, app, changed, changedBy, writtenThen, writtenNow, changes,
                      skipped, error));

// The id is coded by DictationRecord's own functions, so that an item's id takes the same form as
// its record's.
AUREN_JSON_TREE_FUNCTIONS(DictationRerunBatch::Item, dictationRerunBatchItemFields)

constexpr auto dictationRerunBatchSummaryFields =
    AUREN_JSON_FIELDS(DictationRerunBatch::Summary, dictations, rerun, changed, skipped, failed, byStep);

void to_json(json& j, const DictationRerunBatch::Summary& value) {
    JSONFields::encode(j, value, dictationRerunBatchSummaryFields);
}

void fromJSON(const JSONReader& reader, DictationRerunBatch::Summary& out) {
    JSONFields::decode(reader, out, dictationRerunBatchSummaryFields);
}

constexpr auto dictationRerunBatchFields = AUREN_JSON_FIELDS(DictationRerunBatch, settings, dictations, summary);

AUREN_JSON_TREE_FUNCTIONS(DictationRerunBatch, dictationRerunBatchFields)

}  // namespace auren
