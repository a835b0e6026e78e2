#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

namespace auren {

class NaturalVoicesCLI;

// murmel voices list [--language <prefix>] [--json]
//
// The voices `say --voice` takes: the natural voices of the installed packs
// in catalogue order, then the system voices by language code, quality
// (premium, enhanced, default, any other) and display name, ties in the
// system's order; kept to those whose language begins with the prefix
// (case counts). As lines "<display name>\t<language>\t<quality>\t<id>" with
// hints on standard error where no natural pack is installed or no listed
// voice is premium, or as one JSON array of the voices (their own names),
// with nothing on standard error.
class VoicesList final : public Command {
public:
    static constexpr const char* name = "list";
    static constexpr const char* abstract =
        "List voices: name, language, quality (natural, premium, enhanced, default), identifier.";

    struct Services {
        std::function<std::vector<VoiceDescriptor>()> systemVoices;
        std::function<std::set<NaturalVoicePack>()> installedPacks;
        std::function<void(const std::string&)> out;
        std::function<void(const std::string&)> err;
        // The JSON document on standard output (Console::json).
        std::function<void(const std::vector<VoiceDescriptor>&)> json;

        // flite and espeak-ng, the process's natural-voice packs, the console.
        static Services live(const SystemEnv& env);
    };

    explicit VoicesList(Services services);

    void configure(CLI::App& app) override;
    void run() override;

    // The system voices in listing order (a stable sort), each shown under
    // its entry of `displayNames`, else its own name.
    static std::vector<VoiceDescriptor> ordered(std::vector<VoiceDescriptor> voices,
                                                const std::map<std::string, std::string>& displayNames);
    // The voices whose language begins with `prefix`; all without one.
    static std::vector<VoiceDescriptor> filtered(std::vector<VoiceDescriptor> voices,
                                                 const std::optional<std::string>& prefix);
    // "Natural voices: murmel setup --natural-voices (English, about 530 MB);
    // add --language fr for French."
    static std::string naturalVoicesHint();

private:
    Services services_;
    std::optional<std::string> language_;
    bool json_ = false;
};

}  // namespace auren
