/*
 * Checks which saved pass LanguageStage::savedPass picks for a language. SavedPassSession stores
 * transcripts as revisions in a real session folder, while each case supplies its own list of
 * events, so the journal's order and contents can be varied freely over the same files. An event
 * only names a candidate: the transcript it points to is read and has to fit as well, and when it
 * does not, the search goes on to older events.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LanguageSavedPassesTests {

using namespace auren::testsupport;

// Sets no backend; the default is the one that lookups for SpeechBackend::speech accept.
Transcript pass(const std::string& id, const std::string& locale, bool words = true) {
    Transcript made;
    made.id = id;
    made.locale = locale;
    if (words) made.segments = {segment("s", 0, 1, "bonjour")};
    return made;
}

// The sequence number gives the event's place in the journal; all events share the same default
// date, so time cannot decide which is newest.
ArchiveEvent passEvent(std::int64_t sequence, const std::string& id, const std::string& language) {
    return ArchiveEvent{sequence, Date{}, "languagePass", {{"transcriptID", id}, {"language", language}}};
}

ArchiveEvent recovered(std::int64_t sequence) { return ArchiveEvent{sequence, Date{}, "archiveRecovered", {}}; }

// A finished session holding the saved revisions beside its current transcript.
class SavedPassSession {
public:
    explicit SavedPassSession(const std::vector<Transcript>& revisions) {
        const auto archive = SessionArchive::create(root_.path(), {.name = "Standup",
                                                                   .source = AudioSource::microphone,
                                                                   .locale = "fr-CA",
                                                                   .backend = SpeechBackend::speech,
                                                                   .env = testsupport::testEnv()});
        folder_ = archive->directory();
        // The current transcript has to be saved first, because revisions are kept beside it.
        archive->saveTranscript(pass("RECORDED", "en-US"), false);
        for (const auto& revision : revisions) archive->saveTranscriptRevision(revision);
        archive->finish(ArchiveStatus::complete, false);
        manifest_ = SessionArchive::readManifest(folder_, testsupport::testEnv());
    }
    // Runs the lookup on a copy of the manifest with the given backend, so one session can be
    // searched as if it had been recorded with another. Returns the id of the pass found, or
    // nothing.
    std::optional<std::string> found(const std::string& language, const std::vector<ArchiveEvent>& events,
                                     bool expectsWords = true, SpeechBackend backend = SpeechBackend::speech) const {
        SessionManifest manifest = manifest_;
        manifest.backend = backend;
        const auto saved = LanguageStage::savedPass(language, events, folder_, manifest, expectsWords, testsupport::testEnv());
        return saved ? std::optional(saved->id) : std::nullopt;
    }

private:
    TemporaryFolder root_;
    std::filesystem::path folder_;
    SessionManifest manifest_;
};

TEST(LanguageSavedPasses, FindsTheNewestFittingPassSinceTheLastRecovery) {
    Transcript merged = pass("MERGED", "fr-CA");
    // Naming its languages is what marks a transcript as merged; its locale alone would still
    // match fr-CA.
    merged.languages = std::vector<std::string>{"fr-CA", "en-US"};
    Transcript dictated = pass("DICTATED", "fr-CA");
    dictated.backend = SpeechBackend::dictation;
    const SavedPassSession session({pass("OLD", "fr-CA"), pass("NEW", "fr_CA"), pass("EMPTY", "fr-CA", false),
                                    pass("ENGLISH", "en-US"), merged, dictated});

    struct Case {
        const char* name;
        std::vector<ArchiveEvent> events;
        std::optional<std::string> found;
        // Most cases expect words, so only the one that does not has to say so.
        bool expectsWords = true;
    };
    // The search runs from the newest event back and ends at a recovery. With OLD at 1, recoveries
    // at 2 and 4 and an English pass at 3, nothing after 4 is left to find. GONE was never saved,
    // so reading it fails and the older OLD is taken. The language must match in both event and
    // transcript: OLD under an en-US event and ENGLISH under an fr-CA event are both turned down.
    const std::vector<Case> cases{
        {"the newest of two, its language spelled another way", {passEvent(1, "OLD", "fr-CA"),
                                                                 passEvent(2, "NEW", "fr_CA")}, "NEW"},
        {"a pass before the newest recovery is never reused",
         {passEvent(1, "OLD", "fr-CA"), recovered(2), passEvent(3, "ENGLISH", "en-US"), recovered(4)}, std::nullopt},
        {"a newer unreadable pass gives way to an older one after the recovery",
         {recovered(1), passEvent(2, "OLD", "fr-CA"), passEvent(3, "GONE", "fr-CA")}, "OLD"},
        {"a merged transcript is no pass", {passEvent(1, "OLD", "fr-CA"), passEvent(2, "MERGED", "fr-CA")}, "OLD"},
        {"another backend's pass is not reused", {passEvent(1, "DICTATED", "fr-CA")}, std::nullopt},
        {"a pass without words when words are expected", {passEvent(1, "OLD", "fr-CA"), passEvent(2, "EMPTY", "fr-CA")},
         "OLD"},
        {"a pass without words when none are expected", {passEvent(1, "OLD", "fr-CA"), passEvent(2, "EMPTY", "fr-CA")},
         "EMPTY", false},
        {"an event of another language", {passEvent(1, "OLD", "en-US")}, std::nullopt},
        {"a transcript in another language than its event says", {passEvent(1, "ENGLISH", "fr-CA")}, std::nullopt},
        {"an event without the transcript's id",
         {ArchiveEvent{1, Date{}, "languagePass", {{"language", "fr-CA"}}}}, std::nullopt},
        {"an event of another kind", {ArchiveEvent{1, Date{}, "languagesDetected",
                                                   {{"transcriptID", "OLD"}, {"language", "fr-CA"}}}},
         std::nullopt},
        {"no events", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(session.found("fr-CA", c.events, c.expectsWords), c.found) << c.name;
    // The same event that was turned down above is accepted once the manifest names the dictation
    // backend, so the backend alone was the reason.
    EXPECT_EQ(session.found("fr-CA", {passEvent(1, "DICTATED", "fr-CA")}, true, SpeechBackend::dictation),
              "DICTATED");
}

}  // namespace LanguageSavedPassesTests
}  // namespace auren
