#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace auren {

// Where the recorder learns how much room is left.
class FreeSpaceProvider {
public:
    virtual ~FreeSpaceProvider() = default;
    virtual std::int64_t availableBytes(const std::filesystem::path& url) const = 0;
};

// Measures the volume holding `url` (or its nearest existing ancestor): the
// bytes available to unprivileged users, saturating at the largest Int64.
struct VolumeFreeSpace final : FreeSpaceProvider {
    // One measurement of a path: its volume's available bytes, or nothing
    // with errno set when the path cannot be measured.
    using Measure = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

    // statvfs: available blocks times the fragment size.
    static std::optional<std::int64_t> statvfsMeasure(const std::filesystem::path& path);

    Measure measure = &statvfsMeasure;

    std::int64_t availableBytes(const std::filesystem::path& url) const override;

    // The product of available blocks and fragment size, saturating.
    static std::int64_t saturatedProduct(std::uint64_t blocks, std::uint64_t blockSize) noexcept;
};

// The same answer for every path.
struct FixedFreeSpace final : FreeSpaceProvider {
    std::int64_t bytes = 0;

    explicit FixedFreeSpace(std::int64_t bytes) : bytes(bytes) {}
    std::int64_t availableBytes(const std::filesystem::path&) const override { return bytes; }
};

}  // namespace auren
