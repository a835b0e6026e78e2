#pragma once

#include <exception>
#include <string>

namespace auren {

// A JSON value that does not have the shape a record needs. `path` is the
// coding path of the value inside the document ("chunks.2.path"); the
// description reads "chunks.2.path: expected a string", or the bare reason at
// the top level. The storage layer turns it into an invalid-input error that
// names the file.
class JSONDecodingError : public std::exception {
public:
    JSONDecodingError(std::string path, std::string reason);

    const std::string& path() const noexcept { return path_; }
    const std::string& reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string path_;
    std::string reason_;
    std::string description_;
};

}  // namespace auren
