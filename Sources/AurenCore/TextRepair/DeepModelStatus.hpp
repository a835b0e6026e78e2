#pragma once

#include <array>
#include <string_view>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// The install state of a downloadable model (the Whisper model, the tidy-up
// model, natural-voice packs). Written as its raw value.
enum class DeepModelStatus { notInstalled, downloading, installed };

constexpr std::array<EnumCase<DeepModelStatus>, 3> enumCases(DeepModelStatus) {
    return {{{DeepModelStatus::notInstalled, "notInstalled"},
             {DeepModelStatus::downloading, "downloading"},
             {DeepModelStatus::installed, "installed"}}};
}

// The words shown to users: "not installed", "downloading", "installed".
constexpr std::string_view summary(DeepModelStatus status) {
    switch (status) {
        case DeepModelStatus::notInstalled: return "not installed";
        case DeepModelStatus::downloading: return "downloading";
        case DeepModelStatus::installed: return "installed";
    }
    return {};
}

}  // namespace auren
