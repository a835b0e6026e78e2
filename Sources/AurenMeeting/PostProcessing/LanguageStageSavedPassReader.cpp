#include "AurenMeeting/PostProcessing/LanguageStageSavedPassReader.hpp"

#include <chrono>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/PostProcessing/LanguageSavedPasses.hpp"
#include "AurenMeeting/PostProcessing/LanguageStageRequests.hpp"
#include "AurenMeeting/PostProcessing/LanguageStageUtilities.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren::LanguageStage {

namespace {

// One language's saved pass made ready for the merge; none without a pass.
std::optional<FoundPass> passReaderFind(const std::string& language, const std::vector<ArchiveEvent>& events,
                                        const std::filesystem::path& session, const SessionManifest& manifest,
                                        bool expectsWords, const std::vector<std::string>& tracks,
                                        const std::optional<AlignmentParameters>& echo) {
    std::optional<Transcript> pass = savedPass(language, events, session, manifest, expectsWords);
    if (!pass) return std::nullopt;
    FoundPass found;
    found.pass = std::move(*pass);
    found.pass.segments = attributed(std::move(found.pass.segments), tracks);
    if (echo) {
        try {
            found.echo = passEchoSpans(session, manifest, language, found.pass.segments, *echo);
        } catch (...) {
            found.echoFailure = std::current_exception();
        }
    }
    return found;
}

}  // namespace

std::map<std::string, FoundPass> findSavedPasses(const std::vector<std::string>& languages,
                                                 const std::vector<ArchiveEvent>& events,
                                                 const std::filesystem::path& session,
                                                 const SessionManifest& manifest, bool expectsWords,
                                                 const std::optional<AlignmentParameters>& echo) {
    const std::vector<std::string> tracks = sessionTracks(manifest);
    // Each language writes only its own slot and failure.
    std::vector<std::optional<FoundPass>> slots(languages.size());
    std::vector<std::exception_ptr> failures(languages.size());
    const auto find = [&](std::size_t index) {
        try {
            slots[index] = passReaderFind(languages[index], events, session, manifest, expectsWords, tracks, echo);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };
    {
        const AtomicFile::CallerHooks hooks;
        std::vector<std::jthread> readers;
        readers.reserve(languages.size());
        for (std::size_t index = 1; index < languages.size(); ++index) {
            try {
                readers.emplace_back(hooks.bind([&find, index](const std::stop_token&) { find(index); }));
            } catch (const std::system_error&) {
                find(index);  // no thread to spare: read it here
            }
        }
        if (!languages.empty()) find(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    std::map<std::string, FoundPass> found;
    for (std::size_t index = 0; index < languages.size(); ++index)
        if (slots[index]) found.insert_or_assign(languages[index], std::move(*slots[index]));
    return found;
}

std::vector<WordSpan> passEchoSpans(const std::filesystem::path& session, const SessionManifest& manifest,
                                    const std::string& language, std::vector<TranscriptSegment>& segments,
                                    const AlignmentParameters& parameters) {
    Transcript made;
    made.schemaVersion = 1;
    made.id = newUUIDString();
    made.createdAt = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    made.source = session.string();
    made.locale = language;
    made.backend = manifest.backend;
    made.segments = std::move(segments);
    // Handed back however the search ends.
    struct Lent {
        Transcript& made;
        std::vector<TranscriptSegment>& segments;
        ~Lent() { segments = std::move(made.segments); }
    } const lent{made, segments};
    return EchoFilter::echoSpans(made, parameters);
}

}  // namespace auren::LanguageStage
