/*
 * Fetches a voice pack from the model hub at the pinned revision, proves it against the hub's
 * listing, tidies it and tests that it speaks. Both download and verify begin by asking for the
 * listing, which is read page by page through listed and page, so both need the network. Download
 * then brings the files into staging, checks them all and gives damaged ones a second try. The
 * members that work on a pack are handed to the set-up as callbacks by operations, and the set-up
 * decides when each runs. Stops are passed on as a token and also checked between the longer
 * steps.
 */
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackHub.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechFormat.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Models/HubRefusal.hpp"
#include "AurenStorage/Models/PinnedDownload.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren {

namespace fs = std::filesystem;

namespace {

constexpr const char* packHubListingName = "the natural voices' listing";

const Log& packHubLog() {
    static const Log log("natural-voices");
    return log;
}

// Percent-encodes byte by byte and leaves "/" alone, so a path keeps its pieces. A space becomes
// "%20", and a character of two UTF-8 bytes such as é becomes "%C3%A9".
void packHubAppendEncoded(std::string& url, std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char raw : text) {
        // Plain char may be signed; without the cast, a byte above 0x7F could give a negative
        // index into `digits`.
        const auto c = static_cast<unsigned char>(raw);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url.push_back(raw);
        } else {
            url.push_back('%');
            url.push_back(digits[c >> 4]);
            url.push_back(digits[c & 0x0F]);
        }
    }
}

std::string packHubTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

PinnedFile packHubPin(const NaturalVoicePackFiles::Expected& expected) {
    return PinnedFile{expected.path, expected.size, expected.sha256.value_or(""), expected.gitBlobSHA1.value_or("")};
}

std::string packHubNamed(const std::vector<std::string>& paths) {
    std::string named;
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i) named += (i == 0 ? "" : ", ") + paths[i];
    return named;
}

}  // namespace

// Trailing slashes of the base are dropped before the path is added, so "hub" and "hub/" give the
// same address. `listed` trims the base the same way, which lets addresses made here pass its
// prefix check.
std::string NaturalVoicePackHub::listingURL(std::string_view base, std::string_view path, bool recursive) {
    std::string url(base);
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += "/api/models/";
    packHubAppendEncoded(url, NaturalVoiceModels::repository);
    url += "/tree/";
    packHubAppendEncoded(url, NaturalVoiceModels::revision);
    if (!path.empty()) {
        url.push_back('/');
        packHubAppendEncoded(url, path);
    }
    if (recursive) url += "?recursive=1";
    return url;
}

// Looks through the entries of a Link header and returns the address whose rel is "next", or
// nullopt when there is none or an angle bracket is left unclosed. With <a>; rel="prev", <b>;
// rel="next" the first entry does not match and the second returns b.
std::optional<std::string> NaturalVoicePackHub::nextPage(std::string_view link) {
    // <address>; rel="next", <address>; rel="prev", ...
    std::size_t at = 0;
    while (true) {
        const std::size_t open = link.find('<', at);
        if (open == std::string_view::npos) return std::nullopt;
        const std::size_t close = link.find('>', open);
        if (close == std::string_view::npos) return std::nullopt;
        // An entry's parameters run up to the next "<", or to the end of the header for the last
        // entry, where find gives npos and min picks the size.
        const std::size_t end = std::min(link.find('<', close), link.size());
        const std::string_view parameters = link.substr(close + 1, end - close - 1);
        std::size_t semicolon = parameters.find(';');
        while (semicolon != std::string_view::npos) {
            const std::size_t following = parameters.find(';', semicolon + 1);
            // Takes the text between two semicolons; the last parameter of an entry still carries
            // the comma that parts it from the next entry, which is cut off below.
            std::string parameter = packHubTrimmed(parameters.substr(
                semicolon + 1, (following == std::string_view::npos ? parameters.size() : following) - semicolon - 1));
            while (!parameter.empty() && (parameter.back() == ',' || parameter.back() == ' ')) parameter.pop_back();
            if (parameter == "rel=\"next\"" || parameter == "rel=next") {
                return std::string(link.substr(open + 1, close - open - 1));
            }
            semicolon = following;
        }
        at = close + 1;
    }
}

std::string NaturalVoicePackHub::page(const std::string& url, std::optional<std::string>& next,
                                      std::stop_token token) const {
    std::string body;
    std::optional<HubResponse> refused;
    // Cleared first, so that a page without a link ends the listing instead of leaving the
    // caller's earlier address in place.
    next.reset();
    const auto onResponse = [&](const HubResponse& response) {
        // A page declared too large is turned down by its header alone. onBody counts the bytes as
        // well, because a declared length can be missing or wrong.
        if (response.status != 200 || response.contentLength > static_cast<std::int64_t>(maximumPageBytes)) {
            refused = response;
            return false;
        }
        if (response.link) next = nextPage(*response.link);
        return true;
    };
    const auto onBody = [&](std::string_view bytes) {
        if (body.size() + bytes.size() > maximumPageBytes) {
            throw AurenError::unavailable("The natural voices' listing is larger than " +
                                          std::to_string(maximumPageBytes) + " bytes a page.");
        }
        body.append(bytes);
    };
    settings_.fetch(ModelFetchRequest{url}, onResponse, onBody, token);
    // The refused response was only noted in the callback; the error is raised here, after fetch
    // has returned. Statuses that HubRefusal counts as refusals get their own error type, so that
    // callers can tell them from other failures.
    if (refused) {
        packHubLog().notice("Natural voices' listing not sent: %{public}s", {refused->summary()});
        if (HubRefusal::refuses(refused->status)) throw HubRefusal(packHubListingName, refused->status, notListed);
        throw AurenError::unavailable(notListed);
    }
    return body;
}

std::vector<NaturalVoicePackFiles::Expected> NaturalVoicePackHub::listed(
    const std::string& firstPage, const std::function<bool(std::string_view)>& keep, std::stop_token token) const {
    std::vector<NaturalVoicePackFiles::Expected> files;
    std::string hub = settings_.base;
    while (!hub.empty() && hub.back() == '/') hub.pop_back();
    // The closing slash makes the prefix check below cover the whole base: without it, a base
    // "hub" would also accept "hub.other/".
    hub.push_back('/');
    std::optional<std::string> url = firstPage;
    std::set<std::string> fetched;
    // The count starts at 0 and is checked before the fetch, so at most maximumPages pages are
    // asked for.
    for (int pages = 0; url; ++pages) {
        // A page asked for twice runs in a circle; a listing that still
        // names a next page after the last one allowed does not end.
        if (pages >= maximumPages || !fetched.insert(*url).second) throw AurenError::unavailable(notEnded);
        // The next page is asked of the same hub only, never of an address
        // an answer makes up.
        if (!url->starts_with(hub)) {
            throw AurenError::unavailable("The natural voices' listing points outside the model hub: " + *url);
        }
        std::optional<std::string> next;
        const std::string body = page(*url, next, token);
        // Each page is decoded and its paths checked before the next one is fetched, so a bad page
        // ends the listing at once.
        for (auto& expected : NaturalVoicePackFiles::files(body, keep)) files.push_back(std::move(expected));
        url = std::move(next);
    }
    return files;
}

std::vector<NaturalVoicePackFiles::Expected> NaturalVoicePackHub::listing(NaturalVoicePack pack,
                                                                          std::stop_token token) const {
    // The voices the catalogue does not offer in the pack would only be
    // deleted once installed: they are neither fetched nor looked for.
    const std::string language = NaturalVoicePackFiles::languageSubdirectory(pack) + "/";
    // isUnofferedVoice wants a path relative to the language folder, so "v2.1/english/" is cut off
    // first, leaving for instance "constants_bin/<name>.safetensors".
    const auto kept = [&language, pack](std::string_view path) {
        return NaturalVoicePackFiles::wanted(path) &&
               !(path.starts_with(language) &&
                 NaturalVoicePackFiles::isUnofferedVoice(path.substr(language.size()), pack));
    };
    std::vector<NaturalVoicePackFiles::Expected> files =
        listed(listingURL(settings_.base, NaturalVoicePackFiles::languageSubdirectory(pack), true), kept, token);
    // An empty listing must not get through: problems finds nothing wrong with an empty list, so
    // verify would call any folder intact and download would succeed with no files.
    if (files.empty()) throw AurenError::unavailable(nothingListed);
    const std::vector<std::string> rootFiles = NaturalVoicePackFiles::rootFiles(pack);
    // The second listing, of the repository's top level, is asked for only when the pack names
    // files there.
    if (!rootFiles.empty()) {
        const auto isRootFile = [&rootFiles](std::string_view path) {
            for (const std::string& name : rootFiles)
                if (path == name) return true;
            return false;
        };
        for (auto& expected : listed(listingURL(settings_.base, "", false), isRootFile, token)) {
            files.push_back(std::move(expected));
        }
    }
    return files;
}

// Brings each listed file in turn, then checks them all by size and digest. Files that fail are
// deleted and fetched once more; if some still fail, they are deleted and the download throws.
// Progress is weighted by bytes, not by the number of files.
void NaturalVoicePackHub::download(const fs::path& staging, NaturalVoicePack pack,
                                   const std::function<void(double)>& progress, std::stop_token token) const {
    const std::vector<NaturalVoicePackFiles::Expected> expected = listing(pack, token);
    const fs::path folder = staging / NaturalVoicePackFiles::repositoryPath;
    AtomicFile::ensurePrivateDirectory(folder, env_);
    std::int64_t total = 0;
    // A negative size from the listing counts as 0, so that it cannot shrink the total.
    for (const auto& file : expected) total += std::max<std::int64_t>(file.size, 0);
    std::int64_t done = 0;
    const auto bring = [&](const NaturalVoicePackFiles::Expected& file) {
        // A file without a digest can never be proven: it is not fetched,
        // and the check names it.
        if (file.sha256 || file.gitBlobSHA1) {
            const auto fileProgress = [&](double fraction) {
                // With 100 of 200 bytes done and a file of 50 half fetched, this tells (100 + 25)
                // / 200 = 0.625. A total of 0 is left out, as it would divide by zero.
                if (progress && total > 0) {
                    progress((static_cast<double>(done) + fraction * static_cast<double>(file.size)) /
                             static_cast<double>(total));
                }
            };
            PinnedDownload::transfer(folder, packHubPin(file),
                                     PinnedFiles::hubURL(settings_.base, NaturalVoiceModels::repository,
                                                         NaturalVoiceModels::revision, file.path),
                                     settings_.fetch, PinnedDownload::Phase{fileProgress, token, env_});
        }
        // Counted for a file that was skipped too, since its size is part of the total.
        done += std::max<std::int64_t>(file.size, 0);
    };
    for (const auto& file : expected) bring(file);

    std::vector<std::string> damaged = NaturalVoicePackFiles::problems(expected, folder);
    if (!damaged.empty()) {
        // A file of the right length with other bytes (left by an earlier
        // run) is fetched again, once.
        NaturalVoicePackFiles::remove(damaged, folder, env_);
        std::vector<NaturalVoicePackFiles::Expected> again;
        for (const auto& file : expected) {
            if (std::find(damaged.begin(), damaged.end(), file.path) != damaged.end()) again.push_back(file);
        }
        done = 0;
        // With the total at 0, fileProgress tells nothing during the second fetch, so the progress
        // does not fall back to the start.
        total = 0;
        for (const auto& file : again) bring(file);
        // Only the files fetched again are checked; the others passed the first check.
        damaged = NaturalVoicePackFiles::problems(again, folder);
    }
    if (!damaged.empty()) {
        // Deleted before the error, so that a staging folder kept for a later try does not hold
        // files known to be wrong.
        NaturalVoicePackFiles::remove(damaged, folder, env_);
        throw AurenError::incomplete("The downloaded natural voice files do not match the pinned listing (" +
                                     packHubNamed(damaged) + ").");
    }
    // Tells the end even when no file reported progress, as when the total is 0.
    if (progress) progress(1.0);
}

// A listing that cannot be had throws instead of giving false, so a network failure is not taken
// for a damaged pack.
bool NaturalVoicePackHub::verify(const fs::path& folder, NaturalVoicePack pack, std::stop_token token) const {
    const std::vector<NaturalVoicePackFiles::Expected> expected = listing(pack, token);
    // problems takes no token, so a stop is looked for here, before the digests are computed.
    if (token.stop_requested()) throw CancellationError();
    return NaturalVoicePackFiles::problems(expected, folder / NaturalVoicePackFiles::repositoryPath).empty();
}

void NaturalVoicePackHub::finish(const fs::path& folder, NaturalVoicePack pack) const {
    const fs::path voices = NaturalVoicePackFiles::languageFolder(folder, pack) / "constants_bin";
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(voices.c_str()), &::closedir);
    // Without a folder of voices there is nothing to tidy.
    if (!listing) return;
    // Names are gathered first and deleted after the walk, because what readdir returns is
    // unspecified for entries removed while it runs.
    std::vector<std::string> unoffered;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        // The folder name is put in front because the test expects it. Entries such as "." and
        // ".." lack the ".safetensors" ending and are passed over.
        if (NaturalVoicePackFiles::isUnofferedVoice("constants_bin/" + name, pack)) unoffered.push_back(name);
    }
    for (const std::string& name : unoffered) {
        // A failed delete is logged, not thrown: the leftover voice does no harm to the pack, and
        // inventory leaves unoffered voices out anyway.
        if (env_.get().files.remove(AT_FDCWD, (voices / name).c_str(), 0) != 0 && errno != ENOENT) {
            Log("reading").error("Cannot delete the natural voice file %{public}s: %{public}s",
                                 {name, systemReason(errno)});
        }
    }
}

// Loads the engine from the given folder, speaks one short sentence with the pack's default voice
// and counts the samples. Errors from the loader or the session pass through to the caller.
void NaturalVoicePackHub::warmUp(const fs::path& folder, NaturalVoicePack pack, std::stop_token token) const {
    const std::string voice(naturalVoicePackDefaultVoiceName(pack));
    const std::shared_ptr<PocketEngine> engine = settings_.loader(
        PocketEngineSettings{voice, std::string(naturalVoicePackEngineLanguage(pack)), folder});
    if (token.stop_requested()) throw CancellationError();
    const std::unique_ptr<PocketEngineSession> session = engine->session(voice, 0.7f, NaturalSpeechFormat::seed);
    std::size_t samples = 0;
    try {
        // The sentence is in the pack's own language.
        session->speak(pack == NaturalVoicePack::french ? "Bonjour, ceci est un essai." : "Hello, this is a test.");
        session->endOfText();
        // Runs until nextFrame has no more to give, with a look at the token after each frame, so
        // a stop does not wait for the whole sentence.
        while (const auto frame = session->nextFrame()) {
            if (token.stop_requested()) throw CancellationError();
            samples += frame->size();
        }
    } catch (...) {
        // Reached by a stop as well as by a failure of the engine; the session is cancelled before
        // the same exception goes on.
        session->cancel();
        throw;
    }
    // A quarter of a second or less is a click, not speech.
    if (samples <= warmUpLeastSamples) throw AurenError::incomplete("The natural voice made no sound.");
}

// The callbacks hold a bare `this`, so the hub must outlive the returned operations and any copy
// of them.
NaturalVoiceModels::Operations NaturalVoicePackHub::operations() const {
    NaturalVoiceModels::Operations operations;
    operations.download = [this](const fs::path& staging, NaturalVoicePack pack,
                                 const std::function<void(double)>& progress,
                                 std::stop_token token) { download(staging, pack, progress, std::move(token)); };
    operations.warmUp = [this](const fs::path& folder, NaturalVoicePack pack, std::stop_token token) {
        warmUp(folder, pack, std::move(token));
    };
    operations.finish = [this](const fs::path& folder, NaturalVoicePack pack) { finish(folder, pack); };
    operations.verify = [this](const fs::path& folder, NaturalVoicePack pack, std::stop_token token) {
        return verify(folder, pack, std::move(token));
    };
    return operations;
}

}  // namespace auren
