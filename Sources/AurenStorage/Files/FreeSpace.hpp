#pragma once

#include <cstdint>
#include <filesystem>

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
