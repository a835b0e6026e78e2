#include "AurenCore/DictationText/DictationRerunBatch.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

DictationRerunBatch::Item::Item(const DictationRerunReport& report)
    : id(report.id),
      date(report.date),
      app(report.app),
      changed(report.changed),
      changedBy(report.changedBy),
      writtenThen(report.written.then),
      writtenNow(report.written.now),
      changes(report.written.changes) {}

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
    for (const auto& step : allCases<DictationRerunReport::Step>()) {
        const auto count = std::count_if(this->dictations.begin(), this->dictations.end(), [&](const Item& item) {
            return std::find(item.changedBy.begin(), item.changedBy.end(), step.value) != item.changedBy.end();
        });
        summary.byStep[std::string(step.rawValue)] = count;
    }
    summary.dictations = static_cast<std::int64_t>(this->dictations.size());
    for (const auto& item : this->dictations) {
        if (item.changed) ++summary.rerun;
        if (item.changed.value_or(false)) ++summary.changed;
        if (item.skipped) ++summary.skipped;
        if (item.error) ++summary.failed;
    }
}

// MARK: - JSON

void to_json(json& j, const DictationRerunBatch::Settings& value) {
    j = json::object();
    AurenJSON::encodeIfPresent(j, "language", value.language);
    j["removeFillers"] = value.removeFillers;
    j["aiFix"] = value.aiFix;
    AurenJSON::encodeIfPresent(j, "aiFixUnavailable", value.aiFixUnavailable);
    j["corrections"] = value.corrections;
    AurenJSON::encodeIfPresent(j, "spokenCode", value.spokenCode);
}

void fromJSON(const JSONReader& reader, DictationRerunBatch::Settings& value) {
    value.language = reader.optional<std::string>("language");
    value.removeFillers = reader.required<bool>("removeFillers");
    value.aiFix = reader.required<bool>("aiFix");
    value.aiFixUnavailable = reader.optional<std::string>("aiFixUnavailable");
    value.corrections = reader.required<std::int64_t>("corrections");
    value.spokenCode = reader.optional<bool>("spokenCode");
}

void to_json(json& j, const DictationRerunBatch::Item& value) {
    j = json::object();
    j["id"] = value.id.uuidString();
    j["date"] = value.date;
    AurenJSON::encodeIfPresent(j, "app", value.app);
    AurenJSON::encodeIfPresent(j, "changed", value.changed);
    j["changedBy"] = value.changedBy;
    j["writtenThen"] = value.writtenThen;
    AurenJSON::encodeIfPresent(j, "writtenNow", value.writtenNow);
    j["changes"] = value.changes;
    AurenJSON::encodeIfPresent(j, "skipped", value.skipped);
    AurenJSON::encodeIfPresent(j, "error", value.error);
}

void fromJSON(const JSONReader& reader, DictationRerunBatch::Item& value) {
    value.id = DictationRerunReport::readID(reader.at("id"));
    value.date = reader.required<Date>("date");
    value.app = reader.optional<std::string>("app");
    value.changed = reader.optional<bool>("changed");
    value.changedBy = reader.required<std::vector<DictationRerunReport::Step>>("changedBy");
    value.writtenThen = reader.required<std::string>("writtenThen");
    value.writtenNow = reader.optional<std::string>("writtenNow");
    value.changes = reader.required<std::vector<WordDiff::Change>>("changes");
    value.skipped = reader.optional<std::string>("skipped");
    value.error = reader.optional<std::string>("error");
}

void to_json(json& j, const DictationRerunBatch::Summary& value) {
    j = json::object();
    j["dictations"] = value.dictations;
    j["rerun"] = value.rerun;
    j["changed"] = value.changed;
    j["skipped"] = value.skipped;
    j["failed"] = value.failed;
    j["byStep"] = value.byStep;
}

void fromJSON(const JSONReader& reader, DictationRerunBatch::Summary& value) {
    value.dictations = reader.required<std::int64_t>("dictations");
    value.rerun = reader.required<std::int64_t>("rerun");
    value.changed = reader.required<std::int64_t>("changed");
    value.skipped = reader.required<std::int64_t>("skipped");
    value.failed = reader.required<std::int64_t>("failed");
    value.byStep = reader.required<std::map<std::string, std::int64_t>>("byStep");
}

void to_json(json& j, const DictationRerunBatch& value) {
    j = json::object();
    j["settings"] = value.settings;
    j["dictations"] = value.dictations;
    j["summary"] = value.summary;
}

void fromJSON(const JSONReader& reader, DictationRerunBatch& value) {
    value.settings = reader.required<DictationRerunBatch::Settings>("settings");
    value.dictations = reader.required<std::vector<DictationRerunBatch::Item>>("dictations");
    value.summary = reader.required<DictationRerunBatch::Summary>("summary");
}

}  // namespace auren
