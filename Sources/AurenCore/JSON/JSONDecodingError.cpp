/*
 * Builds the description once, from the two members declared before it, so what() formats nothing.
 */
#include "AurenCore/JSON/JSONDecodingError.hpp"

namespace auren {

JSONDecodingError::JSONDecodingError(std::string path, std::string reason)
    : path_(std::move(path)), reason_(std::move(reason)),
      description_(path_.empty() ? reason_ : path_ + ": " + reason_) {}

}  // namespace auren
