/*
 * Carries one message-like string by value; a default-constructed one is empty.
 */
#pragma once

#include <string>

namespace fixture {
struct Error {
    std::string text;
};
}  // namespace fixture
