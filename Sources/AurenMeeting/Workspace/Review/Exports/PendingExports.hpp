#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The sessions whose transcript exports still need rewriting after their
// review closed, kept in the user's defaults so that a later review of the
// meeting, possibly in another run of the app, makes the rewrite.
//
// `key` holds the marked session IDs as an array of strings without
// duplicates, in ascending order (removed with the last one);
// `generationKey` an object counting, for each session ID ever marked, how
// many times it was marked (entries are never removed).
//
// Reading never fails: a missing or unreadable value is empty (a list with
// an element that is not a string, a count that is not an integer). Every
// change is a locked read-change-write, so that writers in other processes
// lose nothing; a change that cannot be written (a damaged defaults file)
// throws.
struct PendingExports {
    static constexpr std::string_view key = "meeting.exportsPending";
    static constexpr std::string_view generationKey = "meeting.exportsPendingGeneration";

    UserDefaults defaults;

    std::set<std::string> sessionIDs() const;
    bool contains(const std::string& sessionID) const;
    // How many times the session was marked; absent when never.
    std::optional<std::int64_t> generation(const std::string& sessionID) const;

    // Raises the session's generation by one (an unreadable count object is
    // replaced by one holding only this session), then adds the session to
    // the list. Two locked changes, the generation first, so that a clear
    // tested against the old generation never removes this mark.
    void mark(const std::string& sessionID) const;
    // Removes the session from the list; the generation stays.
    void clear(const std::string& sessionID) const;
    // clear() only when the session's generation (0 when never marked)
    // equals `generation`, tested under the same lock as the removal: a
    // caller that read generation() before rewriting the exports leaves a
    // session marked again meanwhile marked.
    void clear(const std::string& sessionID, std::int64_t ifGeneration) const;
};

}  // namespace auren
