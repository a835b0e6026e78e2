#pragma once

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
#include "AurenCore/Vocabulary/PronunciationList.hpp"

namespace auren {

// The file that holds the user's say-as respellings, "pronunciations.json"
// in the support folder. Writers serialise on "pronunciations.json.lock"
// beside it, as the word list's writers do on theirs; readers take no lock.
// The file is schema-versioned and checked after decoding; an update that
// changes nothing touches nothing on disk.
class PronunciationStore {
public:
    // The largest file that is read.
    static constexpr std::int64_t maxBytes = 4'194'304;
    static const std::string fileName;  // "pronunciations.json"

    template <class Result>
    struct Update {
        PronunciationList list;  // the list after the body
        Result result;           // what the body returned (std::monostate for none)
    };

    // "pronunciations.json" in the support folder.
    static std::filesystem::path defaultURL();

    // Touches nothing on disk. The file and lock steps are those of `env`.
    explicit PronunciationStore(std::filesystem::path url, const SystemEnv& env);

    const std::filesystem::path& url() const noexcept { return url_; }

    // The list on disk, read without the lock; a missing file is the empty
    // list. A newer or unsupported schema version is refused with the
    // versioned files' messages; bytes that do not decode, or a list that
    // breaks a rule of `validate`, are "pronunciations.json is damaged or was
    // not written by Murmel.".
    PronunciationList load() const;

    // Reads, changes and writes the list under the lock; when `body` throws
    // or leaves the list equal, nothing is written. `body` must not update
    // this store again.
    template <class Body>
    auto update(Body&& body) const {
        PronunciationList list;
        auto result = callErasedValue<PronunciationList>([&](const auto& erased) { updateList(erased, list); }, body);
        return Update<decltype(result)>{std::move(list), std::move(result)};
    }

    // The rules a stored list must keep, checked in stored order: each
    // written form and say-as text already collapsed, non-empty and at most
    // 100 characters; no written form twice (letter case counts); at most
    // 1000 entries. Throws AurenError::invalidInput "<file> is damaged or was
    // not written by Murmel." at the first rule broken.
    static void validate(const PronunciationList& list, const std::string& file);

private:
    void updateList(const std::function<void(PronunciationList&)>& change, PronunciationList& list) const;

    std::filesystem::path url_;
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
