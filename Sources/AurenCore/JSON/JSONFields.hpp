#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

// One key of a record's JSON form and the member it holds.
template <class Record, class Member>
struct JSONField {
    const char* key;
    Member Record::*member;
};

// A required key that reading takes as `fallback` when it is missing or
// null (a key added after files without it were written); written always.
// Made with JSONFields::defaulted.
template <class Record, class Member>
struct JSONDefaultedField {
    const char* key;
    Member Record::*member;
    Member fallback;
};

namespace JSONFields {
// The ordinary reading of a value (JSONReader::decode), for a coded field
// whose written form differs only when it is written.
struct ReadAsIs {};
}  // namespace JSONFields

// A key whose value has a written form of its own (a path written as a file
// URL, a date written as a number, a number written rounded, a text checked
// when it is read): `encode` gives the value's tree, `decode` reads the value
// from its reader, whose fail() names the key's path. For a std::optional
// member both see the value it holds; whether the key is required follows
// the member, as for every field. Made with JSONFields::coded.
template <class Record, class Member, class Encode, class Decode>
struct JSONCodedField {
    const char* key;
    Member Record::*member;
    Encode encode;  // nlohmann::json(const Value&)
    Decode decode;  // Value(const JSONReader&), or JSONFields::ReadAsIs
};

// A record's JSON form written once, as the list of its fields, from which
// its encoder and its strict decoder both come:
//
//   constexpr auto turnFields = AUREN_JSON_FIELDS(Turn, id, start, end, speakerID);
//   void to_json(nlohmann::json& j, const Turn& value) { JSONFields::encode(j, value, turnFields); }
//   void fromJSON(const JSONReader& reader, Turn& out) { JSONFields::decode(reader, out, turnFields); }
//   void writeJSON(JSONWriter& writer, const Turn& value) { JSONFields::write<turnFields>(writer, value); }
//   void readJSONMembers(JSONMembers& members, Turn& value) { JSONFields::offer(members, value, turnFields); }
//
// Keys are the members' names (a field whose key differs is listed as a
// JSONField of its own, joined with std::tuple_cat). A member that is a
// std::optional is an optional key: written only when it holds a value,
// read as absent when missing or null; every other member is a required key
// (the reader's rules, JSONReader.hpp). Keys come out sorted whatever the
// order of the list, as every record's do (the direct writer puts them in
// that order when it is compiled). The strict reader and the stream reader
// take the keys in the list's order, so both report the same first fault.
// A list may hold coded fields (JSONCodedField) and defaulted ones
// (JSONDefaultedField) beside plain ones; such a list gives the encoder and
// the decoder (and, without coded fields, the direct writer).
namespace JSONFields {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsCoded : std::false_type {};
template <class Record, class Member, class Encode, class Decode>
struct IsCoded<JSONCodedField<Record, Member, Encode, Decode>> : std::true_type {};

template <class T>
struct IsDefaulted : std::false_type {};
template <class Record, class Member>
struct IsDefaulted<JSONDefaultedField<Record, Member>> : std::true_type {};

// The field `key` of `member`, read as `fallback` when missing.
template <class Record, class Member>
constexpr JSONDefaultedField<Record, Member> defaulted(const char* key, Member Record::*member, Member fallback) {
    return {key, member, fallback};
}

// The field `key` of `member` with its own written form.
template <class Record, class Member, class Encode, class Decode = ReadAsIs>
constexpr JSONCodedField<Record, Member, Encode, Decode> coded(const char* key, Member Record::*member, Encode encode,
                                                               Decode decode = {}) {
    return {key, member, encode, decode};
}

// The member's value in the record's tree.
template <class Field, class Value>
nlohmann::json encodedValue(const Field& field, const Value& value) {
    if constexpr (IsCoded<Field>::value) {
        return field.encode(value);
    } else {
        return nlohmann::json(value);
    }
}

// The member's value read from its reader.
template <class Value, class Field>
Value decodedValue(const Field& field, const JSONReader& reader) {
    if constexpr (IsCoded<Field>::value) {
        if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(field.decode)>, ReadAsIs>) {
            return field.decode(reader);
        } else {
            return reader.decode<Value>();
        }
    } else {
        return reader.decode<Value>();
    }
}

template <class Record, class... Fields>
void encode(nlohmann::json& j, const Record& value, const std::tuple<Fields...>& fields) {
    j = nlohmann::json::object();
    std::apply(
        [&](const auto&... field) {
            const auto one = [&](const auto& each) {
                const auto& member = value.*(each.member);
                if constexpr (IsOptional<std::remove_cvref_t<decltype(member)>>::value) {
                    if (member) j[each.key] = encodedValue(each, *member);
                } else {
                    j[each.key] = encodedValue(each, member);
                }
            };
            (one(field), ...);
        },
        fields);
}

template <class Record, class... Fields>
void decode(const JSONReader& reader, Record& out, const std::tuple<Fields...>& fields) {
    reader.object();
    std::apply(
        [&](const auto&... field) {
            const auto one = [&](const auto& each) {
                auto& member = out.*(each.member);
                using Member = std::remove_cvref_t<decltype(member)>;
                if constexpr (IsDefaulted<std::remove_cvref_t<decltype(each)>>::value) {
                    const auto child = reader.find(each.key);
                    member = child ? child->template decode<Member>() : each.fallback;
                } else if constexpr (IsOptional<Member>::value) {
                    if (const auto child = reader.find(each.key)) {
                        member = decodedValue<typename Member::value_type>(each, *child);
                    } else {
                        member.reset();
                    }
                } else {
                    member = decodedValue<Member>(each, reader.at(each.key));
                }
            };
            (one(field), ...);
        },
        fields);
}

// The record's tree and the record a reader holds, for a record that is a
// part of another's form (the payload of one case of an enumeration).
template <class Record, class Fields>
nlohmann::json encoded(const Record& value, const Fields& fields) {
    nlohmann::json j;
    encode(j, value, fields);
    return j;
}

template <class Record, class Fields>
Record decoded(const JSONReader& reader, const Fields& fields) {
    Record value{};
    decode(reader, value, fields);
    return value;
}

// The order of the keys of `fields` in ascending byte order, worked out
// when the code is compiled.
template <class Tuple>
constexpr auto ascendingOrder(const Tuple& fields) {
    constexpr std::size_t count = std::tuple_size_v<Tuple>;
    std::array<std::string_view, count> keys{};
    std::apply(
        [&](const auto&... field) {
            std::size_t at = 0;
            ((keys[at++] = std::string_view(field.key)), ...);
        },
        fields);
    std::array<std::size_t, count> order{};
    for (std::size_t index = 0; index < count; ++index) order[index] = index;
    for (std::size_t index = 1; index < count; ++index) {
        for (std::size_t back = index; back > 0 && keys[order[back]] < keys[order[back - 1]]; --back) {
            std::swap(order[back], order[back - 1]);
        }
    }
    return order;
}

template <class Record, class Field>
void writeField(JSONWriter& writer, const Record& value, const Field& field) {
    static_assert(!IsCoded<Field>::value, "a coded field is written through the record's tree (encode)");
    const auto& member = value.*(field.member);
    if constexpr (IsOptional<std::remove_cvref_t<decltype(member)>>::value) {
        writeMemberIfPresent(writer, field.key, member);
    } else {
        writeMember(writer, field.key, member);
    }
}

// The record as one object of the direct writer (JSONWriter.hpp), the same
// text as encode's tree gives.
template <const auto& Fields, class Record>
void write(JSONWriter& writer, const Record& value) {
    static constexpr auto order = ascendingOrder(Fields);
    writer.beginObject();
    [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        (writeField(writer, value, std::get<order[Index]>(Fields)), ...);
    }(std::make_index_sequence<order.size()>{});
    writer.endObject();
}

// The record's members offered to the stream reader (JSONStreamReader.hpp).
template <class Record, class... Members>
void offer(JSONMembers& members, Record& value, const std::tuple<JSONField<Record, Members>...>& fields) {
    std::apply(
        [&](const auto&... field) {
            const auto one = [&](const auto& each) {
                auto& member = value.*(each.member);
                if constexpr (IsOptional<std::remove_cvref_t<decltype(member)>>::value) {
                    members.optional(each.key, member);
                } else {
                    members.required(each.key, member);
                }
            };
            (one(field), ...);
        },
        fields);
}

}  // namespace JSONFields

}  // namespace auren

// AUREN_JSON_FIELDS(Record, member, ...): the std::tuple of the JSONFields
// of those members, each keyed by its own name.
#define AUREN_JSON_FIELD_OF_(Record, member) ::auren::JSONField<Record, decltype(Record::member)>{#member, &Record::member}
#define AUREN_JSON_PARENS_ ()
#define AUREN_JSON_EXPAND_(...) AUREN_JSON_EXPAND3_(AUREN_JSON_EXPAND3_(AUREN_JSON_EXPAND3_(AUREN_JSON_EXPAND3_(__VA_ARGS__))))
#define AUREN_JSON_EXPAND3_(...) AUREN_JSON_EXPAND2_(AUREN_JSON_EXPAND2_(AUREN_JSON_EXPAND2_(AUREN_JSON_EXPAND2_(__VA_ARGS__))))
#define AUREN_JSON_EXPAND2_(...) AUREN_JSON_EXPAND1_(AUREN_JSON_EXPAND1_(AUREN_JSON_EXPAND1_(AUREN_JSON_EXPAND1_(__VA_ARGS__))))
#define AUREN_JSON_EXPAND1_(...) __VA_ARGS__
#define AUREN_JSON_EACH_(Record, first, ...) \
    AUREN_JSON_FIELD_OF_(Record, first) __VA_OPT__(, AUREN_JSON_EACH_AGAIN_ AUREN_JSON_PARENS_(Record, __VA_ARGS__))
#define AUREN_JSON_EACH_AGAIN_() AUREN_JSON_EACH_
#define AUREN_JSON_FIELDS(Record, ...) std::tuple{AUREN_JSON_EXPAND_(AUREN_JSON_EACH_(Record, __VA_ARGS__))}

// AUREN_JSON_TREE_FUNCTIONS(Record, fields): the record's to_json and
// fromJSON, going through the JSONFields tuple `fields` (encode, decode);
// AUREN_JSON_FIELD_FUNCTIONS(Record, fields) adds readJSONMembers (offer),
// and AUREN_JSON_FIELD_FUNCTIONS_WRITING adds writeJSON (write) to that.
// Written at namespace scope in the record's namespace.
#define AUREN_JSON_TREE_FUNCTIONS(Record, fields)                        \
    void to_json(nlohmann::json& j, const Record& value) {               \
        ::auren::JSONFields::encode(j, value, fields);                   \
    }                                                                    \
    void fromJSON(const ::auren::JSONReader& reader, Record& out) {      \
        ::auren::JSONFields::decode(reader, out, fields);                \
    }
#define AUREN_JSON_FIELD_FUNCTIONS(Record, fields)                       \
    AUREN_JSON_TREE_FUNCTIONS(Record, fields)                            \
    void readJSONMembers(::auren::JSONMembers& members, Record& value) { \
        ::auren::JSONFields::offer(members, value, fields);              \
    }
#define AUREN_JSON_FIELD_FUNCTIONS_WRITING(Record, fields)               \
    AUREN_JSON_FIELD_FUNCTIONS(Record, fields)                           \
    void writeJSON(::auren::JSONWriter& writer, const Record& value) {   \
        ::auren::JSONFields::write<fields>(writer, value);               \
    }
