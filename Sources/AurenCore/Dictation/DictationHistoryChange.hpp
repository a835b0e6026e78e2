#pragma once

#include <variant>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Dictation/DictationRecordList.hpp"
#include "AurenCore/Base/UUID.hpp"

namespace auren {

// One change to the list of history records. The history service makes every
// change to its list through `apply`, and the history store carries out the
// same change on disk (files are not this type's business).
struct DictationHistoryChange {
    // A new dictation; ignored when its id is already listed.
    struct Add {
        DictationRecord record;
        bool operator==(const Add&) const = default;
    };
    // New contents for the dictation with the same id; its kept audio stays.
    struct Update {
        DictationRecord record;
        bool operator==(const Update&) const = default;
    };
    // The recording of the dictation with that id is now kept.
    struct LinkAudio {
        UUID id;
        DictationRecord::Audio audio;
        bool operator==(const LinkAudio&) const = default;
    };
    // Removes every dictation with that id.
    struct Delete {
        UUID id;
        bool operator==(const Delete&) const = default;
    };
    // Removes dictations made strictly before the date.
    struct Sweep {
        Date before{};
        bool operator==(const Sweep&) const = default;
    };
    // No dictation keeps audio any more.
    struct RemoveAudio {
        bool operator==(const RemoveAudio&) const = default;
    };
    // Removes every dictation.
    struct Clear {
        bool operator==(const Clear&) const = default;
    };

    using Case = std::variant<Add, Update, LinkAudio, Delete, Sweep, RemoveAudio, Clear>;

    Case value;

    DictationHistoryChange(Add change) : value(std::move(change)) {}
    DictationHistoryChange(Update change) : value(std::move(change)) {}
    DictationHistoryChange(LinkAudio change) : value(std::move(change)) {}
    DictationHistoryChange(Delete change) : value(change) {}
    DictationHistoryChange(Sweep change) : value(change) {}
    DictationHistoryChange(RemoveAudio change) : value(change) {}
    DictationHistoryChange(Clear change) : value(change) {}

    // Changes `records` in place; records are told apart by id and the ones
    // that stay keep their order. Never fails. True when the records differ
    // afterwards (a change that finds nothing to do, or sets what is already
    // there, changes nothing).
    bool apply(DictationRecordList& records) const;
    bool apply(std::vector<DictationRecord>& records) const;

    bool operator==(const DictationHistoryChange&) const = default;
};

}  // namespace auren
