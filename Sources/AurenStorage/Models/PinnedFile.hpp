#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// One model file as its publisher released it: where it lies below the
// folder that holds the model, how long it is and its digest. A file is
// pinned by its SHA-256; where the publisher gives only a SHA-1, that digest
// pins it instead and its length is learnt from the hub's first answer
// (`size` is then -1). A pinned file is trusted only once the bytes on disk
// match both before anything is published.
struct PinnedFile {
    std::string relativePath;  // '/'-separated, below the model's folder
    std::int64_t size = -1;    // bytes; -1 only with a SHA-1 pin
    std::string sha256;        // 64 hexadecimal digits (either case), or empty with a SHA-1 pin
    std::string sha1;          // 40 hexadecimal digits, only where no SHA-256 is published

    bool operator==(const PinnedFile&) const = default;

    // The length the file must have, when the pin gives it.
    std::optional<std::int64_t> pinnedSize() const;
    // The last component of the path ("ggml-large-v3-turbo.bin").
    std::string fileName() const;
};

namespace PinnedFiles {

// Why `pin` cannot stand for a file (an empty or unsafe path, no digest, a
// digest of the wrong form, a SHA-256 pin without a size), or nothing when
// it can. A download or copy asks this before it touches the network or the
// disk.
std::optional<std::string> problem(const PinnedFile& pin);

// The components of a relative path below a folder, or nothing when a
// component is empty, "." or "..", or the path is absolute.
std::optional<std::vector<std::string>> components(std::string_view relativePath);

// The address of one file of a hub repository at a pinned revision:
// "<base>/<repository>/resolve/<revision>/<path>", every component of
// repository and path percent-encoded where it is not a plain URL character.
std::string hubURL(std::string_view base, std::string_view repository, std::string_view revision,
                   std::string_view relativePath);

}  // namespace PinnedFiles

}  // namespace auren
