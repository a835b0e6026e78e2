#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenStorage/UniqueFD.hpp"

// The shared storage helpers the people store and its forget journal stand
// on: the identifier rule, the polled lock-file primitive, cutting a journal
// into lines and the backup exclusion of a folder. Each follows the one rule
// the whole storage layer uses, so that the people folder behaves like the
// session folders.
namespace auren::PeopleStoreSupport {

// True when `value` is not empty and every byte is an ASCII letter, digit,
// hyphen or underscore; no length limit.
bool validToken(std::string_view value) noexcept;

// Opens (creating with mode 0600 if needed, never through a symbolic link)
// the lock file `name` in the open `folder` and locks it exclusively, polling
// at most every 20 ms until `timeout` has passed on the boot clock; nothing
// when the lock stayed busy. A zero or negative time-out makes one attempt.
// Errors: "Cannot open the session lock: <reason>.", "The session lock <name>
// is not a regular file.", "Cannot lock the session: <reason>.".
std::optional<UniqueFD> acquireLock(const std::string& name, int folder, std::chrono::nanoseconds timeout);

// Unlocks and closes; a failed unlock is only logged.
void unlockAndClose(UniqueFD fd) noexcept;

// A journal's bytes cut at every line feed: the complete lines, without
// their line feeds, and whether bytes followed the last line feed.
struct JournalLineSplit {
    std::vector<std::string_view> lines;
    bool tornTail = false;
};
JournalLineSplit splitLines(std::string_view data);

// Marks the open file or folder as not to be backed up (the extended
// attribute user.xdg.robots.backup = "false"). A file system without user
// attributes is skipped; any other failure is "Cannot exclude <name> from
// backups: <reason>.".
void excludeFromBackup(int descriptor, const std::string& name);

}  // namespace auren::PeopleStoreSupport
