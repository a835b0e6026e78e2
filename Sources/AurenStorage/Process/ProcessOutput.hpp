#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>

namespace auren::ProcessSpawner {

// Where a child's standard output or standard error goes.
struct Output {
    // A file that the parent opens before spawning (created with mode 0600;
    // appended to, or truncated).
    struct File {
        std::filesystem::path url;
        bool append = false;
        bool operator==(const File&) const = default;
    };
    // An open descriptor of the parent, duplicated onto the stream.
    struct Descriptor {
        std::int32_t fd = -1;
        bool operator==(const Descriptor&) const = default;
    };
    // /dev/null, opened write-only in the child.
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // Standard error only: the same target as standard output.
    struct SameAsOutput {
        bool operator==(const SameAsOutput&) const = default;
    };

    std::variant<File, Descriptor, Null, SameAsOutput> target = Null{};

    static Output file(std::filesystem::path url, bool append) { return {File{std::move(url), append}}; }
    static Output descriptor(std::int32_t fd) { return {Descriptor{fd}}; }
    static Output null() { return {Null{}}; }
    static Output sameAsOutput() { return {SameAsOutput{}}; }

    bool operator==(const Output&) const = default;
};

// The parent's descriptor `from` becomes the child's descriptor `to`.
struct InheritedDescriptor {
    std::int32_t from = -1;
    std::int32_t to = -1;
    bool operator==(const InheritedDescriptor&) const = default;
};

}  // namespace auren::ProcessSpawner
