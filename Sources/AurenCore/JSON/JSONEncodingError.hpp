#pragma once

#include <stdexcept>
#include <string>

namespace auren {

// A value that JSON cannot hold: a number that is not finite, or text that
// is not UTF-8. Nothing is written when it is thrown.
class JSONEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace auren
