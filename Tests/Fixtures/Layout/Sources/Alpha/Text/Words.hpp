/*
 * Holds an Error by value, so its full definition must be included.
 */
#pragma once

#include "Alpha/Base/Error.hpp"

namespace fixture {
struct Words {
    Error error;
};
}  // namespace fixture
