#pragma once

#include <filesystem>

#include "AurenStorage/Session/EventJournal.hpp"
#include "AurenStorage/Session/RecoveryReport.hpp"

namespace auren {

// What an interrupted session left behind, read without changing anything
// and without a lock. Also reachable as SessionArchive::<name>.
struct RecoveryInspection {
    // The events of the session's journal that count, in file order: lines
    // that decode, with a kind and a sequence from 1 below Int64 max that
    // never goes back. Damaged lines are counted, a torn final line is
    // reported, nothing is thrown for either. Reads only.
    static EventJournal readEvents(const std::filesystem::path& folder);
    // What an interrupted session left behind: the manifest or why it is
    // unusable, the journal, and chunks missing, corrupt or on disk but not
    // listed. Reads only and takes no lock.
    static RecoveryReport inspectRecovery(const std::filesystem::path& folder);
};

}  // namespace auren
