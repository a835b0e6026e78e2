#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"

namespace auren::apptests {

// The recorder launcher of a meeting controller that records nothing here.
class NoRecorderLauncher final : public RecorderLauncher {
public:
    std::optional<std::int32_t> launch(const MeetingStartSettings&, const std::string&, const std::filesystem::path&,
                                       const std::optional<std::filesystem::path>&) override {
        return std::nullopt;
    }
    bool terminate(const std::string&) override { return false; }
};

}  // namespace auren::apptests
