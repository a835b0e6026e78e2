/*
 * Transcribes a paragraph's audio so that it can be compared with the text it was made from.
 * transcript asks locale for a recognizer locale, writes the samples to a folder of its own, runs
 * the speech service on the file and joins the segments. The locale choice is kept per language in
 * a map guarded by mutex_, while the slow service calls run without the lock.
 */
#include "AurenCLI/Voices/LocalSpeechChunkChecker.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalSpeechFileWriter.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren {

namespace {

// "en-GB" and "en_gb" alike: hyphens made underscores, ASCII lower-cased.
std::string checkerLocaleKey(std::string text) {
    for (char& c : text) {
        if (c == '-') c = '_';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

LocalSpeechChunkChecker::LocalSpeechChunkChecker(std::filesystem::path temporaryRoot, Services services)
    : temporaryRoot_(std::move(temporaryRoot)), services_(std::move(services)) {}

std::optional<std::string> LocalSpeechChunkChecker::locale(const std::string& language, std::stop_token stop) {
    {
        const MutexLock lock(mutex_);
        // A stored empty value counts as known too, so a language without a usable locale is not
        // looked up again by this checker, even if one is installed later.
        if (const auto known = locales_.find(language); known != locales_.end()) return known->second;
    }
    std::vector<std::string> candidates;
    for (const std::string& identifier : services_.speech.capabilities(SpeechBackend::speech, stop).installedLocales) {
        const std::optional<std::string> code = VoiceSelection::languageCode(identifier);
        if (code && *code == language) candidates.push_back(identifier);
    }
    std::vector<std::string> preferences;
    for (const std::string& preferred : services_.preferredLanguages) {
        preferences.push_back(checkerLocaleKey(preferred));
    }
    const auto position = [&preferences](const std::string& identifier) {
        const auto found = std::find(preferences.begin(), preferences.end(), checkerLocaleKey(identifier));
        // Identifiers that are not preferred get the largest rank and so sort after the preferred
        // ones.
        return found == preferences.end() ? std::numeric_limits<std::ptrdiff_t>::max() : found - preferences.begin();
    };
    // The stable sort keeps the engine's order among equal ranks. With preferences en-CA, en-GB
    // and candidates en-US, en-GB, the ranks are maximum and 1, so en-GB is tried first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&position](const std::string& a, const std::string& b) { return position(a) < position(b); });

    std::optional<std::string> chosen;
    for (const std::string& candidate : candidates) {
        if (stop.stop_requested()) throw CancellationError();
        try {
            if (services_.speech.assetStatus(candidate, SpeechBackend::speech, stop) == "installed") {
                chosen = candidate;
                break;
            }
        } catch (const CancellationError&) {
            // Cancellation must leave the loop here; the handler below could otherwise take it for
            // a failed status and go on to the next locale. Nothing is stored for the language in
            // that case.
            throw;
        } catch (const std::exception&) {
            // A locale whose status cannot be had is passed over.
        }
    }
    const MutexLock lock(mutex_);
    // Two threads may both have done the lookup, in which case the later result replaces the
    // earlier one.
    locales_[language] = chosen;
    return chosen;
}

std::optional<std::string> LocalSpeechChunkChecker::transcript(std::span<const float> samples, double sampleRate,
                                                              std::string_view language, std::stop_token stop) {
    const std::optional<std::string> chosen = locale(std::string(language), stop);
    if (!chosen) return std::nullopt;
    if (stop.stop_requested()) throw CancellationError();

    const SystemEnv& env = *services_.env;
    const std::string name = "auren-check-" + newUUIDString();
    const std::filesystem::path folder = temporaryRoot_ / name;
    // Made before the try block, since a folder that could not be created needs no removal.
    if (env.files.makeFolder(AT_FDCWD, folder.c_str(), 0700) != 0) {
        throw AurenError::io("Could not create " + folder.string() + ": " + systemReason(errno) + ".");
    }
    // Removal errors are swallowed so that they neither discard a finished transcript nor replace
    // the error being passed on.
    const auto removeFolder = [&] {
        try {
            AtomicFile::removeTree({name}, temporaryRoot_, env);
        } catch (const std::exception&) {
            // A folder that cannot be removed is left to the sweep.
        }
    };
    try {
        const std::filesystem::path file = folder / "paragraph.caf";
        NaturalSpeechFile::write(samples, sampleRate, file, env);
        const Transcript heard = services_.speech.transcribe(
            file.string(), *chosen, SpeechBackend::speech, [](const TranscriptUpdate&) {}, stop);
        removeFolder();
        // Audio in which no segment was heard gives an empty string, which differs from the empty
        // optional of a language without a locale.
        std::string text;
        for (const TranscriptSegment& segment : heard.segments) {
            if (!text.empty()) text += ' ';
            text += segment.text;
        }
        return text;
    } catch (...) {
        removeFolder();
        throw;
    }
}

}  // namespace auren
