#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackHub.hpp"

// `murmel setup --natural-voices`: one natural-voice pack downloaded,
// checked and prepared by the shared installer over the model hub, its
// progress in 5 % steps and its notes on standard error, and after success
// the ready and credits lines on standard output.
namespace auren::NaturalVoiceSetup {

struct Services {
    // The natural voices' models root.
    std::filesystem::path root;
    // The hub's address, fetch and the engine loader of the warm-up.
    NaturalVoicePackHub::Settings hub;
    const SystemEnv* env = nullptr;
    // One line on standard output / standard error.
    std::function<void(const std::string&)> out;
    std::function<void(const std::string&)> err;

    // The models root of the process environment, the model hub over
    // libcurl, our engine with its default settings, the tool's console.
    static Services live(const SystemEnv& env);
};

// "Natural voices (English)" or "Natural voices (French)".
std::string label(NaturalVoicePack pack);

// Installs the pack (again from nothing with `force`), writing the
// installer's notes with `notice` (the services' `err` when empty). The
// installer's errors pass on unchanged, and then nothing is written to
// standard output.
void run(NaturalVoicePack pack, bool force, const Services& services,
         const std::function<void(const std::string&)>& notice = {}, std::stop_token token = {});

}  // namespace auren::NaturalVoiceSetup
