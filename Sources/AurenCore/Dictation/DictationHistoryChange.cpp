/*
 * Carries out one history change on a record list by visiting the variant, with one lambda for
 * each kind of change. Each lambda edits the list in place and returns whether anything really
 * became different. The vector overload wraps its argument in a list, runs the same visit and
 * hands the records back.
 */
#include "AurenCore/Dictation/DictationHistoryChange.hpp"

#include "AurenCore/Base/Overloaded.hpp"

namespace auren {

bool DictationHistoryChange::apply(DictationRecordList& records) const {
    return std::visit(
        Overloaded{
            [&](const Add& add) {
                if (records.contains(add.record.id)) return false;
                records.append(add.record);
                return true;
            },
            [&](const Update& update) {
                auto* listed = records.first(update.record.id);
                if (!listed) return false;
                DictationRecord replaced = update.record;
                // The listed audio is carried over before the comparison, so an update that
                // differs from the listed record in its audio alone counts as no change and
                // returns false.
                replaced.audio = listed->audio;
                if (replaced == *listed) return false;
                *listed = std::move(replaced);
                return true;
            },
            [&](const LinkAudio& link) {
                auto* listed = records.first(link.id);
                if (!listed || listed->audio == link.audio) return false;
                listed->audio = link.audio;
                return true;
            },
            [&](const Delete& remove) {
                if (!records.contains(remove.id)) return false;
                return records.eraseIf([&](const DictationRecord& r) { return r.id == remove.id; }) > 0;
            },
            [&](const Sweep& sweep) {
                // Strictly earlier: a record dated exactly `before` stays.
                return records.eraseIf([&](const DictationRecord& r) { return r.date < sweep.before; }) > 0;
            },
            [&](const RemoveAudio&) {
                return records.changeEach([](DictationRecord& record) {
                    if (!record.audio) return false;
                    record.audio.reset();
                    return true;
                });
            },
            [&](const Clear&) {
                // Must be read before the clear, which would make the answer false every time.
                const bool hadAny = !records.empty();
                records.clear();
                return hadAny;
            },
        },
        value);
}

bool DictationHistoryChange::apply(std::vector<DictationRecord>& records) const {
    DictationRecordList list(std::move(records));
    const bool changed = apply(list);
    // The records were moved out above, so they have to come back even when nothing changed;
    // otherwise the caller would be left without its list.
    records = std::move(list).takeRecords();
    return changed;
}

}  // namespace auren
