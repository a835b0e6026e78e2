#pragma once

#include <cstdint>
#include <filesystem>

#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Session/EventJournal.hpp"
#include "AurenStorage/Session/JournalSnapshot.hpp"
#include "AurenStorage/Session/RecoveryReport.hpp"

namespace auren {

// What an interrupted session left behind, read without changing anything
// and without a lock. Also reachable as SessionArchive::<name>.
struct RecoveryInspection {
    // The events of the session's journal that count, in file order: lines
    // that decode, with a kind and a sequence from 1 below Int64 max that
    // never goes back. Damaged lines are counted, a torn final line is
    // reported, nothing is thrown for either. Reads only.
    static EventJournal readEvents(const std::filesystem::path& folder, const SystemEnv& env);
    // The same for the session folder open as `folder` (which stays the
    // caller's): its journal is read in that folder, with the same limit.
    static EventJournal readEvents(int folder, const SystemEnv& env);
    // How many lines of the journal in the session folder open as `folder`
    // readEvents would skip as unreadable, without keeping its events
    // (JournalLineCount); the same reading and limit.
    static std::int64_t countUnreadableLines(int folder, const SystemEnv& env);
    // readEvents, keeping the bytes the journal was decoded from.
    static JournalSnapshot readEventSnapshot(const std::filesystem::path& folder, const SystemEnv& env);
    // The bytes of the session's journal, none when it has none; the checks
    // and limits of readEvents.
    static std::optional<std::string> readEventBytes(const std::filesystem::path& folder, const SystemEnv& env);
    // The events of journal bytes, counted as readEvents counts them.
    static EventJournal decodeEvents(std::string_view bytes);
    // What an interrupted session left behind: the manifest or why it is
    // unusable, the journal, and chunks missing, corrupt or on disk but not
    // listed. Reads only and takes no lock.
    static RecoveryReport inspectRecovery(const std::filesystem::path& folder, const SystemEnv& env);
};

}  // namespace auren
