/*
 * Chooses a system voice, has a renderer speak the paragraph into a scratch file, and turns that
 * file into samples before its folder is deleted. Each call builds its own renderer from the
 * stored services and its own folder, so calls share no changing members.
 */
#include "AurenSynthesis/NaturalVoices/NativeParagraphFallback.hpp"

#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenSynthesis/NaturalVoices/AudioSamples.hpp"

namespace auren {

NativeParagraphFallback::Services NativeParagraphFallback::Services::system(const SystemEnv& env) {
    Services services;
    services.renderer = NativeSpeechRenderer::Services::system(env);
    // Only the address is kept, so the environment must outlive these services and every fallback
    // made from them.
    services.env = &env;
    return services;
}

NativeParagraphFallback::NativeParagraphFallback(std::filesystem::path temporaryRoot, Services services)
    : temporaryRoot_(std::move(temporaryRoot)), services_(std::move(services)) {
    // Filled in once here so that samples() can call it without a check; calling an empty
    // std::function would throw.
    if (!services_.convert) services_.convert = AudioSamples::mono;
}

std::optional<std::string> NativeParagraphFallback::defaultVoice(std::string_view language) const {
    const NativeSpeechRenderer renderer({}, services_.renderer);
    if (auto best = renderer.bestVoice(language)) return best->id;
    return std::nullopt;
}

NativeParagraphFallback::Read NativeParagraphFallback::samples(const std::string& text,
                                                               const std::optional<std::string>& voice,
                                                               std::string_view language, double sampleRate,
                                                               std::stop_token stop) const {
    // A copy, so that the renderer can be given the same environment that makes and removes the
    // scratch folder without changing the stored services.
    NativeSpeechRenderer::Services rendererServices = services_.renderer;
    rendererServices.env = services_.env;
    const NativeSpeechRenderer renderer({}, rendererServices);
    std::optional<VoiceDescriptor> chosen;
    // A named voice must match by exact identifier; when it is missing the call fails and does not
    // quietly pick another voice. Only a request without a name goes through bestVoice.
    if (voice) {
        for (VoiceDescriptor& installed : renderer.voices()) {
            if (installed.id == *voice) {
                chosen = std::move(installed);
                break;
            }
        }
        if (!chosen) {
            throw AurenError::unavailable("A paragraph the natural voice could not read needs the system voice " + *voice +
                                          ", which is not installed any more. Install it again with the system's "
                                          "package manager (espeak-ng or flite voices).");
        }
    } else {
        chosen = renderer.bestVoice(language);
        if (!chosen) {
            throw AurenError::unavailable("No system voice speaks " + std::string(language) +
                                          " to read a paragraph the natural voice could not.");
        }
    }

    // The fresh UUID keeps paragraphs read at the same time out of each other's folder, although
    // the file inside has the same name every time.
    const std::filesystem::path folder = temporaryRoot_ / ("auren-fallback-" + newUUIDString());
    if (services_.env->files.makeFolder(AT_FDCWD, folder.c_str(), 0700) != 0) {
        throw AurenError::io("Could not create " + folder.string() + ": " + systemReason(errno) + ".");
    }
    Read read;
    try {
        renderer.render(SpeechRenderRequest{text, chosen->id, std::nullopt, folder / "speech.caf"}, stop);
        // The samples are held in memory once this returns, so the file is no longer needed when
        // the folder goes.
        read.samples = services_.convert(folder / "speech.caf", sampleRate);
    } catch (...) {
        // The removal handles its own std::exception errors, so the rethrow below passes on the
        // rendering or conversion error and not one from the clean-up.
        remove(folder);
        throw;
    }
    remove(folder);
    // The caller gets the voice's name here, whereas the request and defaultVoice() deal in
    // identifiers.
    read.voice = chosen->name;
    return read;
}

void NativeParagraphFallback::remove(const std::filesystem::path& folder) const {
    try {
        // The folder's own name is passed apart from its parent, as the one path component to
        // remove beneath it.
        AtomicFile::removeTree({folder.filename().string()}, folder.parent_path(), *services_.env);
    } catch (const std::exception& error) {
        Log("reading").error("Could not remove a fallback folder: %{public}s", {error.what()});
    }
}

}  // namespace auren
