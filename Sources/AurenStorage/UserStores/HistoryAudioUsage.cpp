/*
 * Keeps one running byte total together with each dictation's share of it, so a single dictation
 * can be measured again without listing the others. A full measure rebuilds both from the store's
 * listing. A remeasure swaps one id's old share for its new one, so the total stays the sum of the
 * map.
 */
#include "AurenStorage/UserStores/HistoryAudioUsage.hpp"

#include "AurenCore/Base/Overloaded.hpp"

namespace auren {

void HistoryAudioUsage::measure(const DictationHistoryStore& store) {
    bytesByID_.clear();
    total_ = 0;
    for (const auto& file : store.audioFiles()) {
        bytesByID_[file.id] += file.bytes;
        total_ += file.bytes;
    }
    measured_ = true;
}

void HistoryAudioUsage::remeasure(const DictationHistoryStore& store, const UUID& id) {
    if (!measured_) return measure(store);
    std::int64_t bytes = 0;
    const auto files = store.audioFiles(id);
    for (const auto& file : files) bytes += file.bytes;
    // With a total of 100 and 30 listed for this id, files now holding 45 bytes give 100 - 30 + 45
    // = 115. An id with no files left gets no entry.
    if (const auto listed = bytesByID_.find(id); listed != bytesByID_.end()) {
        total_ -= listed->second;
        bytesByID_.erase(listed);
    }
    if (!files.empty()) bytesByID_.emplace(id, bytes);
    total_ += bytes;
}

void HistoryAudioUsage::afterChange(const DictationHistoryStore& store, const DictationHistoryChange& change) {
    using Change = DictationHistoryChange;
    std::visit(Overloaded{
                   [&](const Change::Add& add) { remeasure(store, add.record.id); },
                   [&](const Change::Delete& remove) { remeasure(store, remove.id); },
                   [&](const Change::LinkAudio& link) { remeasure(store, link.id); },
                   [&](const Change::Update&) {
                       if (!measured_) measure(store);
                   },
                   [&](const auto&) { measure(store); },
               },
               change.value);
}

std::optional<std::int64_t> HistoryAudioUsage::bytes() const noexcept {
    if (!measured_) return std::nullopt;
    return total_;
}

}  // namespace auren
