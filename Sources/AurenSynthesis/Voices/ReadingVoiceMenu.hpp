#pragma once

#include <string>
#include <vector>

#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

// The entries of a menu of system voices: the voices of the user's
// preferred languages first, the best quality first, each titled with its
// quality and language. Natural voices are named by the catalogue instead.
namespace auren::ReadingVoiceMenu {

struct Item {
    std::string id;
    // "Ava (Premium) — English (United States)".
    std::string title;
    // The display name with its quality: "Ava (Premium)".
    std::string name;
    std::string quality;
    // The voice's language is one of the preferred ones.
    bool preferred = false;

    bool operator==(const Item&) const = default;
};

// Every voice but the novelty ones, sorted: preferred languages first, then
// quality, then the position of the language among the preferred ones, then
// the language's name, the voice's name and its id.
std::vector<Item> items(const std::vector<VoiceDescriptor>& voices, const std::vector<std::string>& preferredLanguages);

}  // namespace auren::ReadingVoiceMenu
