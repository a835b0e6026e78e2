#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace auren {

// The advisory lock that serialises the writers of one of the small
// user-wide lists (the word list, the pronunciation list) across threads and
// processes. The lock file lies beside the list, always under the same name;
// it stays empty and is never removed. Each use opens its own descriptor, so
// two holders in one process exclude each other as well; a holder waits
// without limit. Not re-entrant.
struct WordListStoreLock {
    std::string fileName;  // "words.json.lock"
    std::string subject;   // "word list": "Cannot open the word list lock: ..."

    static WordListStoreLock words();
    static WordListStoreLock pronunciations();

    // Creates `folder` (0700) when missing, takes the lock on
    // `folder/<fileName>` (created 0600 under the umask, never through a
    // link), runs `body` and releases the lock whether `body` returned or
    // threw. Throws AurenError::io "Cannot open the <subject> lock: <reason>."
    // or "Cannot lock the <subject>: <reason>.", or the folder's error.
    void run(const std::filesystem::path& folder, const std::function<void()>& body) const;
};

}  // namespace auren
