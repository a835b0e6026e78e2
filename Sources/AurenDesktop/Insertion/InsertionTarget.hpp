#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace auren {

// A captured text field: its process, its window, its selected range in
// UTF-16 units and the field's text as it was read.
struct InsertionTarget {
    pid_t pid = 0;
    unsigned long window = 0;
    std::size_t selectionLocation = 0;
    std::size_t selectionLength = 0;
    std::string snapshot;

    bool operator==(const InsertionTarget&) const = default;
};

}  // namespace auren
