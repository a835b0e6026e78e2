#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Synthesis/PocketEngine.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"

namespace auren {

// The natural voice packs on the model hub: the tree listing of a pack's
// folders at the pinned revision, page by page through the answers' "Link:
// <…>; rel="next"" (only to pages of the same hub), read into expected
// files; the download of those files into a staging folder through the model
// kit's ranged, resuming transfer, checked by size and digest, a damaged file
// fetched once more; the check of an installed pack against the listing;
// the removal of voices not offered; and the warm-up that has the engine
// speak a sentence. These are the operations a set-up is given.
class NaturalVoicePackHub {
public:
    struct Settings {
        // The hub's address, without a trailing "/".
        std::string base = "https://huggingface.co";
        ModelFetch fetch;
        // Loads a pack's engine for the warm-up.
        PocketEngine::Loader loader;
    };

    // A listing page is a few hundred kilobytes; a larger one is refused.
    static constexpr std::size_t maximumPageBytes = 16 << 20;
    // A listing that pages on past this is refused.
    static constexpr int maximumPages = 50;
    // The warm-up's sound must be longer than this: a quarter of a second.
    static constexpr std::size_t warmUpLeastSamples = 6000;
    // The listing's refusals.
    static constexpr const char* notListed = "Hugging Face did not list the natural voices' files.";
    static constexpr const char* notEnded = "Hugging Face's listing of the natural voices did not end.";
    static constexpr const char* nothingListed = "Hugging Face listed no natural voice files.";

    NaturalVoicePackHub(Settings settings, const SystemEnv& env) : settings_(std::move(settings)), env_(env) {}

    // The wanted files of the pack's language folder (recursively) but the
    // voices the catalogue does not offer in the pack, and its root files,
    // relative to Models/pocket-tts/. Errors: the pages'
    // (NaturalVoicePackFiles::files), an answer other than 200 (`notListed`;
    // a HubRefusal when it refuses), a page that is too large, a next page
    // elsewhere, a page asked for twice or past `maximumPages` (`notEnded`),
    // a language folder without a wanted file (`nothingListed`).
    std::vector<NaturalVoicePackFiles::Expected> listing(NaturalVoicePack pack, std::stop_token token) const;

    // Brings every listed file into `staging`/Models/pocket-tts/, resuming
    // partial files, then checks them all; damaged files are deleted and
    // fetched once more. Files still damaged are deleted and named:
    // AurenError::incomplete "The downloaded natural voice files do not
    // match the pinned listing (<up to three paths>).".
    void download(const std::filesystem::path& staging, NaturalVoicePack pack,
                  const std::function<void(double)>& progress, std::stop_token token) const;
    // Whether every listed file of the pack folder is intact.
    bool verify(const std::filesystem::path& folder, NaturalVoicePack pack, std::stop_token token) const;
    // Deletes the voice files of the language folder that the catalogue
    // does not offer in the pack (left by an earlier install); a file that
    // stays is logged.
    void finish(const std::filesystem::path& folder, NaturalVoicePack pack) const;
    // Loads the pack's engine and has its default voice speak the pack's
    // test sentence ("Hello, this is a test.", "Bonjour, ceci est un
    // essai.") with the renders' first seed: AurenError::incomplete "The
    // natural voice made no sound." unless more than `warmUpLeastSamples`
    // samples come out (a pack that only clicks fails); the engine's errors
    // unchanged.
    void warmUp(const std::filesystem::path& folder, NaturalVoicePack pack, std::stop_token token) const;

    // The four bound to this hub, which must outlive them.
    NaturalVoiceModels::Operations operations() const;

    // The address of the tree listing of `path` (the repository's root when
    // empty) at the pinned revision.
    static std::string listingURL(std::string_view base, std::string_view path, bool recursive);
    // The "next" address of a "Link" header, when it names one.
    static std::optional<std::string> nextPage(std::string_view link);

private:
    std::vector<NaturalVoicePackFiles::Expected> listed(const std::string& firstPage,
                                                        const std::function<bool(std::string_view)>& keep,
                                                        std::stop_token token) const;
    std::string page(const std::string& url, std::optional<std::string>& next, std::stop_token token) const;

    Settings settings_;
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
