/*
 * Assembles and runs the speaker model install from functions passed in as dependencies: a
 * download, a conversion and a load check, which one run hands to DiarizationModels. The pinned
 * download finds a hub token, fetches the files and then writes the revision marker; the run wraps
 * it so that the conversion happens inside the same download step, ahead of the install's own
 * check. A run reads the stored dependencies without changing them, and the SystemEnv they refer
 * to must outlive them. Recording a manifest takes a separate path that returns before the
 * install.
 */
#include "AurenCLI/Commands/SpeakerModelSetup.hpp"

#include "AurenCLI/Console/ProgressPrinter.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/DiarizationLog.hpp"
#include "AurenDiarization/Engine/GgmlDiarizationEngine.hpp"
#include "AurenDiarization/Engine/PinnedWeightSources.hpp"
#include "AurenDiarization/PinnedModels.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenStorage/Models/HubToken.hpp"

namespace auren {

// The same pinned list goes to the downloader and to the set-up, so the files fetched and the
// files checked afterwards agree.
SpeakerModelSetup::Dependencies SpeakerModelSetup::Dependencies::live(const SystemEnv& env) {
    return withEngine(
        DiarizationModels::defaultDirectory(), PinnedModels::files(),
        pinnedDownload(std::string(DiarizationModels::hubBase), CurlFetch{}.fetch(), PinnedModels::files(),
                       processEnvironment(), env),
        processEnvironment(), env);
}

SpeakerModelSetup::Dependencies SpeakerModelSetup::Dependencies::withEngine(std::filesystem::path directory,
                                                                            std::vector<PinnedFile> pinned,
                                                                            DiarizationModels::Download download,
                                                                            Environment environment,
                                                                            const SystemEnv& env) {
    // Built before the return statement because the initializer below moves `pinned` away; the
    // engine has to see the full list.
    auto engine = PinnedWeightSources::engine(pinned, &env.threadBudget());
    return {
        .directory = std::move(directory),
        .pinned = std::move(pinned),
        .download = std::move(download),
        .convert = PinnedWeightSources::convert,
        .loadCheck = DiarizationModels::engineLoadCheck(std::move(engine)),
        .engineName = GgmlDiarizationEngine::engineName,
        .engineVersion = GgmlDiarizationEngine::engineVersion,
        .environment = std::move(environment),
        .env = env,
    };
}

SpeakerModelSetup::SpeakerModelSetup(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

// The comparison is exact: "1" turns recording on, while "true", "01", an empty value or a missing
// variable leaves the normal install in place.
bool SpeakerModelSetup::manifestMode(const Environment& environment) {
    const auto value = environment.find("AUREN_RECORD_MODEL_MANIFEST");
    return value != environment.end() && value->second == "1";
}

// The conversions to std::string are needed before "+" can join the parts; substr takes at most 12
// characters, so a shorter revision would appear whole.
std::string SpeakerModelSetup::displayLabel() {
    return std::string(DiarizationModels::repository) + "@" + std::string(DiarizationModels::revision.substr(0, 12));
}

// Shared ending of both token messages, so a missing token and a refused one lead to the same
// steps. `base` is joined with "/" here and should come without a trailing one.
std::string SpeakerModelSetup::tokenAdvice(std::string_view base) {
    return "accept the conditions on " + std::string(base) + "/" + std::string(DiarizationModels::repository) +
           " while logged in, then set HF_TOKEN to an access token of that account (or save one with huggingface-cli "
           "login) and run murmel setup --speakers again.";
}

std::string SpeakerModelSetup::tokenNeededMessage(std::string_view base) {
    return "The speaker models need a Hugging Face access token: " + tokenAdvice(base);
}

std::string SpeakerModelSetup::tokenRefusedMessage(std::string_view base, long status) {
    return "The model hub refused the speaker models (HTTP " + std::to_string(status) + "), so nothing was kept: " +
           tokenAdvice(base);
}

DiarizationModels::Download SpeakerModelSetup::pinnedDownload(std::string base, ModelFetch fetch,
                                                              std::vector<PinnedFile> pinned, Environment environment,
                                                              const SystemEnv& env) {
    // The closure owns its copies of the list, the environment and the fetch function, but holds
    // `env` by reference, so it must not be called after `env` is gone.
    return [base = std::move(base), fetch = std::move(fetch), pinned = std::move(pinned),
            environment = std::move(environment), &env](const std::filesystem::path& destination,
                                                  const DiarizationModels::Progress& progress, std::stop_token token) {
        // The token is looked up only when a download starts, and goes no
        // further than the request's header.
        const auto hubToken = HubToken::find(environment);
        // Thrown before the fetch function is touched, so a missing token costs no network
        // request.
        if (!hubToken) throw AurenError::permissionDenied(tokenNeededMessage(base));
        // Wraps the plain fetch to look at the response status first. It sits inside
        // HubToken::authorized, so the token is dealt with outside this layer.
        const ModelFetch refusing = [fetch, base](const ModelFetchRequest& request,
                                                  const std::function<bool(const HubResponse&)>& onResponse,
                                                  const std::function<void(std::string_view)>& onBody,
                                                  std::stop_token stop) {
            const auto answered = [&](const HubResponse& response) {
                // Turns a refusal into advice before `onResponse` sees it: a 403 becomes "...
                // (HTTP 403), so nothing was kept: ...". Other statuses, a 404 for instance, pass
                // through for the downloader to judge.
                if (response.status == 401 || response.status == 403) {
                    throw AurenError::permissionDenied(tokenRefusedMessage(base, response.status));
                }
                return onResponse(response);
            };
            fetch(request, answered, onBody, std::move(stop));
        };
        const auto files =
            DiarizationModels::engineDownload(base, HubToken::authorized(refusing, *hubToken), pinned, env);
        // Has to come before the marker: if it throws, the write below is skipped and no marker
        // vouches for an incomplete folder.
        files(destination, progress, token);
        // Every file came from the pinned revision and matched its pin.
        AtomicFile::write(std::string(DiarizationModels::revision),
                          DiarizationModels::repoFolder(destination) / std::string(DiarizationModels::revisionMarkerName),
                          0600, env);
    };
}

void SpeakerModelSetup::run(bool force, std::stop_token token) const {
    ProgressPrinter printer("Speaker models");
    const auto notice = [](const std::string& text) { Console::err(text); };
    // `force` plays no part in this branch, and the download is used unwrapped, so no converted
    // file can slip into the recorded list.
    if (manifestMode(dependencies_.environment)) {
        Console::err("Downloading " + displayLabel() + " to record its file manifest; nothing is installed…");
        const auto files =
            DiarizationModels::recordManifest(dependencies_.directory, dependencies_.download, printer.callback(),
                                              dependencies_.env, token);
        for (const auto& file : files) Console::out(DiarizationModels::manifestLine(file));
        Console::err(DiarizationModels::manifestSummary(files));
        return;
    }
    // The conversion belongs to the download step: a refused file fails the
    // install before anything is published, and the staging folder goes
    // with it. It reads only a download whose every file matched its pin;
    // one that did not is left as it is for the install's own verification
    // to refuse.
    const DiarizationModels::Download download = [this](const std::filesystem::path& destination,
                                                        const DiarizationModels::Progress& progress,
                                                        std::stop_token stop) {
        dependencies_.download(destination, progress, stop);
        // The conversion is optional; with an empty function the downloaded files go on to the
        // install unchanged.
        if (!dependencies_.convert) return;
        DiarizationLog::throwIfStopped(stop);
        // Not verified means returning without an error here, which leaves the refusal, and its
        // wording, to the install.
        if (DiarizationModels::status(destination, dependencies_.pinned, dependencies_.env).kind !=
            ModelInstallStatus::Kind::verified) {
            return;
        }
        // Checked a second time because a stop may arrive during the status check. The conversion
        // receives no stop token, so this is the last point here at which a stop can prevent it.
        DiarizationLog::throwIfStopped(stop);
        dependencies_.convert(DiarizationModels::repoFolder(destination), dependencies_.env);
    };
    // `download` captures `this` and `printer` is a local, so both serve for the length of this
    // call.
    DiarizationModels::setUp({
        .directory = dependencies_.directory,
        .pinned = dependencies_.pinned,
        .force = force,
        .download = download,
        .check = dependencies_.loadCheck,
        .notice = notice,
        .progress = printer.callback(),
        .token = token,
        .env = dependencies_.env,
    });
    // Reached only when setUp returns normally; its errors pass straight through, so a failed
    // install prints neither line on standard output.
    Console::out(DiarizationModels::readyMessage(dependencies_.engineName, dependencies_.engineVersion));
    Console::out(DiarizationModels::creditsLine());
}

}  // namespace auren
