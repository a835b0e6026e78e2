/*
 * Exercises the lookup of saved language passes against sessions built on disk by a fixture. Each
 * test sets up a meeting with its tracks, saves a revision, finishes the session and only then
 * takes a request, which the save helper needs to store a pass. The passes are then looked up with
 * the session's events and the request's manifest, either for a list of languages at once or for
 * one language alone. The tests cover agreement between those two lookups, the filling in of
 * absent tracks, and the environment that a save goes through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRequests.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageSavedPassReader.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Finishing/PostProcessing/Languages/LanguageSessionFixtures.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LanguageStageSavedPassReaderTests {

namespace fs = std::filesystem;
using Languages = std::vector<std::string>;
using testsupport::LanguageSession;
using testsupport::languageRevision;
using testsupport::spokenOn;

// Saves a pass in `language` of `segments` and gives its id.
std::string savedIn(const LanguageSession& session, const LanguageStage::Request& request,
                    const std::string& language, std::vector<TranscriptSegment> segments) {
    Transcript pass;
    // A new id for each call keeps passes of one session apart; callers use it to locate the
    // transcript file or to recognise the pass in recorded calls.
    pass.id = newUUIDString();
    pass.source = session.session().string();
    pass.locale = language;
    pass.segments = std::move(segments);
    // The track list is the same for every caller, even in a session that has only microphone
    // audio.
    LanguageStage::savePass(pass, {"mic", "system"}, request);
    return pass.id;
}

// Microphone words that repeat the system track's words 0.2 s later, then
// words of the microphone alone.
std::vector<TranscriptSegment> echoedCall(const std::string& repeated, const std::string& own) {
    return {spokenOn("s0", "system", 0.0, repeated), spokenOn("m0", "mic", 0.2, repeated),
            spokenOn("m1", "mic", 6.2, own)};
}

TEST(LanguageStageSavedPassReader, EachLanguageIsFoundReadyForTheMergeAsAloneWouldBe) {
    // A call in four languages: passes for the first, third and fourth (read
    // beside the first), none for the second, and for the fourth only one
    // whose file is gone.
    LanguageSession session;
    session.meeting(Languages{"en-US", "fr-FR", "de-DE", "es-ES"}, MeetingMode::call);
    session.tone("mic", "c0", 0, 12);
    session.tone("system", "s0", 0, 12);
    session.save(languageRevision("R", "en-US"));
    session.finish();
    const auto request = session.request(std::nullopt);
    savedIn(session, request, "en-US", echoedCall("ok yes ok yes ok", "we will start with the budget"));
    savedIn(session, request, "de-DE", echoedCall("ja ok ja ok ja", "wir beginnen mit dem Budget"));
    const std::string gone = savedIn(session, request, "es-ES", echoedCall("si ok si ok si", "empezamos"));
    // Deleting only the transcript after a complete save leaves es-ES with a pass that was saved
    // but can't be read, unlike fr-FR, which never had one.
    fs::remove(SessionPaths::transcript(gone, session.session()));
    // Read after the saves, and shared by both lookups below so that they are compared on the same
    // events.
    const auto events = session.events();
    const Languages languages{"en-US", "fr-FR", "de-DE", "es-ES"};

    const auto found = LanguageStage::findSavedPasses(languages, events, session.session(), request.manifest, true, testsupport::testEnv());

    Languages foundLanguages;
    for (const auto& [language, pass] : found) foundLanguages.push_back(language);
    // The result iterates in key order, not request order: en-US was asked for first, yet de-DE
    // comes first here.
    EXPECT_EQ(foundLanguages, (Languages{"de-DE", "en-US"}));
    for (const auto& [language, pass] : found) {
        const auto alone = LanguageStage::savedPass(language, events, session.session(), request.manifest, true, testsupport::testEnv());
        // The assertion ends the test before the next line can dereference an empty optional.
        ASSERT_TRUE(alone) << language;
        EXPECT_EQ(pass, *alone) << language << ": two tracks leave the segments as they are";
    }
    // No languages asked for gives no passes, even though this session has readable ones.
    EXPECT_TRUE(LanguageStage::findSavedPasses({}, events, session.session(), request.manifest, true, testsupport::testEnv()).empty());
}

TEST(LanguageStageSavedPassReader, TheSegmentsOfAOneTrackSessionTakeItsTrack) {
    LanguageSession session;
    session.meeting(Languages{"en-US", "fr-FR"}, MeetingMode::call);
    session.tone("mic", "c0", 0, 12);
    session.save(languageRevision("R", "en-US"));
    session.finish();
    const auto request = session.request(std::nullopt);
    TranscriptSegment untracked = spokenOn("f0", "mic", 0.2, "bonjour à tous");
    // The fixture call above names a track, so it has to be cleared to get a segment without one.
    untracked.track.reset();
    savedIn(session, request, "fr-FR", {untracked, spokenOn("f1", "system", 3.0, "merci beaucoup")});

    const auto found =
        LanguageStage::findSavedPasses({"en-US", "fr-FR"}, session.events(), session.session(), request.manifest, true, testsupport::testEnv());

    // en-US is asked for too, but has just the saved revision and no pass, so one entry is
    // expected. Stopping here on a mismatch also keeps the lookup by key below from throwing.
    ASSERT_EQ(found.size(), 1U);
    const auto& segments = found.at("fr-FR").segments;
    ASSERT_EQ(segments.size(), 2U);
    EXPECT_EQ(segments[0].track, "mic") << "a segment without a track takes the only one";
    EXPECT_EQ(segments[1].track, "system") << "a segment's own track stays";
}

// A pass is written through the request's environment, not the host's, and
// is found again like any other.
TEST(LanguageStageSavedPassReader, APassIsWrittenThroughTheRequestsEnvironment) {
    LanguageSession session;
    session.meeting(Languages{"en-US", "fr-FR"});
    session.tone("mic", "c0", 0, 12);
    session.save(languageRevision("R", "en-US"));
    session.finish();
    std::vector<std::string> calls;
    // The hook notes each call's text and returns 0, and the pass must still be readable at the
    // end. It holds a reference to the list, which therefore has to outlive the environment.
    const SystemEnv env = testsupport::envWithHooks({.failCall = [&](const std::string& call) {
        calls.push_back(call);
        return 0;
    }});
    auto request = session.request(std::nullopt);
    // Must be set before the save, since the helper hands this request on to it.
    request.env = env;

    const std::string id = savedIn(session, request, "fr-FR", {spokenOn("f0", "mic", 0.2, "bonjour à tous")});

    // The id is freshly generated, so a recorded call containing it can only concern this pass.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [&](const std::string& call) { return call.find(id) != std::string::npos; }))
        << "no write of the pass went through the request's environment";
    EXPECT_TRUE(LanguageStage::savedPass("fr-FR", session.events(), session.session(), request.manifest, true, testsupport::testEnv()));
}

}  // namespace LanguageStageSavedPassReaderTests
}  // namespace auren
