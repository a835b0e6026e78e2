#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/SideBySide.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/JSON/JSONArrayParts.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren {

// Reads a record straight from the events of its text (JSONTokenizer), with
// no tree in between: the fast way to read large files. It accepts only what
// the strict reader (JSONReader) accepts and reads it to the same record;
// everything else, and a few things the strict reader would accept (a key
// given twice, a whole number written with a fraction, nesting deeper than
// AurenJSON::maximumDepth, text the tokenizer leaves to nlohmann's parser),
// it declines without saying why, and the caller reads the text again the
// strict way, which words the refusal.
//
// A record becomes readable this way with a function found by
// argument-dependent lookup, next to its fromJSON, naming the same members
// with the same types, required or optional as fromJSON reads them:
//   void readJSONMembers(JSONMembers& members, Record& value);
// Members of a type without one are gathered into a tree and read by its
// fromJSON; lists (std::vector) and tables keyed by text
// (std::map<std::string, T>) are read element by element.
class JSONStreamReader;

// What the reader hands a member: one scalar value of the text.
struct JSONStreamScalar {
    enum class Kind { null, boolean, integer, unsignedInteger, number, string };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0;
    std::string_view text;  // valid until the next event
};

// How the value of one place in a record is read: a scalar, or the start of
// an object or an array. Each returns false when the value does not fit.
struct JSONStreamSlotOps {
    bool (*scalar)(void* target, const JSONStreamScalar& value);
    bool (*beginObject)(void* target, JSONStreamReader& reader);
    bool (*beginArray)(void* target, JSONStreamReader& reader);
};

// A place the next value is read into; no ops: the value is skipped.
struct JSONStreamSlot {
    void* target = nullptr;
    const JSONStreamSlotOps* ops = nullptr;
};

template <class T>
JSONStreamSlot jsonStreamSlot(T& field);

// One member of a record as its readJSONMembers names it: its name, where it
// lies in the record, how its value is read and whether it is required.
struct JSONMemberEntry {
    std::string_view name;
    std::ptrdiff_t offset = 0;
    const JSONStreamSlotOps* ops = nullptr;
    bool required = false;
};

// The members of a record type in the order of their names, the order the
// writer puts keys in: the reader looks for a key's member from the one after
// the last key's on. A record type with more than 64 members
// or a name given twice is not read this way.
struct JSONMemberTable {
    std::vector<JSONMemberEntry> entries;
    std::uint64_t requiredBits = 0;  // bit i: entries[i] is required
    bool usable = false;

    explicit JSONMemberTable(std::vector<JSONMemberEntry> members);
    // The index of the member named `key`, looked for from `hint` on first; or
    // entries.size() for a key no member has.
    std::size_t find(std::string_view key, std::size_t hint) const noexcept;
};

// What a record's readJSONMembers is given: each member is offered in turn,
// once, to make the table of its type.
class JSONMembers {
public:
    template <class T>
    void required(std::string_view name, T& field) {
        offer(name, field, true);
    }
    template <class T>
    void optional(std::string_view name, std::optional<T>& field) {
        offer(name, field, false);
    }

private:
    template <class T>
    friend const JSONMemberTable& jsonMemberTable();

    explicit JSONMembers(const void* record) noexcept : record_(static_cast<const char*>(record)) {}

    template <class T>
    void offer(std::string_view name, T& field, bool required) {
        entries_.push_back(
            {name, reinterpret_cast<const char*>(&field) - record_, jsonStreamSlot(field).ops, required});
    }

    const char* record_;
    std::vector<JSONMemberEntry> entries_;
};

template <class T>
concept JSONStreamReadable = requires(JSONMembers& members, T& value) { readJSONMembers(members, value); };

// A record with one list that may be very long (a transcript's segments)
// also names that list, by a function found by argument-dependent lookup:
//   JSONLargeList<Element> largeJSONList(Record& value);
// A long text of it has the list's elements read in runs on several threads
// (JSONStreamReader::decodeInParts), to the same record.
template <class Element>
struct JSONLargeList {
    using value_type = Element;
    std::string_view name;
    std::vector<Element>* list = nullptr;
};

template <class T>
concept JSONLargeListRecord = JSONStreamReadable<T> && requires(T& value) {
    { largeJSONList(value).list } -> std::convertible_to<const void*>;
};

// What JSONStreamReader::decode reads: such a record, or a list of them.
template <class T>
inline constexpr bool jsonStreamDecodable = JSONStreamReadable<T>;
template <class T>
inline constexpr bool jsonStreamDecodable<std::vector<T>> = jsonStreamDecodable<T>;
template <class T>
concept JSONStreamDecodable = jsonStreamDecodable<T>;

// The member table of a record type, made once from its readJSONMembers
// offering the members of a record made for the purpose.
template <class T>
const JSONMemberTable& jsonMemberTable() {
    static const JSONMemberTable table = [] {
        T record{};
        JSONMembers members(&record);
        readJSONMembers(members, record);
        return JSONMemberTable(std::move(members.entries_));
    }();
    return table;
}

class JSONStreamReader {
public:
    using json = nlohmann::json;

    // The record `text` holds, or nothing when this reader declines it. A
    // record with a large list whose text is at least partsThreshold long
    // is read in parts first (decodeInParts); what that does not read is
    // read whole, as a shorter text is.
    template <class T>
        requires JSONStreamDecodable<T>
    static std::optional<T> decode(std::string_view text) {
        if constexpr (JSONLargeListRecord<T>) {
            const std::size_t parts = partsFor(text.size());
            if (parts > 1) {
                if (std::optional<T> value = decodeInParts<T>(text, parts)) return value;
            }
        }
        return decodeWhole<T>(text);
    }

    // The same, on the calling thread alone.
    template <class T>
        requires JSONStreamDecodable<T>
    static std::optional<T> decodeWhole(std::string_view text) {
        std::optional<T> value(std::in_place);
        JSONStreamReader reader(jsonStreamSlot(*value));
        if (!reader.read(text)) return std::nullopt;
        return value;
    }

    // The shortest text read in parts, the least share of it a part is
    // given, and the most parts.
    static constexpr std::size_t partsThreshold = std::size_t{1} << 20;
    static constexpr std::size_t bytesPerPart = std::size_t{192} << 10;
    static constexpr std::size_t maximumParts = 10;

    // How many parts a text of `size` bytes is read in with `cores` cores
    // (1: whole); the first uses those the process may run on.
    static std::size_t partsFor(std::size_t size);
    static std::size_t partsFor(std::size_t size, std::size_t cores) noexcept;

    // The record `text` holds, its large list read in up to `parts` runs of
    // elements at once, one on the calling thread and the others on threads
    // of their own, joined before it returns, and the rest of the record
    // beside them; then the runs joined in order. Nothing when the text is
    // not laid out to be cut (JSONArrayParts) or any run or the rest is
    // declined or read as anything but one list of one or more elements:
    // the whole text is then read as decodeWhole reads it, which gives the
    // same record whenever this one gives one.
    template <class T>
        requires JSONLargeListRecord<T>
    static std::optional<T> decodeInParts(std::string_view text, std::size_t parts) {
        using Element = typename decltype(largeJSONList(std::declval<T&>()))::value_type;
        using Run = std::vector<std::vector<Element>>;
        std::optional<JSONArrayParts> places;
        {
            T probe{};
            places = JSONArrayParts::find(text, largeJSONList(probe).name, parts);
        }
        if (!places) return std::nullopt;
        std::optional<T> rest;
        std::vector<std::optional<Run>> runs(places->count());
        auto readPart = [&](std::size_t part) {
            if (part == 0) {
                rest = decodeWhole<T>(places->hollow(text));
                if (!rest) return false;
            }
            std::optional<Run>& run = runs[part];
            run = decodeWhole<Run>(places->run(text, part));
            return run && run->size() == 1 && !run->front().empty();
        };
        std::vector<char> read(places->count(), 0);  // one byte a part, each written by its own thread
        runSideBySide(places->count(), [&](std::size_t part) noexcept {
            try {
                read[part] = readPart(part) ? 1 : 0;
            } catch (...) {
                // a part that throws is declined
            }
        });
        if (std::find(read.begin(), read.end(), char{0}) != read.end()) return std::nullopt;
        // The hollow record's list is empty: the first run becomes it.
        std::vector<Element>& list = *largeJSONList(*rest).list;
        list = std::move(runs.front()->front());
        std::size_t total = list.size();
        for (std::size_t part = 1; part < runs.size(); ++part) total += runs[part]->front().size();
        list.reserve(total);
        for (std::size_t part = 1; part < runs.size(); ++part) {
            for (Element& element : runs[part]->front()) list.push_back(std::move(element));
        }
        return rest;
    }

    ~JSONStreamReader();
    JSONStreamReader(const JSONStreamReader&) = delete;
    JSONStreamReader& operator=(const JSONStreamReader&) = delete;

    // The events of the text (JSONTokenHandler).
    bool null();
    bool boolean(bool value);
    bool integer(std::int64_t value);
    bool unsignedInteger(std::uint64_t value);
    bool number(double value);
    bool string(std::string_view value);
    bool key(std::string_view value);
    bool startObject();
    bool endObject();
    bool startArray();
    bool endArray();

    // For the slot ops: a record's members follow; an array's elements
    // follow; a table's entries follow; an object or array (`object`)
    // follows that is gathered into a tree and handed to `finish` when it
    // ends.
    using ElementFunction = JSONStreamSlot (*)(void* target);
    // The place of the entry `key` of a table: no ops when the table has it
    // already (a key given twice, which the strict reader decides).
    using EntryFunction = JSONStreamSlot (*)(void* target, std::string_view key);
    using FinishFunction = bool (*)(void* target, const json& tree);
    void beginRecord(void* target, const JSONMemberTable& members);
    void beginElements(void* target, ElementFunction element);
    void beginEntries(void* target, EntryFunction entry);
    bool beginTree(void* target, FinishFunction finish, bool object);

private:
    struct Frame {
        void* target;
        const JSONMemberTable* members;  // a record; null for an array or a table
        ElementFunction element;         // an array
        EntryFunction entry;             // a table
        std::uint64_t seen;              // the members read, by their bits
        std::size_t next;                // where the next key's member is looked for first
    };
    struct Tree;

    explicit JSONStreamReader(JSONStreamSlot root);
    bool read(std::string_view text);
    JSONStreamSlot nextSlot();
    bool scalar(const JSONStreamScalar& value);
    bool enter();
    // The shared steps of opening and closing an object or an array.
    bool open(bool object);
    bool closeTree(bool object);

    JSONStreamSlot root_;
    JSONStreamSlot pending_{};
    bool pendingRequired_ = false;
    std::vector<Frame> frames_;
    std::unique_ptr<Tree> tree_;
    std::size_t skipDepth_ = 0;
    std::size_t depth_ = 0;
};

// ---- the slot ops of each kind of member --------------------------------------

namespace jsonstream {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsTable : std::false_type {};
template <class T>
struct IsTable<std::map<std::string, T>> : std::true_type {};

// The scalar as the tree would hold it.
nlohmann::json scalarTree(const JSONStreamScalar& value);

// Reads `tree` with the strict reader; false when it refuses.
template <class T>
bool decodeTree(void* target, const nlohmann::json& tree) {
    try {
        *static_cast<T*>(target) = JSONReader(tree).decode<T>();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

template <class T>
bool readInteger(T& out, const JSONStreamScalar& value) {
    if (value.kind == JSONStreamScalar::Kind::unsignedInteger) {
        if (value.unsignedInteger > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(value.unsignedInteger);
        return true;
    }
    if (value.kind == JSONStreamScalar::Kind::integer) {
        if (value.integer < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return false;
        if (value.integer > 0 &&
            static_cast<std::uint64_t>(value.integer) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return false;
        out = static_cast<T>(value.integer);
        return true;
    }
    return false;  // a whole number written with a fraction is left to the strict reader
}

template <class T>
bool scalar(void* target, const JSONStreamScalar& value) {
    using Kind = JSONStreamScalar::Kind;
    T& field = *static_cast<T*>(target);
    if constexpr (IsOptional<T>::value) {
        if (value.kind == Kind::null) {
            field.reset();
            return true;
        }
        return scalar<typename T::value_type>(&field.emplace(), value);
    } else if constexpr (std::same_as<T, std::string>) {
        if (value.kind != Kind::string) return false;
        field.assign(value.text);
        return true;
    } else if constexpr (std::same_as<T, bool>) {
        if (value.kind != Kind::boolean) return false;
        field = value.boolean;
        return true;
    } else if constexpr (std::same_as<T, double>) {
        switch (value.kind) {
            case Kind::integer: field = static_cast<double>(value.integer); return true;
            case Kind::unsignedInteger: field = static_cast<double>(value.unsignedInteger); return true;
            case Kind::number: field = value.number; return true;
            default: return false;
        }
    } else if constexpr (std::integral<T>) {
        return readInteger(field, value);
    } else if constexpr (std::same_as<T, Date>) {
        if (value.kind != Kind::string) return false;
        const auto date = ISO8601::parse(value.text);
        if (!date) return false;
        field = *date;
        return true;
    } else if constexpr (ClosedStringEnum<T>) {
        if (value.kind != Kind::string) return false;
        const auto raw = fromRawValue<T>(value.text);
        if (!raw) return false;
        field = *raw;
        return true;
    } else if constexpr (IsVector<T>::value || IsTable<T>::value || JSONStreamReadable<T>) {
        return false;
    } else {
        return decodeTree<T>(target, scalarTree(value));
    }
}

template <class T>
JSONStreamSlot element(void* target) {
    auto& values = *static_cast<T*>(target);
    values.emplace_back();
    return jsonStreamSlot(values.back());
}

template <class T>
JSONStreamSlot entry(void* target, std::string_view key) {
    auto& table = *static_cast<T*>(target);
    const auto [place, added] = table.try_emplace(std::string(key));
    if (!added) return {};
    return jsonStreamSlot(place->second);
}

// The kinds read from scalars alone.
template <class T>
inline constexpr bool isScalar = std::same_as<T, std::string> || std::same_as<T, bool> || std::same_as<T, double> ||
                                 std::integral<T> || std::same_as<T, Date> || ClosedStringEnum<T>;

template <class T>
bool beginObject(void* target, JSONStreamReader& reader) {
    if constexpr (IsOptional<T>::value) {
        auto& field = *static_cast<T*>(target);
        return beginObject<typename T::value_type>(&field.emplace(), reader);
    } else if constexpr (JSONStreamReadable<T>) {
        // A type whose table cannot be used is left to the tree whole.
        const JSONMemberTable& members = jsonMemberTable<T>();
        if (!members.usable) return false;
        reader.beginRecord(target, members);
        return true;
    } else if constexpr (IsTable<T>::value) {
        static_cast<T*>(target)->clear();
        reader.beginEntries(target, &entry<T>);
        return true;
    } else if constexpr (isScalar<T> || IsVector<T>::value) {
        return false;
    } else {
        return reader.beginTree(target, &decodeTree<T>, true);
    }
}

template <class T>
bool beginArray(void* target, JSONStreamReader& reader) {
    if constexpr (IsOptional<T>::value) {
        auto& field = *static_cast<T*>(target);
        return beginArray<typename T::value_type>(&field.emplace(), reader);
    } else if constexpr (IsVector<T>::value) {
        reader.beginElements(target, &element<T>);
        return true;
    } else if constexpr (isScalar<T> || IsTable<T>::value || JSONStreamReadable<T>) {
        return false;
    } else {
        return reader.beginTree(target, &decodeTree<T>, false);
    }
}

template <class T>
inline constexpr JSONStreamSlotOps slotOps{&scalar<T>, &beginObject<T>, &beginArray<T>};

}  // namespace jsonstream

template <class T>
JSONStreamSlot jsonStreamSlot(T& field) {
    return {&field, &jsonstream::slotOps<T>};
}

}  // namespace auren
