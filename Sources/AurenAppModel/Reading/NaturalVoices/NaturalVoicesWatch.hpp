#pragma once

#include <set>

#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// The natural-voice packs last announced as installed (the installed-voices
// signal): a new scan that differs is announced again.
struct NaturalVoicesWatch {
    std::set<NaturalVoicePack> known;

    bool operator==(const NaturalVoicesWatch&) const = default;

    // Whether `installed` differs from what was announced.
    bool changes(const std::set<NaturalVoicePack>& installed) const { return installed != known; }
};

}  // namespace auren
