/*
 * Follows a notice about left-out computer audio from its creation at the start of a meeting,
 * through storage in the user's defaults, to the question of whether its text belongs to a given
 * meeting. The notice carries the session ID it was made for, and that ID decides whether its text
 * is returned. Storage keeps it as a string of JSON under one key, and saving an empty optional
 * removes that key. The later tests feed in bad values and a damaged file, where loading gives no
 * notice and saving doesn't throw.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenMeeting/Live/Launch/MeetingSourceNotice.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingSourceNoticeTests {

using nlohmann::json;

const std::string sessionID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// The user's defaults in a config folder of the test's own.
struct ScratchDefaults {
    // Declared first because the defaults are built from its path, and destroyed last for the same
    // reason.
    testsupport::TemporaryFolder temp;
    UserDefaults defaults = UserDefaults::standard({{"XDG_CONFIG_HOME", (temp / "config").string()}}, testsupport::testEnv());

    // Reads the file itself, past the defaults object, to show what is really stored. Parsing
    // throws when the content isn't valid JSON, so use it only after a successful write.
    json file() const { return json::parse(testsupport::readFile(defaults.fileURL())); }
};

MeetingStartSettings withSource(AudioSource source) {
    MeetingStartSettings settings;
    settings.name = "Standup";
    settings.source = source;
    return settings;
}

TEST(MeetingSourceNotice, AStartedMeetingHasANoticeOnlyWhenItsComputerAudioWasWantedButLeftOut) {
    const std::string text(MeetingStartSettings::systemAudioNotAllowedNotice);
    // Three things must hold at once for a notice: the source is the microphone alone, a session
    // exists and system audio was wanted. The first row meets all three, and each later row breaks
    // exactly one.
    const struct {
        AudioSource source;
        std::optional<std::string> session;
        bool recordSystemAudio;
        std::optional<MeetingSourceNotice> notice;
    } cases[] = {
        {AudioSource::microphone, sessionID, true, MeetingSourceNotice{sessionID, text}},
        {AudioSource::microphone, std::nullopt, true, std::nullopt},
        {AudioSource::microphone, sessionID, false, std::nullopt},
        {AudioSource::microphoneAndSystem, sessionID, true, std::nullopt},
        {AudioSource::system, sessionID, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // The streamed values have no separators: a failure on the first row ends in the source's
        // number followed by 11.
        EXPECT_EQ(MeetingSourceNotice::started(withSource(c.source), c.session, c.recordSystemAudio), c.notice)
            << static_cast<int>(c.source) << c.session.has_value() << c.recordSystemAudio;
    }
}

TEST(MeetingSourceNotice, TextIsShownOnlyForItsOwnMeeting) {
    const MeetingSourceNotice notice{sessionID, "Only the microphone."};
    EXPECT_EQ(notice.textFor(sessionID), "Only the microphone.");
    EXPECT_EQ(notice.textFor(std::nullopt), std::nullopt);
    // This ID differs from the notice's own only in its first digit, so a match on part of the ID
    // would be caught.
    EXPECT_EQ(notice.textFor("7F9619FF-8B86-D011-B42D-00C04FC964FF"), std::nullopt);
    EXPECT_EQ(notice.textFor(""), std::nullopt);
}

TEST(MeetingSourceNotice, SavedAsADataValueAndLoadedBack) {
    ScratchDefaults scratch;
    // Sits beside the notice to show that saving and removing leave other keys alone.
    scratch.defaults.set("other", 1);
    const MeetingSourceNotice notice{sessionID, std::string(MeetingStartSettings::systemAudioNotAllowedNotice)};
    MeetingSourceNotice::save(notice, scratch.defaults);

    EXPECT_EQ(MeetingSourceNotice::load(scratch.defaults), notice);
    // A string holding the record's compact JSON, keys sorted, beside the other keys.
    EXPECT_EQ(scratch.file(),
              json({{"other", 1},
                    {"meeting.sourceNotice", "{\"sessionID\":\"" + sessionID + "\",\"text\":\"" + notice.text + "\"}"}}));
    // What the app shows for the current meeting once loaded again.
    EXPECT_EQ(MeetingSourceNotice::load(scratch.defaults)->textFor(std::nullopt), std::nullopt);

    MeetingSourceNotice::save(std::nullopt, scratch.defaults);
    EXPECT_EQ(MeetingSourceNotice::load(scratch.defaults), std::nullopt);
    // Removal takes the key out completely; a stored null would make this comparison fail.
    EXPECT_EQ(scratch.file(), json({{"other", 1}}));
}

TEST(MeetingSourceNotice, ANoticeThatCannotBeEncodedRemovesTheStoredOne) {
    ScratchDefaults scratch;
    MeetingSourceNotice::save(MeetingSourceNotice{sessionID, "Only the microphone."}, scratch.defaults);
    // The byte 0xFF can't occur in valid UTF-8, so this text can't become JSON. The save has to
    // drop the earlier notice rather than leave it in place, or outdated text would still be
    // loaded.
    MeetingSourceNotice::save(MeetingSourceNotice{sessionID, "Only \xFF"}, scratch.defaults);
    EXPECT_EQ(scratch.defaults.value(MeetingSourceNotice::defaultsKey), std::nullopt);
}

TEST(MeetingSourceNotice, AnythingButAStoredNoticeLoadsAsNone) {
    // The values fail at different depths: not a string at all, a string that isn't JSON, JSON
    // with a missing field, a field of the wrong type, and an array where an object is needed.
    // Each must load as no notice and not throw.
    const json values[] = {
        json(12),
        json(true),
        json("not JSON"),
        json(""),
        json("{\"sessionID\":\"" + sessionID + "\"}"),
        json("{\"sessionID\":1,\"text\":\"x\"}"),
        json("[\"" + sessionID + "\",\"x\"]"),
        // The record itself rather than a data value holding its text.
        json({{"sessionID", sessionID}, {"text", "x"}}),
    };
    for (const auto& value : values) {
        ScratchDefaults scratch;
        // Written straight to the key, past the notice's own save, which couldn't produce these
        // values.
        scratch.defaults.set(MeetingSourceNotice::defaultsKey, value);
        EXPECT_EQ(MeetingSourceNotice::load(scratch.defaults), std::nullopt) << value.dump();
    }
    // Here nothing was ever stored, so the key is absent rather than bad.
    ScratchDefaults empty;
    EXPECT_EQ(MeetingSourceNotice::load(empty.defaults), std::nullopt);
}

TEST(MeetingSourceNotice, SavingOverADamagedDefaultsFileNeitherThrowsNorOverwritesIt) {
    ScratchDefaults scratch;
    scratch.defaults.set("other", 1);
    // An unclosed array makes the whole file unreadable as JSON, not just the notice's entry.
    testsupport::writeFile(scratch.defaults.fileURL(), "[1, 2");
    EXPECT_NO_THROW(MeetingSourceNotice::save(MeetingSourceNotice{sessionID, "x"}, scratch.defaults));
    // Clearing takes a different route from storing, so it is tried on the damaged file as well.
    EXPECT_NO_THROW(MeetingSourceNotice::save(std::nullopt, scratch.defaults));
    // The bytes must be unchanged: replacing the file would destroy whatever the user could still
    // recover from it.
    EXPECT_EQ(testsupport::readFile(scratch.defaults.fileURL()), "[1, 2");
    EXPECT_EQ(MeetingSourceNotice::load(scratch.defaults), std::nullopt);
}

}  // namespace MeetingSourceNoticeTests
}  // namespace auren
