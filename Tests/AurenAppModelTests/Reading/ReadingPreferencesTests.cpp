/*
 * Checks what the reading preferences make of stored values and what they store in turn. The
 * fixture shares one defaults store between the test and the preferences, so a test can plant a
 * raw value and read it through the preferences, or set one and look at what was stored. Changes
 * are announced through changed(), which belongs to the type and not to one object, so listeners
 * outlive a fixture unless they are forgotten.
 */
#include "AurenAppModel/Reading/ReadingPreferences.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenAppModelTests/Reading/ReadingListHarness.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReadingPreferencesTests {

// Preferences over a scratch home's defaults; the Music folder the desktop
// names is the test's to set.
struct Preferences {
    ReadingListHarness::ScratchHome home;
    // Needs `home` above it, as `preferences` below needs both: the initialisers run in
    // declaration order.
    UserDefaults defaults{home.path / "config", testsupport::testEnv()};
    std::optional<std::string> music;
    // The Music folder is looked up through the fixture at the time it is asked for, so a test can
    // set `music` later and see the effect at once.
    ReadingPreferences preferences{ReadingPreferences::Request{
        .defaults = defaults,
        .home = home.path.string(),
        .musicFolder = [this] { return music; },
    }};
    int posted = 0;
    std::uint64_t listening = ReadingPreferences::changed().listen([this] { posted += 1; });

    // The listener writes to `posted` through this object; left registered, it would be called
    // after the object is gone.
    ~Preferences() { ReadingPreferences::changed().forget(listening); }
};

TEST(ReadingPreferences, WithNothingStoredTheDefaultsApply) {
    Preferences preferences;
    const ReadingPreferences& read = preferences.preferences;
    EXPECT_EQ(read.voice(), std::nullopt);
    EXPECT_EQ(read.speed(), 1.0);
    EXPECT_EQ(read.folder(), (preferences.home.path / "Music/Murmel/Readings").string());
    EXPECT_EQ(read.folder(), read.defaultFolder());
    EXPECT_TRUE(read.isDefaultFolder());
    EXPECT_EQ(read.chapterFolder(), std::nullopt);

    // The desktop's Music folder when it names one.
    preferences.music = "/srv/Sounds";
    EXPECT_EQ(read.defaultFolder(), "/srv/Sounds/Murmel/Readings");
    // With no folder stored, the folder in use follows the default as that moves, so it still
    // counts as the default.
    EXPECT_TRUE(read.isDefaultFolder());
}

TEST(ReadingPreferences, TheStoredSpeedIsReadAndWrittenOnTheScale) {
    Preferences preferences;
    struct ReadCase {
        nlohmann::json stored;
        double read;
    };
    // Numbers are held between 0.8 and 1.4 and brought to a tenth: 0.5 becomes 0.8, 3 becomes 1.4,
    // 1.04 becomes 1.0 and 0.85 becomes 0.9. A string or a boolean is not taken as a number, even
    // "1.2", and reads as 1.0.
    for (const ReadCase& stored : std::vector<ReadCase>{
             {0.5, 0.8}, {3, 1.4}, {1.04, 1.0}, {0.85, 0.9}, {"1.2", 1.0}, {true, 1.0}, {1.2, 1.2}}) {
        SCOPED_TRACE(stored.stored.dump());
        // Stored directly, because setSpeed would already have corrected the value.
        preferences.defaults.set(ReadingPreferences::speedKey, stored.stored);
        EXPECT_DOUBLE_EQ(preferences.preferences.speed(), stored.read);
    }
    struct WriteCase {
        double set;
        double stored;
    };
    // Infinity is stored as 1.0 and not as the upper limit 1.4: a value that is not finite counts
    // as no speed at all, while 2.0 and 0.1 go to the nearer end.
    for (const WriteCase& written : std::vector<WriteCase>{{2.0, 1.4},
                                                            {std::numeric_limits<double>::infinity(), 1.0},
                                                            {std::nan(""), 1.0},
                                                            {0.1, 0.8}}) {
        SCOPED_TRACE(written.set);
        preferences.preferences.setSpeed(written.set);
        const auto stored = preferences.defaults.value(ReadingPreferences::speedKey);
        ASSERT_TRUE(stored && stored->is_number());
        EXPECT_DOUBLE_EQ(stored->get<double>(), written.stored);
    }
}

TEST(ReadingPreferences, TheFolderIsTheDefaultWhateverItsSpelling) {
    Preferences preferences;
    const ReadingPreferences& read = preferences.preferences;
    // An empty folder counts as none chosen, unlike the empty chapter folder at the end of this
    // test.
    preferences.defaults.set(ReadingPreferences::folderKey, "");
    EXPECT_EQ(read.folder(), read.defaultFolder());
    EXPECT_TRUE(read.isDefaultFolder());

    // The text comes back as it was set, slash included; spelling is evened out only for the
    // comparison with the default.
    preferences.preferences.setFolder(read.defaultFolder() + "/");
    EXPECT_EQ(read.folder(), read.defaultFolder() + "/");
    EXPECT_TRUE(read.isDefaultFolder());
    // Goes up from the default folder and back into it, so it names the same place.
    preferences.preferences.setFolder(read.defaultFolder() + "/../Readings/.");
    EXPECT_TRUE(read.isDefaultFolder());

    // A decomposed spelling is kept as it was stored.
    const std::string chosen = (preferences.home.path / "Cafe\xCC\x81").string();
    // The accent is a separate character after the "e". Turning it into the single composed letter
    // would change the bytes and could name another folder.
    preferences.preferences.setFolder(chosen);
    EXPECT_EQ(read.folder(), chosen);
    EXPECT_FALSE(read.isDefaultFolder());

    // An empty chapter folder is still a folder.
    preferences.defaults.set(ReadingPreferences::chapterFolderKey, "");
    EXPECT_EQ(read.chapterFolder(), std::optional<std::string>(""));
}

TEST(ReadingPreferences, VoiceSpeedAndFolderChangesAreToldAfterTheWrite) {
    Preferences preferences;
    const ReadingPreferences& read = preferences.preferences;
    std::optional<std::string> voiceWhenTold;
    // Reads the voice from inside the callback, so it sees the new value only if the write came
    // before the announcement.
    const std::uint64_t watching = ReadingPreferences::changed().listen([&] { voiceWhenTold = read.voice(); });
    read.setVoice("natural:en-kristin");
    EXPECT_EQ(voiceWhenTold, "natural:en-kristin");
    EXPECT_EQ(preferences.posted, 1);

    read.setVoice(std::nullopt);
    // Clearing the voice removes the key instead of storing an empty value.
    EXPECT_EQ(preferences.defaults.value(ReadingPreferences::voiceKey), std::nullopt);
    EXPECT_EQ(voiceWhenTold, std::nullopt);
    EXPECT_EQ(preferences.posted, 2);

    read.setSpeed(1.2);
    read.setFolder("/srv/Readings");
    // Speed and folder add one announcement each to the two from the voice.
    EXPECT_EQ(preferences.posted, 4);

    read.setChapterFolder("/srv/Chapters");
    EXPECT_EQ(read.chapterFolder(), "/srv/Chapters");
    read.setChapterFolder(std::nullopt);
    EXPECT_EQ(preferences.defaults.value(ReadingPreferences::chapterFolderKey), std::nullopt);
    // Setting and clearing the chapter folder announced nothing, so the count stays at 4.
    EXPECT_EQ(preferences.posted, 4);
    ReadingPreferences::changed().forget(watching);
    // Once forgotten, a listener is told nothing more.
    voiceWhenTold = "unchanged";
    read.setVoice("espeak-ng:de");
    EXPECT_EQ(voiceWhenTold, "unchanged");
    // The fixture's own listener is still registered and counts this change; forgetting one
    // listener leaves the others alone.
    EXPECT_EQ(preferences.posted, 5);
}

}  // namespace ReadingPreferencesTests
}  // namespace auren
