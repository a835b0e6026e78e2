#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Base/ErasedCall.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

// The file that holds the user's word list, "words.json" in the support
// folder, and the one piece of code that reads and writes it.
//
// The app and any number of tool runs use the file at once: writers take an
// advisory lock on "words.json.lock" beside it and do their read, change and
// write under it; readers take no lock and rely on the file only ever being
// replaced whole. The change stamp, taken from the file's metadata alone,
// tells a long-running process that someone else changed the file.
//
// The store holds nothing but its path and the environment whose file and
// lock steps it makes (the host's by default); copy it freely, use it from
// any thread.
class WordListStore {
public:
    // The largest file that is read.
    static constexpr std::int64_t maxBytes = 4'194'304;
    static const std::string fileName;  // "words.json"

    // What the file's metadata says: inode, size in bytes, and the times of
    // the last content change and the last status change, each as whole
    // seconds since 1970 and nanoseconds. A replacing write gives the file a
    // new inode, so the stamp changes even when size and times match.
    struct Stamp {
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::array<std::int64_t, 2> modified{};
        std::array<std::int64_t, 2> changed{};

        bool operator==(const Stamp&) const = default;
    };

    template <class Result>
    struct Update {
        WordList list;                // the list after the body
        Result result;                // what the body returned (std::monostate for none)
        std::optional<Stamp> stamp;   // the file's stamp after the write; absent without a file
    };

    // "words.json" in the support folder.
    static std::filesystem::path defaultURL();

    // Touches nothing on disk. The file and lock steps are those of `env`.
    explicit WordListStore(std::filesystem::path url, const SystemEnv& env);

    const std::filesystem::path& url() const noexcept { return url_; }

    // The list on disk, read without the lock; a missing file is the empty
    // list. A newer schema is refused as unavailable ("words.json was written
    // by a newer Murmel (schema <n>)."), anything else that does not decode
    // as "words.json is damaged or was not written by Murmel."; the read's
    // own errors (a link, not a regular file, over the cap) pass through.
    WordList load() const;

    // Reads, changes and writes the list under the lock. `body` gets the
    // list to change in place; when it throws, nothing is written. A list the
    // body left equal is not rewritten, but an existing file is still
    // flushed, then its folder. The stamp is taken under the lock right after
    // the write. `body` must not update this store again: it would wait for
    // its own lock forever.
    template <class Body>
    auto update(Body&& body) const {
        WordList list;
        std::optional<Stamp> stamp;
        auto result = callErasedValue<WordList>([&](const auto& erased) { stamp = updateList(erased, list); }, body);
        return Update<decltype(result)>{std::move(list), std::move(result), std::move(stamp)};
    }

    // The folder that holds `url` (and the lock file), as an absolute path.
    static std::filesystem::path folderOf(const std::filesystem::path& url);

    // The file's stamp now (one lstat; a final link is described, not
    // followed); absent when it cannot be taken. Take it before loading: a
    // change landing in between then shows at the next comparison.
    std::optional<Stamp> stamp() const noexcept;

private:
    // The whole update; `list` receives the list after `change`.
    std::optional<Stamp> updateList(const std::function<void(WordList&)>& change, WordList& list) const;
    void withLock(const std::function<void()>& body) const;

    std::filesystem::path url_;
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
