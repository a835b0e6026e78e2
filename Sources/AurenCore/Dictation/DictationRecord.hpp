#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One kept dictation: what was written and where, the text as it was heard,
// what the text pipeline fixed, how writing ended, how long it took and the
// kept recording. It is one JSON line of the history file, and every text the
// history shows about a dictation is derived from it here, so the app and the
// tool use the same words.
//
// The constructor applies the rules of a newly made record; a record read from
// JSON (or built field by field) keeps its values as they are.
struct DictationRecord {
    static constexpr std::int64_t currentSchemaVersion = 1;

    enum class OutcomeKind { inserted, typed, needsCopy, unverified, targetChanged };

    // How writing into the target field ended.
    struct Outcome {
        OutcomeKind kind = OutcomeKind::inserted;
        std::optional<std::string> reason;  // a sentence saying why writing failed
        bool partial = false;               // some but not all of the text was written

        // True when the whole text went in.
        bool wasWritten() const noexcept;

        static const Outcome transcriptDiffers;
        static const Outcome transcriptEmpty;

        // The outcome of a write that failed or stopped part-way. `rest` is what
        // remained unwritten, absent when it could not be told.
        static Outcome afterFailure(const std::string& reason, const std::optional<std::string>& rest, bool wroteAny,
                                    bool typed, bool unverified, bool targetMoved);
        static Outcome notWritten(std::optional<std::string> reason, bool unverified, bool targetMoved, bool partial);

        bool operator==(const Outcome&) const = default;
    };

    // What the text pipeline changed.
    struct Fixes {
        bool fillersRemoved = false;
        std::int64_t corrections = 0;     // from the correction list
        std::int64_t aiChangedWords = 0;  // changed by the model-assisted fix
        std::int64_t codeSpans = 0;       // spoken paths or commands written as code

        bool isEmpty() const noexcept;

        bool operator==(const Fixes&) const = default;
    };

    // The kept recording: a file name inside the history's audio folder and its length.
    struct Audio {
        std::string file;
        double seconds = 0;

        Audio() = default;
        // Stores `seconds` when finite and not negative, else 0.
        Audio(std::string file, double seconds);

        // "<UPPER-CASE UUID>.m4a"
        static std::string fileName(const UUID& id);

        bool operator==(const Audio&) const = default;
    };

    // The text before a fix as it was written and what remained to write.
    struct Written {
        std::string written;
        std::optional<std::string> rest;
    };

    // The final text of a dictation and how many of its words the fix changed.
    struct EndText {
        std::string text;
        std::int64_t aiChangedWords = 0;

        bool operator==(const EndText&) const = default;
    };

    std::int64_t schemaVersion = currentSchemaVersion;
    UUID id;
    Date date{};
    std::optional<std::string> app;  // the application written to, when known
    std::string language;
    std::string text;                      // written, or to be written
    std::optional<std::string> unwritten;  // the part of `text` not written when writing stopped part-way
    std::string heard;                     // as recognised, before fixes
    Fixes fixes;
    Outcome outcome;
    double seconds = 0;
    std::int64_t words = 0;
    std::optional<Audio> audio;
    std::optional<bool> terminal;  // true when the text went to a terminal; never made false

    // What a new record is made from, written with designated initialisers:
    // DictationRecord({.id = id, .date = now, .language = "en-US", .text = text, .heard = heard}).
    struct Parts {
        UUID id;
        Date date{};
        std::optional<std::string> app;
        std::string language;
        std::string text;
        std::string heard;
        std::optional<std::string> unwritten;
        Fixes fixes;
        Outcome outcome;
        double seconds = 0;
        std::optional<std::int64_t> words;  // absent: counted from `text`
        std::optional<Audio> audio;
        std::optional<bool> terminal;
    };

    DictationRecord() = default;

    // A new record. `unwritten` is kept only when it is not blank and the
    // outcome is partial; `seconds` that is negative, NaN or infinite becomes
    // 0 (infinity could never be written to the history file); absent `words`
    // are counted from `text`; a false `terminal` is stored as absent.
    explicit DictationRecord(Parts parts);

    // Words as a word-by-word walk of the text finds them; spaces and punctuation are no words.
    static std::int64_t wordCount(std::string_view text);

    // A dictation's id as the JSON forms of the history and of its reruns
    // hold it: written as the UUID's upper-case text, read from its text in
    // either case; anything else fails the reading.
    static nlohmann::json writtenID(const UUID& id);
    static UUID readID(const JSONReader& reader);

    // The final text and the AI-changed word count when a dictation ends.
    // `inserted` is what was inserted while the user was still speaking;
    // `coded` is the written text and rest before the fix, when there is one.
    static EndText endText(const std::string& recognized, bool fixChanged, const std::string& fixedWritten,
                           const std::optional<std::string>& rest, const std::string& inserted,
                           const std::optional<Written>& coded);

    // What Copy puts on the clipboard: the unwritten part when there is one.
    const std::string& copyText() const noexcept;
    // True when the fixes changed the words (not only capitals or end punctuation).
    bool wasFixed() const;

    std::string resultText() const;
    std::string fixesText() const;
    std::string lengthText() const;
    std::optional<std::string> badge() const;

    // Case- and accent-insensitive search in `text`, `heard` and `app`; a blank
    // query matches every record.
    bool matches(std::string_view query) const;

    bool operator==(const DictationRecord&) const = default;
};

inline const DictationRecord::Outcome DictationRecord::Outcome::transcriptDiffers{
    DictationRecord::OutcomeKind::unverified, "The final transcript differs from the text inserted while you spoke.",
    false};
inline const DictationRecord::Outcome DictationRecord::Outcome::transcriptEmpty{
    DictationRecord::OutcomeKind::unverified,
    "The final transcript came back empty after text was inserted while you spoke.", false};

constexpr std::array<EnumCase<DictationRecord::OutcomeKind>, 5> enumCases(DictationRecord::OutcomeKind) {
    using Kind = DictationRecord::OutcomeKind;
    return {{{Kind::inserted, "inserted"},
             {Kind::typed, "typed"},
             {Kind::needsCopy, "needsCopy"},
             {Kind::unverified, "unverified"},
             {Kind::targetChanged, "targetChanged"}}};
}

void to_json(nlohmann::json& j, const DictationRecord::Outcome& value);
void fromJSON(const JSONReader& reader, DictationRecord::Outcome& value);
void to_json(nlohmann::json& j, const DictationRecord::Fixes& value);
void fromJSON(const JSONReader& reader, DictationRecord::Fixes& value);
void to_json(nlohmann::json& j, const DictationRecord::Audio& value);
void fromJSON(const JSONReader& reader, DictationRecord::Audio& value);
void to_json(nlohmann::json& j, const DictationRecord& value);
void fromJSON(const JSONReader& reader, DictationRecord& value);

}  // namespace auren
