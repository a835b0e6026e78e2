#include "AurenWhisper/WhisperModelChoice.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Models/FileDigest.hpp"
#include "AurenWhisper/WhisperModels.hpp"

namespace auren {

WhisperModelChoice WhisperModelChoice::builtIn() {
    return {std::string(DeepTranscriptionModel::name), WhisperModels::pinnedModel(), std::nullopt};
}

WhisperModelChoice WhisperModelChoice::of(const Environment& environment) {
    const auto it = environment.find(std::string(variable));
    if (it == environment.end() || it->second.empty()) return builtIn();
    const std::filesystem::path file = AurenPaths::resolveOverride(it->second, environment);
    const std::string name = file.filename().string();
    if (name == DeepTranscriptionModel::modelFileName) {
        WhisperModelChoice choice = builtIn();
        choice.source = file;
        return choice;
    }
    // Any length (-1): the copy's own size and digest are read at set-up.
    return {std::string(ownModel), PinnedFile{name, -1, "", ""}, file};
}

WhisperModelChoice WhisperModelChoice::of() { return of(processEnvironment()); }

std::string WhisperModelChoice::loadedModel() const {
    return DeepTranscriptionModel::loadedModel(model, pin.relativePath);
}

std::string WhisperModelChoice::displayName() const { return DeepTranscriptionModel::displayNameOf(loadedModel()); }

PinnedFile WhisperModelChoice::installPin(std::stop_token token) const {
    if (!pin.sha256.empty() || !source) return pin;
    const std::string shown = source->string();
    const auto parts = PinnedFiles::components(pin.relativePath);
    if (!parts || parts->size() != 1) {
        throw AurenError::invalidInput(std::string(variable) + " must name a whisper.cpp model file (such as "
                                       "ggml-tiny.bin), not " + shown + ".");
    }
    const UniqueFD input(::open(source->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!input) throw AurenError::io("Cannot open " + shown + ": " + systemReason(errno) + ".");
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) throw AurenError::io("Cannot read " + shown + ": " + systemReason(errno) + ".");
    if (!S_ISREG(status.st_mode)) throw AurenError::invalidInput(shown + " is not a regular file.");
    const FileDigest digest = FileDigest::of(input.get(), FileDigest::Algorithm::sha256, shown, nullptr, std::move(token));
    return PinnedFile{pin.relativePath, digest.size, digest.hex, ""};
}

}  // namespace auren
