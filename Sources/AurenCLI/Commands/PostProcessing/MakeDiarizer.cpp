/*
 * Makes the speaker diarizer from the installed models and the user's engine settings. Settings
 * are read first, then the model status, and the two together decide between a working diarizer,
 * one that carries the settings' refusal, and none at all. SpeakerModelPlace keeps the directory,
 * pinned files and engine together so that they match.
 */
#include <exception>
#include <optional>

#include "AurenCLI/Commands/PostProcessing/RejectedSettingsDiarizer.hpp"
#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenDiarization/Engine/PinnedWeightSources.hpp"
#include "AurenDiarization/LocalDiarizer.hpp"
#include "AurenDiarization/LocalDiarizerConfiguration.hpp"
#include "AurenDiarization/PinnedModels.hpp"

namespace auren {

SpeakerModelPlace SpeakerModelPlace::live() {
    return withEngine(DiarizationModels::defaultDirectory(), PinnedModels::files());
}

SpeakerModelPlace SpeakerModelPlace::withEngine(std::filesystem::path directory, std::vector<PinnedFile> pinned) {
    // The diarizer decodes on the process's thread budget.
    auto engine = PinnedWeightSources::engine(pinned, &SystemEnv::host().threadBudget());
    return {std::move(directory), std::move(pinned), std::move(engine)};
}

std::shared_ptr<SpeakerDiarizer> makeDiarizer(const std::map<std::string, std::string>& engineOverrides,
                                              const SystemEnv& env) {
    return makeDiarizer(engineOverrides, SpeakerModelPlace::live(), env);
}

std::shared_ptr<SpeakerDiarizer> makeDiarizer(const std::map<std::string, std::string>& engineOverrides,
                                              const SpeakerModelPlace& models, const SystemEnv& env) {
    LocalDiarizerConfiguration configuration;
    // Kept rather than thrown, because the answer to bad settings depends on the model status read
    // below.
    std::optional<AurenError> refusal;
    try {
        configuration = LocalDiarizerConfiguration{}.overridden(engineOverrides);
    } catch (const CancellationError&) {
        throw;
    } catch (const AurenError& error) {
        refusal = error;
    } catch (const std::exception& error) {
        refusal = AurenError::invalidInput(error.what());
    }
    const ModelInstallStatus status = DiarizationModels::status(models.directory, models.pinned, env);
    if (refusal) {
        // Without models there is nothing to label with, so bad settings go unmentioned. With any
        // other status, damaged models included, the refusal is handed on.
        if (status.kind == ModelInstallStatus::Kind::notInstalled) return nullptr;
        return std::make_shared<RejectedSettingsDiarizer>(*refusal);
    }
    // Damaged models give no diarizer: labelling is skipped as for missing
    // ones. The status was just read, so the diarizer is made directly.
    if (status.kind != ModelInstallStatus::Kind::verified) return nullptr;
    return std::make_shared<LocalDiarizer>(models.directory, configuration, models.engine, models.pinned,
                                           LocalDiarizer::Clock{}, env);
}

}  // namespace auren
