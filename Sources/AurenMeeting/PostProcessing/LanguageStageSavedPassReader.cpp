/*
 * Collects the saved pass of each language, reading them in parallel, and prepares each for the
 * language merge with attributed segments and, if echo parameters are given, its echo spans.
 * `findSavedPasses` runs `passReaderFind` once per listed language and puts the results in a map
 * from which languages without a pass are missing. `passEchoSpans` borrows the caller's segments
 * for the echo search and returns them afterwards.
 */
#include "AurenMeeting/PostProcessing/LanguageStageSavedPassReader.hpp"

#include <chrono>
#include <list>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/PostProcessing/BesideWork.hpp"
#include "AurenMeeting/PostProcessing/LanguageSavedPasses.hpp"
#include "AurenMeeting/PostProcessing/LanguageStageRequests.hpp"
#include "AurenMeeting/PostProcessing/LanguageStageUtilities.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"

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
        // A failed echo search does not lose the pass: the error is stored beside it, and the
        // segments are back in place because `passEchoSpans` returns them on a throw too.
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
    const auto find = [&](std::size_t index) {
        return passReaderFind(languages[index], events, session, manifest, expectsWords, tracks, echo);
    };
    // The first language is read here, each other one beside; a failure is
    // passed on in the languages' order (the reads not taken yet are joined
    // as they go).
    std::list<BesideWork<std::optional<FoundPass>>> readers;
    for (std::size_t index = 1; index < languages.size(); ++index) {
        // `index` is copied because the loop changes it; `find` goes by reference and outlives the
        // threads, being declared before `readers`. A list suits a type that can be neither copied
        // nor moved.
        readers.emplace_back([&find, index] { return find(index); });
    }
    std::vector<std::optional<FoundPass>> slots;
    slots.reserve(languages.size());
    if (!languages.empty()) slots.push_back(find(0));
    // Taken in list order, so slot i belongs to language i, and the error of the earliest failing
    // language is the one thrown.
    for (auto& reader : readers) slots.push_back(reader.take());
    std::map<std::string, FoundPass> found;
    // If a language is listed twice, the later slot replaces the earlier.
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
    // The result is built before `lent` is destroyed, so the segments go back only once the search
    // is over.
    return EchoFilter::echoSpans(made, parameters);
}

}  // namespace auren::LanguageStage
