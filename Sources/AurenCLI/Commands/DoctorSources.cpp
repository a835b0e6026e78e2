/*
 * Binds each thing the doctor reports to a function that reads it from this computer, and turns
 * raw answers into the words or values the report needs. live() fills the table: the speech
 * engine, the voices and the environment are taken once when it is called, while every other entry
 * does its reading only when it is invoked. The helpers pick the operating system's name out of an
 * os-release text and describe the local language model.
 */
#include "AurenCLI/Commands/DoctorSources.hpp"

#include <fstream>
#include <sstream>

#include "AurenAudio/Capture/MicrophonePermission.hpp"
#include "AurenAudio/Capture/SystemAudioMonitor.hpp"
#include "AurenAudio/Screen/X11/ScreenCapturePermission.hpp"
#include "AurenAudio/Screen/X11/SyntheticInputPermission.hpp"
#include "AurenAudio/Screen/X11/X11DisplayReach.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenDiarization/PinnedModels.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenWhisper/WhisperModelCatalog.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"
#include "AurenWhisper/WhisperModels.hpp"

namespace auren {

namespace {

// The value of one os-release assignment: quotes removed, and inside double
// quotes the escapes \" \\ \$ \` taken as the character after the backslash.
std::string doctorOSReleaseValue(std::string_view raw) {
    // quote holds the open quote character, or 0 outside quotes. The other kind of quote inside is
    // ordinary text, so "it's" in double quotes comes out as it's. Outside single quotes a
    // backslash gives way to the character after it; a backslash that ends the value has none and
    // is kept.
    std::string value;
    char quote = 0;
    for (std::size_t index = 0; index < raw.size(); ++index) {
        const char c = raw[index];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote != '\'' && c == '\\' && index + 1 < raw.size()) {
            value += raw[++index];
        } else {
            value += c;
        }
    }
    return value;
}

std::string doctorReadOSRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        // The first file that opens wins, even when it is empty. When neither opens, the empty
        // text makes operatingSystemName answer "Linux".
        if (!file) continue;
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    return {};
}

LocalModelState doctorLocalModel() {
    const auto root = TidyModel::root();
    // The status comes first because only an installed model is opened. A file that yields no
    // context length is reported as one that cannot be loaded, which keeps contextSize set only
    // next to "available".
    switch (TidyModel::status(root, SystemEnv::host())) {
        case DeepModelStatus::notInstalled: return {"unavailable (not installed)", std::nullopt};
        case DeepModelStatus::downloading: return {"unavailable (downloading)", std::nullopt};
        case DeepModelStatus::installed: break;
    }
    const auto length = LlamaModel::trainedContextLength(TidyModel::installedFile(root));
    if (!length) return {"unavailable (cannot be loaded)", std::nullopt};
    return {"available", length};
}

}  // namespace

std::string DoctorSources::operatingSystemName(std::string_view osRelease) {
    std::optional<std::string> pretty;
    std::optional<std::string> name;
    std::size_t start = 0;
    while (start < osRelease.size()) {
        const auto end = osRelease.find('\n', start);
        const auto line = osRelease.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A last line without a newline moves start to the end of the text, so it is still read
        // and then ends the loop.
        start = end == std::string_view::npos ? osRelease.size() : end + 1;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = line.substr(0, equals);
        const std::string value = doctorOSReleaseValue(line.substr(equals + 1));
        // An empty value counts as absent: PRETTY_NAME="" followed by NAME=Foo gives Foo. When a
        // key is repeated, its last non-empty value wins.
        if (value.empty()) continue;
        if (key == "PRETTY_NAME") pretty = value;
        if (key == "NAME") name = value;
    }
    if (pretty) return *pretty;
    if (name) return *name;
    return "Linux";
}

DoctorSources DoctorSources::live() {
    return {
        .speech = SpeechService::live(),
        .voices = VoiceSupport::live(),
        .environment = processEnvironment(),
        .operatingSystem = [] { return operatingSystemName(doctorReadOSRelease()); },
        .microphone = [] { return MicrophonePermission::status(); },
        .systemAudio = [] { return SystemAudioMonitor::available(); },
        .display = [] { return X11DisplayReach::opens(); },
        .screenCapture = [] { return ScreenCapturePermission::granted(); },
        .accessibility = [] { return SyntheticInputPermission::granted(); },
        .localModel = [] { return doctorLocalModel(); },
        .speakerModels =
            [] {
                return DiarizationModels::status(DiarizationModels::defaultDirectory(), PinnedModels::files(),
                                                 SystemEnv::host());
            },
        .deepTranscriptionModel =
            [] {
                // One choice supplies both the model and its pin, so the two passed to status
                // belong together.
                const WhisperModelChoice choice = WhisperModelChoice::of(SystemEnv::host());
                return WhisperModels::status(DeepTranscriptionModel::root(), choice.model, choice.pin,
                                             SystemEnv::host());
            },
        .deepTranscriptionModelName = [] { return WhisperModelChoice::of(SystemEnv::host()).displayName(); },
        .deepTranscriptionModelOption =
            [] {
                const WhisperModelChoice choice = WhisperModelChoice::of(SystemEnv::host());
                const auto model = WhisperModelCatalog::ofModel(choice.model);
                // The option is given only for a catalog model other than the default, and not
                // when the choice carries a source; otherwise the text is empty.
                if (choice.source || !model || model->name == WhisperModelCatalog::defaultName) return std::string();
                return "--model " + model->name + " (" + model->size + ")";
            },
        .tidyModel = [] { return TidyModel::status(TidyModel::root(), SystemEnv::host()); },
        .tidyModelName =
            [] {
                const auto record = TidyModelRecord::read(TidyModel::root());
                return record ? record->name : std::string();
            },
        .sessionsDirectory = [] { return AurenPaths::sessions().string(); },
    };
}

}  // namespace auren
