/*
 * Lists the natural voices of the installed packs followed by the system voices, as tab-separated
 * lines or JSON. run gathers both kinds, sorts the system voices with ordered, joins the lists and
 * then applies the language filter. Reading and printing go through Services, and hints go to its
 * error function so that they stay out of the listing.
 */
#include "AurenCLI/Commands/Voices/VoicesList.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <utility>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren {

namespace {

// The name a listing shows for a voice.
const std::string& voicesListShownName(const VoiceDescriptor& voice,
                                       const std::map<std::string, std::string>& displayNames) {
    // A voice without an entry in the map is shown under its own name.
    const auto found = displayNames.find(voice.id);
    return found == displayNames.end() ? voice.name : found->second;
}

}  // namespace

// `env` is captured by reference and must outlive the services.
VoicesList::Services VoicesList::Services::live(const SystemEnv& env) {
    Services services;
    services.systemVoices = [&env] {
        return NativeSpeechRenderer({}, NativeSpeechRenderer::Services::system(env)).voices();
    };
    services.installedPacks = [] { return NaturalVoicesCLI::process().installedPacks(); };
    services.out = [](const std::string& line) { Console::out(line); };
    services.err = [](const std::string& line) { Console::err(line); };
    services.json = [](const std::vector<VoiceDescriptor>& voices) { Console::json(voices); };
    return services;
}

VoicesList::VoicesList(Services services) : services_(std::move(services)) {}

void VoicesList::configure(CLI::App& app) {
    app.add_option_function<std::string>(
           "--language", [this](const std::string& value) { language_ = value; },
           "Filter by language prefix, such as en.")
        ->type_name("<language>");
    app.add_flag("--json", json_, "Print JSON.");
    setDiscussion(app,
                  "Natural voices (Kyutai Pocket TTS, quality \"natural\") are listed once their language is "
                  "installed with murmel setup --natural-voices; system voices follow.");
}

// Sorts by language, then higher quality rank first, then shown name. Comparing the shown name,
// not the stored one, keeps the order in step with what the reader sees; voices equal in all three
// keep their given order.
std::vector<VoiceDescriptor> VoicesList::ordered(std::vector<VoiceDescriptor> voices,
                                                 const std::map<std::string, std::string>& displayNames) {
    std::stable_sort(voices.begin(), voices.end(), [&](const VoiceDescriptor& a, const VoiceDescriptor& b) {
        if (a.language != b.language) return a.language < b.language;
        const int rankA = VoiceSelection::qualityRank(a.quality);
        const int rankB = VoiceSelection::qualityRank(b.quality);
        if (rankA != rankB) return rankA > rankB;
        return voicesListShownName(a, displayNames) < voicesListShownName(b, displayNames);
    });
    return voices;
}

// A plain, case-sensitive prefix test: "en" keeps "en-US", "EN" does not. No prefix, or an empty
// one, keeps every voice.
std::vector<VoiceDescriptor> VoicesList::filtered(std::vector<VoiceDescriptor> voices,
                                                  const std::optional<std::string>& prefix) {
    if (!prefix) return voices;
    std::erase_if(voices, [&](const VoiceDescriptor& voice) { return !voice.language.starts_with(*prefix); });
    return voices;
}

std::string VoicesList::naturalVoicesHint() {
    return "Natural voices: murmel setup --natural-voices (English, about " +
           naturalVoicePackDownloadSize(NaturalVoicePack::english) + "); add --language fr for French.";
}

void VoicesList::run() {
    const std::vector<VoiceDescriptor> system = services_.systemVoices();
    // Built from the whole system list before filtering, so --language does not change the name a
    // voice is shown under.
    const std::map<std::string, std::string> displayNames = VoiceSelection::displayNames(system);
    const std::set<NaturalVoicePack> installed = services_.installedPacks();

    std::vector<VoiceDescriptor> listed;
    // Natural voices keep the catalogue's order and are not passed to ordered, which is why they
    // stay ahead of system voices of any language.
    for (const NaturalVoice& voice : NaturalVoiceCatalog::voices(installed)) {
        listed.push_back(NaturalVoiceCatalog::descriptor(voice));
    }
    for (VoiceDescriptor& voice : ordered(system, displayNames)) listed.push_back(std::move(voice));
    // Filtering the joined list applies --language to both kinds of voice.
    listed = filtered(std::move(listed), language_);

    // Returns before the hints, and an empty list is still handed on as JSON. The descriptors go
    // out as they are, without the display names.
    if (json_) {
        services_.json(listed);
        return;
    }
    for (const VoiceDescriptor& voice : listed) {
        services_.out(voicesListShownName(voice, displayNames) + "\t" + voice.language + "\t" + voice.quality +
                      "\t" + voice.id);
    }
    // Depends on the installed packs, not on the filtered list, so it can appear below a full
    // listing or together with the next hint.
    if (installed.empty()) services_.err(naturalVoicesHint());
    // The system's packages bring more voices: said when none is listed.
    if (listed.empty()) services_.err(std::string(VoiceSelection::premiumVoicesHint));
}

}  // namespace auren
