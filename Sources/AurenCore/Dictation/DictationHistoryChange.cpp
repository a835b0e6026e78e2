#include "AurenCore/Dictation/DictationHistoryChange.hpp"

#include <algorithm>

#include "AurenCore/Base/Overloaded.hpp"

namespace auren {

namespace {

DictationRecord* firstWithID(std::vector<DictationRecord>& records, const UUID& id) {
    const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == id; });
    return found == records.end() ? nullptr : &*found;
}

}  // namespace

void DictationHistoryChange::apply(std::vector<DictationRecord>& records) const {
    std::visit(Overloaded{
                   [&](const Add& add) {
                       if (!firstWithID(records, add.record.id)) records.push_back(add.record);
                   },
                   [&](const Update& update) {
                       if (auto* listed = firstWithID(records, update.record.id)) {
                           auto audio = std::move(listed->audio);
                           *listed = update.record;
                           listed->audio = std::move(audio);
                       }
                   },
                   [&](const LinkAudio& link) {
                       if (auto* listed = firstWithID(records, link.id)) listed->audio = link.audio;
                   },
                   [&](const Delete& remove) {
                       std::erase_if(records, [&](const auto& r) { return r.id == remove.id; });
                   },
                   [&](const Sweep& sweep) {
                       std::erase_if(records, [&](const auto& r) { return r.date < sweep.before; });
                   },
                   [&](const RemoveAudio&) {
                       for (auto& record : records) record.audio.reset();
                   },
                   [&](const Clear&) { records.clear(); },
               },
               value);
}

}  // namespace auren
