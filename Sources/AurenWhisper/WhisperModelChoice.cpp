/*
 * Decides which Whisper model file is used and where its bytes come from. A path in the
 * environment variable comes first, then the record that `remember` wrote under the models root,
 * then the built-in model. A choice with a source refers to a file or checkpoint folder the user
 * named; one without refers to a model known by its folder and pin alone. `installPin` completes
 * the pin of a user's file by hashing it.
 */
#include "AurenWhisper/WhisperModelChoice.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Models/FileDigest.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

WhisperModelChoice WhisperModelChoice::builtIn() {
    return {std::string(DeepTranscriptionModel::name), WhisperModels::pinnedModel(), std::nullopt};
}

WhisperModelChoice WhisperModelChoice::of(const Environment& environment) {
    const auto it = environment.find(std::string(variable));
    // A variable set to an empty string counts as unset.
    if (it == environment.end() || it->second.empty()) return builtIn();
    const std::filesystem::path file = AurenPaths::resolveOverride(it->second, environment);
    const std::string name = file.filename().string();
    // A file with the built-in model's name keeps the built-in folder and pin, and only its source
    // changes. Another name, such as "my.bin", becomes the user's own model.
    if (name == DeepTranscriptionModel::modelFileName) {
        WhisperModelChoice choice = builtIn();
        choice.source = file;
        return choice;
    }
    // Any length (-1): the copy's own size and digest are read at set-up.
    return {std::string(ownModel), PinnedFile{name, -1, "", ""}, file};
}

namespace {

// The record of the installed choice.
struct ChoiceRecord {
    std::int64_t schemaVersion = 1;
    std::string model;
    std::string file;
};

constexpr auto whisperModelChoiceChoiceRecordFields = AUREN_JSON_FIELDS(ChoiceRecord, schemaVersion, model, file);

// Found by argument-dependent lookup when `remember` turns the record into JSON.
void to_json(nlohmann::json& j, const ChoiceRecord& value) {
    JSONFields::encode(j, value, whisperModelChoiceChoiceRecordFields);
}

void fromJSON(const JSONReader& reader, ChoiceRecord& out) {
    JSONFields::decode(reader, out, whisperModelChoiceChoiceRecordFields);
}

}  // namespace

WhisperModelChoice WhisperModelChoice::installed(const Environment& environment, const std::filesystem::path& root,
                                                 const SystemEnv& env) {
    const WhisperModelChoice chosen = of(environment);
    // A file named in the environment wins, and the record is not even read.
    if (chosen.source) return chosen;
    try {
        const auto bytes = AtomicFile::readIfPresent(root / std::string(selectionName), 64 * 1024, env);
        if (!bytes) return chosen;
        const auto record = AurenJSON::decode<ChoiceRecord>(*bytes);
        // For a catalog model the pin comes from the table and the record's file name is ignored.
        if (const auto entry = WhisperModelCatalog::ofModel(record.model)) return catalog(*entry);
        const auto parts = PinnedFiles::components(record.file);
        // The file must be a single path component, so a record with "sub/my.bin" falls back to
        // the choice made above, as does a record that can't be read or decoded.
        if (record.model == ownModel && parts && parts->size() == 1)
            return {std::string(ownModel), PinnedFile{record.file, -1, "", ""}, std::nullopt};
    } catch (...) {
    }
    return chosen;
}

WhisperModelChoice WhisperModelChoice::of(const SystemEnv& env) {
    // One snapshot of the environment serves both the choice and the root, so the two agree.
    const Environment environment = processEnvironment();
    return installed(environment, DeepTranscriptionModel::root(environment), env);
}

WhisperModelChoice WhisperModelChoice::catalog(const WhisperCatalogModel& entry) {
    return {entry.model, entry.ready, std::nullopt};
}

WhisperModelChoice WhisperModelChoice::fromPath(const std::string& path, const Environment& environment) {
    const std::filesystem::path resolved = AurenPaths::resolveOverride(path, environment);
    std::error_code error;
    if (!std::filesystem::is_directory(resolved, error)) {
        Environment own = environment;
        // A path that is not a directory, including one that doesn't exist, goes through `of` as
        // if the variable named it, on a copy of the environment.
        own[std::string(variable)] = resolved.string();
        return of(own);
    }
    std::string stem = resolved.filename().string();
    // A path with a trailing slash has an empty file name; "/models/tiny/" is made canonical first
    // and then gives "tiny".
    if (stem.empty() || stem == "." || stem == "..") stem = std::filesystem::weakly_canonical(resolved, error).filename().string();
    for (char& c : stem) {
        // `isalnum` is undefined for negative values, which a plain `char` may hold, hence the
        // cast. "my model" becomes "my-model".
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '.' && c != '_' && c != '-') c = '-';
    }
    // The root directory leaves no usable name, so its file becomes "ggml-checkpoint.bin".
    if (stem.empty() || stem.find_first_not_of('.') == std::string::npos) stem = "checkpoint";
    return {std::string(ownModel), PinnedFile{"ggml-" + stem + ".bin", -1, "", ""}, resolved, true};
}

void WhisperModelChoice::remember(const std::filesystem::path& root, const SystemEnv& env) const {
    // The source is not recorded, so `installed` later returns this choice without one.
    const ChoiceRecord record{1, model, pin.relativePath};
    AtomicFile::writeJSON(nlohmann::json(record), root / std::string(selectionName), 0600, env);
}

std::string WhisperModelChoice::loadedModel() const {
    return DeepTranscriptionModel::loadedModel(model, pin.relativePath);
}

std::string WhisperModelChoice::displayName() const { return DeepTranscriptionModel::displayNameOf(loadedModel()); }

PinnedFile WhisperModelChoice::installPin(std::stop_token token) const {
    // Nothing is hashed when the SHA-256 is already known, there is no source file, or the source
    // is a checkpoint folder.
    if (!pin.sha256.empty() || !source || checkpoint) return pin;
    const std::string shown = source->string();
    const auto parts = PinnedFiles::components(pin.relativePath);
    if (!parts || parts->size() != 1) {
        throw AurenError::invalidInput(std::string(variable) + " must name a whisper.cpp model file (such as "
                                       "ggml-tiny.bin), not " + shown + ".");
    }
    // `O_NONBLOCK` keeps the open from hanging on a named pipe that has no writer.
    const UniqueFD input(::open(source->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!input) throw AurenError::io("Cannot open " + shown + ": " + systemReason(errno) + ".");
    struct stat status {};
    // The check runs on the open descriptor, so it concerns the same file that is hashed below,
    // even if the path is replaced meanwhile.
    if (::fstat(input.get(), &status) != 0) throw AurenError::io("Cannot read " + shown + ": " + systemReason(errno) + ".");
    if (!S_ISREG(status.st_mode)) throw AurenError::invalidInput(shown + " is not a regular file.");
    const FileDigest digest = FileDigest::of(input.get(), FileDigest::Algorithm::sha256, shown, nullptr, std::move(token));
    return PinnedFile{pin.relativePath, digest.size, digest.hex, ""};
}

}  // namespace auren
