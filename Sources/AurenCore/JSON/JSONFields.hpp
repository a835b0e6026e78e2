#pragma once

#include <optional>
#include <tuple>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/JSONReader.hpp"

namespace auren {

// One key of a record's JSON form and the member it holds.
template <class Record, class Member>
struct JSONField {
    const char* key;
    Member Record::*member;
};

// A record's JSON form written once, as the list of its fields, from which
// its encoder and its strict decoder both come:
//
//   constexpr auto turnFields = AUREN_JSON_FIELDS(Turn, id, start, end, speakerID);
//   void to_json(nlohmann::json& j, const Turn& value) { JSONFields::encode(j, value, turnFields); }
//   void fromJSON(const JSONReader& reader, Turn& out) { JSONFields::decode(reader, out, turnFields); }
//
// Keys are the members' names (a field whose key differs is listed as a
// JSONField of its own, joined with std::tuple_cat). A member that is a
// std::optional is an optional key: written only when it holds a value,
// read as absent when missing or null; every other member is a required key
// (the reader's rules, JSONReader.hpp). Keys come out sorted whatever the
// order of the list, as every record's do.
namespace JSONFields {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class Record, class... Members>
void encode(nlohmann::json& j, const Record& value, const std::tuple<JSONField<Record, Members>...>& fields) {
    j = nlohmann::json::object();
    std::apply(
        [&](const auto&... field) {
            const auto one = [&](const auto& each) {
                const auto& member = value.*(each.member);
                if constexpr (IsOptional<std::remove_cvref_t<decltype(member)>>::value) {
                    if (member) j[each.key] = *member;
                } else {
                    j[each.key] = member;
                }
            };
            (one(field), ...);
        },
        fields);
}

template <class Record, class... Members>
void decode(const JSONReader& reader, Record& out, const std::tuple<JSONField<Record, Members>...>& fields) {
    reader.object();
    std::apply(
        [&](const auto&... field) {
            const auto one = [&](const auto& each) {
                auto& member = out.*(each.member);
                using Member = std::remove_cvref_t<decltype(member)>;
                if constexpr (IsOptional<Member>::value) {
                    member = reader.optional<typename Member::value_type>(each.key);
                } else {
                    member = reader.required<Member>(each.key);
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
