#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"

namespace auren {

// The history's records in their order, with the place of the first record
// of every id at hand, so that finding a record by id costs the same with a
// thousand records as with a hundred thousand. A list read from a file may
// hold an id twice; look-ups find the first.
class DictationRecordList {
public:
    DictationRecordList() = default;
    explicit DictationRecordList(std::vector<DictationRecord> records);

    const std::vector<DictationRecord>& records() const noexcept { return records_; }
    std::vector<DictationRecord> takeRecords() &&;
    std::size_t size() const noexcept { return records_.size(); }
    bool empty() const noexcept { return records_.empty(); }

    // The first record with that id, or null. Its id must not be changed.
    DictationRecord* first(const UUID& id);
    bool contains(const UUID& id) const { return firstPlaces_.contains(id); }

    void append(DictationRecord record);
    // Removes the records `remove` picks, keeping the others' order; returns how many went.
    std::size_t eraseIf(const std::function<bool(const DictationRecord&)>& remove);
    // Lets `change` edit every record in place (ids must stay as they are);
    // true when it reported a change for any of them.
    bool changeEach(const std::function<bool(DictationRecord&)>& change);
    void clear() noexcept;

private:
    void index();

    std::vector<DictationRecord> records_;
    std::unordered_map<UUID, std::size_t> firstPlaces_;
};

}  // namespace auren
