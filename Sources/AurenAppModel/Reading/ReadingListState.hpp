#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenCore/Base/UUID.hpp"

namespace auren {

// The Reading list as the app holds it, shared by the controller and the
// parts it works through (the writes, the deletions). Used on the main
// executor only.
struct ReadingListState {
    // One line about the list as a whole: load problems, save failures,
    // deletion notes.
    std::optional<std::string> notice;
    // Every entry, newest first, those pending deletion included.
    std::vector<ReadingEntry> all;
    // The loaded list may be written.
    bool writable = false;
    // The list has been read and adopted.
    bool listLoaded = false;
    // The list's folder was unavailable when it was read.
    bool indexUnavailable = false;
    // Entries of a list that may not be written: shown, never changed.
    std::unordered_set<UUID> readOnly;
    // Readings being added whose first save has not answered.
    std::unordered_set<UUID> pendingAdditions;

    // The first entry with the id, none when there is none.
    ReadingEntry* find(const UUID& id) {
        for (ReadingEntry& entry : all)
            if (entry.id == id) return &entry;
        return nullptr;
    }
};

}  // namespace auren
