/*
 * Wires the shared voice installer to the command line and runs it for one pack. Services::live
 * gathers the real download, engine and console functions; run builds the request from whatever
 * services it is given, so other functions can take their place.
 */
#include "AurenCLI/Voices/NaturalVoiceSetup.hpp"

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Voices/NaturalProgressPrinter.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenPocket/Engine/PocketGgmlEngine.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren::NaturalVoiceSetup {

Services Services::live(const SystemEnv& env) {
    Services services;
    services.root = NaturalVoiceModels::root(processEnvironment());
    services.hub.fetch = CurlFetch{}.fetch();
    services.hub.loader = PocketGgmlEngine::loader(env);
    // Only the address is kept, so env must outlive the services. run dereferences it without a
    // null check.
    services.env = &env;
    services.out = [](const std::string& line) { Console::out(line); };
    services.err = [](const std::string& line) { Console::err(line); };
    return services;
}

std::string label(NaturalVoicePack pack) {
    return "Natural voices (" + std::string(naturalVoicePackLanguageName(pack)) + ")";
}

void run(NaturalVoicePack pack, bool force, const Services& services,
         const std::function<void(const std::string&)>& notice, std::stop_token token) {
    // The printer and the hub are locals that live until run returns, so what the request takes
    // from them stays usable throughout setUp.
    NaturalProgressPrinter printer(label(pack), services.err);
    const NaturalVoicePackHub hub(services.hub, *services.env);
    NaturalVoiceModels::SetUpRequest request;
    request.root = services.root;
    request.pack = pack;
    request.force = force;
    request.operations = hub.operations();
    request.notice = notice ? notice : services.err;
    request.progress = printer.callback();
    request.token = std::move(token);
    // Reports failure by throwing, so the two lines below are reached only after success.
    NaturalVoiceModels::setUp(request, *services.env);
    services.out(NaturalVoiceModels::readyMessage(pack));
    services.out(std::string(NaturalVoiceModels::creditsLine));
}

}  // namespace auren::NaturalVoiceSetup
