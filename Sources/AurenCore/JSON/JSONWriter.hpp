#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// Writes JSON text straight from a record, with no tree in between, byte for
// byte as AurenJSON::encode writes the record's tree: the same key order,
// indentation, number forms and escaping. It refuses what encoding refuses,
// with the same messages (JSONEncodingError), and it refuses a key that does
// not follow the one before it in the same object (std::logic_error): keys
// are written in ascending byte order, as the tree would sort them.
//
// A record becomes writable this way with a function found by
// argument-dependent lookup, next to its to_json:
//   void writeJSON(JSONWriter& writer, const Record& value);
class JSONWriter {
public:
    explicit JSONWriter(bool pretty);

    // A writer that begins inside `depth` open levels, the innermost an
    // array that has elements before these when `afterElement`: a run of
    // that array's elements written apart, with the commas, line feeds and
    // indentation they have in the whole text. Closing the array (endArray)
    // writes its end as the whole text has it; take() accepts the array
    // open or closed.
    static JSONWriter insideArray(bool pretty, std::size_t depth, bool afterElement);

    // Leaves the array that is the value of the member `name` of the
    // top-level object empty: writeJSON of a list asks listLeftEmpty()
    // after opening it and then writes no elements. Room asked for
    // (reserve) is then not taken: it is asked for the whole record.
    void leaveListEmpty(std::string_view name);
    bool listLeftEmpty() const noexcept { return !levels_.empty() && levels_.back().leftEmpty; }
    // Where that array's '[' lies in the text, once it is written.
    std::optional<std::size_t> emptyListAt() const noexcept { return emptyListAt_; }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The key of the next member of the open object.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(double value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void boolean(bool value);

    // Room for `bytes` more of text, so that a large record is written
    // without copying what came before each time the text outgrows its room.
    void reserve(std::size_t bytes);
    bool pretty() const noexcept { return pretty_; }
    // The bytes of text written so far.
    std::size_t written() const noexcept { return used_; }

    // The text written so far; the writer is empty afterwards.
    std::string take();

private:
    struct Level {
        bool object = false;
        bool empty = true;
        bool hasKey = false;
        std::string_view lastKey{};
        bool leftEmpty = false;  // the array leaveListEmpty names
    };

    void beforeValue();
    void newLine(std::size_t depth);
    void escaped(std::string_view text);
    // Room for `bytes` more after the text written so far; `used_` moves on
    // by what is written there.
    char* room(std::size_t bytes) {
        if (out_.size() - used_ < bytes) grow(bytes);
        return out_.data() + used_;
    }
    void grow(std::size_t bytes);
    void put(char c);
    void put(std::string_view text);

    std::string out_;  // the text so far is its first used_ bytes; the rest is room
    std::size_t used_ = 0;
    std::vector<Level> levels_;
    std::size_t baseDepth_ = 0;       // levels open from the start (insideArray)
    std::string_view emptyMember_{};  // leaveListEmpty's member
    std::optional<std::size_t> emptyListAt_{};
    bool pretty_;
};

// The values every record is made of, each for its exact type only: a type
// that merely converts to one of them keeps its own to_json.
template <class T>
    requires std::same_as<T, std::string>
void writeJSON(JSONWriter& writer, const T& value) {
    writer.string(value);
}

template <class T>
    requires std::same_as<T, Date>
void writeJSON(JSONWriter& writer, const T& value) {
    writer.string(ISO8601::format(value));
}

template <class T>
    requires std::same_as<T, bool>
void writeJSON(JSONWriter& writer, T value) {
    writer.boolean(value);
}

template <class T>
    requires std::floating_point<T>
void writeJSON(JSONWriter& writer, T value) {
    writer.number(static_cast<double>(value));
}

template <class T>
    requires std::integral<T> && (!std::same_as<T, bool>)
void writeJSON(JSONWriter& writer, T value) {
    if constexpr (std::is_signed_v<T>) {
        writer.integer(static_cast<std::int64_t>(value));
    } else {
        writer.unsignedInteger(static_cast<std::uint64_t>(value));
    }
}

template <ClosedStringEnum E>
void writeJSON(JSONWriter& writer, const E& value) {
    writer.string(rawValue(value));
}

template <class Code>
void writeJSON(JSONWriter& writer, const OpenStringCode<Code>& code) {
    writer.string(code.rawValue);
}

template <class T>
concept DirectlyWritableJSON = requires(JSONWriter& writer, const T& value) { writeJSON(writer, value); };

template <DirectlyWritableJSON T>
void writeJSON(JSONWriter& writer, const std::vector<T>& values) {
    writer.beginArray();
    if (!writer.listLeftEmpty()) {
        for (const auto& value : values) writeJSON(writer, value);
    }
    writer.endArray();
}

// One member of the open object.
template <class T>
void writeMember(JSONWriter& writer, std::string_view key, const T& value) {
    writer.key(key);
    writeJSON(writer, value);
}

// One member, written only when the optional holds a value.
template <class T>
void writeMemberIfPresent(JSONWriter& writer, std::string_view key, const std::optional<T>& value) {
    if (value) writeMember(writer, key, *value);
}

}  // namespace auren
