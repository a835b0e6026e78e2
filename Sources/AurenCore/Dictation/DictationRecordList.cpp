#include "AurenCore/Dictation/DictationRecordList.hpp"

#include <algorithm>
#include <cassert>

namespace auren {

DictationRecordList::DictationRecordList(std::vector<DictationRecord> records) : records_(std::move(records)) {
    // Room for as many again, in the list and its index: moving every record
    // to a larger block, or hashing every id again, is what would make one
    // add cost as much as the whole list.
    records_.reserve(std::max<std::size_t>(2 * records_.size(), 64));
    index();
}

std::vector<DictationRecord> DictationRecordList::takeRecords() && {
    firstPlaces_.clear();
    return std::move(records_);
}

void DictationRecordList::index() {
    firstPlaces_.clear();
    firstPlaces_.reserve(records_.capacity());
    for (std::size_t place = 0; place < records_.size(); ++place) firstPlaces_.try_emplace(records_[place].id, place);
}

DictationRecord* DictationRecordList::first(const UUID& id) {
    const auto found = firstPlaces_.find(id);
    if (found == firstPlaces_.end()) return nullptr;
    assert(records_[found->second].id == id);
    return &records_[found->second];
}

void DictationRecordList::append(DictationRecord record) {
    firstPlaces_.try_emplace(record.id, records_.size());
    records_.push_back(std::move(record));
}

std::size_t DictationRecordList::eraseIf(const std::function<bool(const DictationRecord&)>& remove) {
    const std::size_t removed = std::erase_if(records_, remove);
    if (removed > 0) index();
    return removed;
}

bool DictationRecordList::changeEach(const std::function<bool(DictationRecord&)>& change) {
    bool changed = false;
    for (auto& record : records_) {
        [[maybe_unused]] const UUID id = record.id;
        if (change(record)) changed = true;
        assert(record.id == id);
    }
    return changed;
}

void DictationRecordList::clear() noexcept {
    records_.clear();
    firstPlaces_.clear();
}

}  // namespace auren
