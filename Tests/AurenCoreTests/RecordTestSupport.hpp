#pragma once

#include <string>
#include <string_view>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"

namespace auren::testsupport {

// What the reader says of a payload-carrying enumeration without exactly one case key.
inline constexpr const char* kOneKey = "Invalid number of keys found, expected one.";

// The message a decoding fails with, or "decoded" when it does not fail.
template <class T>
std::string decodeFailure(std::string_view text) {
    try {
        (void)AurenJSON::decode<T>(text);
    } catch (const JSONDecodingError& error) {
        return error.what();
    }
    return "decoded";
}

// Encodes compactly and reads the text back.
template <class T>
T roundTrip(const T& value) {
    return AurenJSON::decode<T>(AurenJSON::encode(value, false));
}

}  // namespace auren::testsupport
