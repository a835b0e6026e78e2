#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Vocabulary/ListRefusals.hpp"

namespace auren {

// One say-as respelling: a written word or phrase and the text spoken in its
// place.
struct Pronunciation {
    std::string written;  // collapsed, 1 to 100 characters
    std::string sayAs;    // collapsed, 1 to 100 characters
    Date addedAt{};       // when the entry was added; a new say-as text keeps it

    // True when `written` holds no upper-case letter: such an entry matches
    // its written form in any case, any other entry only in its exact case.
    bool matchesAnyCase() const;

    // Both texts compare as canonical equivalents, the date exactly.
    bool operator==(const Pronunciation& other) const;
};

// The user's say-as respellings for reading aloud, in the order added. Text
// is compared as canonical equivalents and case-sensitively: "NASA" and
// "nasa" are two entries. Every operation keeps both texts of each entry
// collapsed, non-empty and at most 100 characters, the written forms
// distinct, and at most 1000 entries. Decoding takes the file as it is; the
// store checks it.
class PronunciationList {
public:
    static constexpr std::int64_t currentSchemaVersion = 1;
    static constexpr std::size_t maximumLength = 100;
    static constexpr std::size_t maximumEntries = 1000;

    // The outcome of `set`.
    struct Added {
        Pronunciation entry;
        bool operator==(const Added&) const = default;
    };
    struct Changed {
        Pronunciation entry;   // as it now stands
        std::string previous;  // its say-as text before
        bool operator==(const Changed&) const = default;
    };
    struct Unchanged {
        Pronunciation entry;
        bool operator==(const Unchanged&) const = default;
    };
    using Empty = ListRefusals::Empty;
    using TooLong = ListRefusals::TooLong;
    using Full = ListRefusals::Full;
    using SetOutcome = std::variant<Added, Changed, Unchanged, Empty, TooLong, Full>;

    struct Respelling {
        std::string text;                    // the text with the say-as texts put in
        std::vector<std::string> spellings;  // distinct say-as texts used, in order of first use
        bool operator==(const Respelling&) const = default;
    };

    // The empty list of the current schema.
    PronunciationList() = default;
    // Adds each entry in order as `set` would, with the entry's own date.
    explicit PronunciationList(const std::vector<Pronunciation>& entries);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const std::vector<Pronunciation>& entries() const noexcept { return entries_; }
    bool isEmpty() const noexcept { return entries_.empty(); }

    SetOutcome set(std::string_view written, std::string_view sayAs, Date at);
    std::optional<Pronunciation> remove(std::string_view written);
    std::optional<Pronunciation> entry(std::string_view written) const;

    // The text with every whole-word occurrence of a written form replaced by
    // its say-as text. Where matches overlap, the earlier, then the longer,
    // then the exact-case one wins, then the entry listed first.
    Respelling respelled(std::string_view text) const;

    bool operator==(const PronunciationList&) const = default;

    friend void fromJSON(const JSONReader& reader, PronunciationList& list);

private:
    // The first entry whose written form is canonically equal to `written`.
    std::optional<std::size_t> indexOf(std::string_view written) const;

    std::int64_t schemaVersion_ = currentSchemaVersion;
    std::vector<Pronunciation> entries_;
};

void to_json(nlohmann::json& j, const Pronunciation& entry);
void fromJSON(const JSONReader& reader, Pronunciation& entry);

// {"entries": [...], "schemaVersion": n}
void to_json(nlohmann::json& j, const PronunciationList& list);
void fromJSON(const JSONReader& reader, PronunciationList& list);

}  // namespace auren
