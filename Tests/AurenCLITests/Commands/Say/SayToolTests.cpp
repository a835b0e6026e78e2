// `murmel say` as its user and the app run it: the built tool with the real
// flite and espeak-ng voices, a private sound server where it plays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AurenAudio/Dictation/DictationAudioFile.hpp"
#include "AurenCLITests/Commands/Say/SayHome.hpp"
#include "AurenSynthesis/Playback/SpeechPlayback.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SayToolTests {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::SayHome;
using testsupport::writeFile;

TEST(SayTool, RefusedOptionsEndWithTheUsageStatusAndRenderNothing) {
    // One home serves all the cases, since each must leave no out.wav behind. A case that did
    // write it would make the later ones fail too.
    SayHome home;
    writeFile(home.home() / "notes.txt", "Some notes.");
    const std::string out = (home.home() / "out.wav").string();
    const std::string notes = (home.home() / "notes.txt").string();
    // An empty message means that only the status and the usage text are checked. For the rate,
    // the 2 that was typed comes back as 2.0, so the sentence shows the parsed number and not the
    // word given.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--text-file", notes, "-o", out, "extra"}, "Give the text or --text-file, not both."},
        {{"--check", "ON", "-o", out, "hi"}, "--check must be on or off."},
        {{"--check", "ON", "-v", "slt", "-o", out, "hi"}, "--check must be on or off."},
        {{"--spoken-form", "yes", "-o", out, "hi"}, "--spoken-form must be on or off."},
        {{"--rate", "2", "-o", out, "hi"}, "Speech rate must be a number from 0.0 to 1.0; 2.0 is not."},
        {{"--parent-pid", "twelve", "-o", out, "hi"}, ""},
        {{"--max-wait", "soon", "hi"}, ""},
        // A word that looks like an option after the text is refused, never spoken.
        {{"-o", out, "hi", "--verbose"}, ""},
    };
    for (const auto& c : cases) {
        // The label reads the second argument, so every case needs at least two.
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        const testsupport::ToolRun run = home.say(c.arguments);
        EXPECT_EQ(run.status, 64) << run.err;
        // The newline is part of the match, so the message must be the whole first line. The usage
        // text may follow anywhere after it.
        if (!c.message.empty()) EXPECT_TRUE(run.err.starts_with("Error: " + c.message + "\n")) << run.err;
        EXPECT_NE(run.err.find("Usage: murmel say"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(out));
        // temporaries() also gives an empty list when the folder does not exist, so this holds
        // whether or not the tool got as far as making it.
        EXPECT_TRUE(home.temporaries("auren-say-").empty());
    }
    // `--check off` with a system voice is taken and changes nothing.
    EXPECT_EQ(home.say({"--check", "off", "-v", "slt", "-o", out, "hi"}).status, 0);
    // This shows that out could be written all along, so its absence in the cases above came from
    // the refusals.
    EXPECT_TRUE(fs::exists(out));
}

TEST(SayTool, EachTextSourceIsSavedAsAudibleSpeechAtItsAbsolutePath) {
    SayHome home;
    fs::create_directories(home.home() / "t");
    writeFile(home.home() / "notes.txt", "Text read from a file.");
    // Only the b.m4a case has input: with neither words nor --text-file, the text is taken from
    // standard input.
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string file;
    } cases[] = {
        {{"-o", "~/t/a.wav", "hello", "there"}, "", "a.wav"},
        // Options after the text are options.
        {{"Hello there", "-o", "~/t/after.wav"}, "", "after.wav"},
        {{"hello", "-o", "~/t/between.wav", "there"}, "", "between.wav"},
        {{"-o", "~/t/b.m4a"}, "Text piped in.\n", "b.m4a"},
        {{"--text-file", "~/notes.txt", "-o", "~/t/c.caf"}, "", "c.caf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const testsupport::ToolRun run = home.say(c.arguments, c.input);
        const fs::path saved = home.home() / "t" / c.file;
        ASSERT_EQ(run.status, 0) << run.err;
        // The path is printed expanded: ~/t/a.wav comes out as the t/a.wav below the HOME that
        // SayHome sets.
        EXPECT_EQ(run.out, saved.string() + "\n");
        // rmsOf reads through libsndfile, which does not decode AAC in .m4a files, so that case is
        // judged by its length instead.
        if (saved.extension() == ".m4a") {
            EXPECT_GT(DictationAudioFile::seconds(saved), 0.3);
        } else {
            // The bound rejects silence, which gives 0, and also a file that cannot be read, which
            // gives -1.
            EXPECT_GT(testsupport::rmsOf(saved), 0.01);
        }
    }

    // A second run never replaces the file.
    const fs::path first = home.home() / "t" / "a.wav";
    // This is the file saved by the first case above. The next run speaks other words, so a
    // replacement would show in the bytes.
    const std::string bytes = readFile(first);
    const testsupport::ToolRun again = home.say({"-o", "~/t/a.wav", "something", "else"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "Error: Speech output already exists: " + first.string() + "\n");
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(readFile(first), bytes);

    const testsupport::ToolRun mp3 = home.say({"-o", "~/t/x.mp3", "hi"});
    // The option itself is well formed, so this ends with 1 and not with the usage status 64.
    EXPECT_EQ(mp3.status, 1);
    EXPECT_EQ(mp3.err, "Error: Unsupported speech output format .mp3; use wav, caf, or m4a.\n");
    EXPECT_FALSE(fs::exists(home.home() / "t" / "x.mp3"));

    // The file is one byte over 16 MiB (16 * 1024 * 1024 = 16,777,216). It is created empty first
    // because resize_file needs an existing file, which it then extends with zeros.
    const testsupport::ToolRun oversized = [&] {
        writeFile(home.home() / "big.txt", "");
        fs::resize_file(home.home() / "big.txt", 16'777'217);
        return home.say({"--text-file", "~/big.txt", "-o", "~/t/big.wav"});
    }();
    EXPECT_EQ(oversized.status, 1);
    EXPECT_NE(oversized.err.find("is larger than"), std::string::npos) << oversized.err;
    EXPECT_FALSE(fs::exists(home.home() / "t" / "big.wav"));
}

TEST(SayTool, PlayingLeavesNoPlayFolderWhetherPlayedSkippedOrRefused) {
    // Started before the first run, because a run without -o plays its speech.
    testsupport::PrivatePulseServer server;
    SayHome home;

    // After "--" every word is text: -o here is spoken, not obeyed.
    const fs::path notSaved = home.home() / "out.m4a";
    const testsupport::ToolRun played = home.say({"--", "hi", "-o", notSaved.string()});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, "");
    EXPECT_EQ(played.err, "");
    EXPECT_FALSE(fs::exists(notSaved));
    EXPECT_TRUE(home.temporaries("auren-say-").empty());

    // --parent-pid without -o plays as usual.
    EXPECT_EQ(home.say({"--parent-pid", "1", "hi"}).status, 0);

    {
        // Another playback of the user holds the turn.
        const SystemEnv& env = testsupport::testEnv();
        // The lock is taken in the very folder the tool uses, since SayHome points the cache
        // there. Otherwise the run below would find the turn free.
        std::optional<UniqueFD> turn = SpeechPlayback::acquirePlaybackLock({0, home.temporary(), {}, env});
        ASSERT_TRUE(turn.has_value());
        // With a wait of 0 the tool gives up as soon as it finds the turn taken. Skipping counts
        // as success, so the status is 0 although a line goes to standard error.
        const testsupport::ToolRun skipped = home.say({"--max-wait", "0", "hi"});
        EXPECT_EQ(skipped.status, 0);
        EXPECT_EQ(skipped.err, "Skipped speech because it waited longer than 0.0 seconds in the playback queue.\n");
        EXPECT_TRUE(home.temporaries("auren-say-").empty());
        // Given back by hand, so that the runs below do not meet a turn still held by this
        // process.
        SpeechPlayback::releasePlaybackLock(std::move(*turn), env);
    }

    // The equals sign ties -1 to its option, so it does not stand alone as a word that starts with
    // a dash. It parses as a number and is refused later for its range, hence 1 and not 64.
    const testsupport::ToolRun negative = home.say({"--max-wait=-1", "hi"});
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(negative.err, "Error: Playback maxWait must be finite and nonnegative.\n");
    EXPECT_TRUE(home.temporaries("auren-say-").empty());

    const testsupport::ToolRun unknown = home.say({"-v", "Nobody At All", "hi"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Error: No installed voice is named \"Nobody At All\". See: murmel voices list\n");
    EXPECT_TRUE(home.temporaries("auren-say-").empty());

    // The temporary folder stays private.
    struct stat info {};
    ASSERT_EQ(::stat(home.temporary().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds. This is checked last, after all
    // the runs that used the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
}

TEST(SayTool, ANaturalVoicesScratchFolderIsCheckedBeforeItsPackIsLookedAt) {
    SayHome home;
    writeFile(home.home() / "a-file", "");
    fs::create_directories(home.home() / "scratch");
    // A missing path and a plain file get the same sentence, which quotes the path as typed, with
    // its ~. Reaching the message about the pack in the last case shows that the folder was
    // accepted first.
    const struct {
        std::string scratch;
        std::string error;
    } cases[] = {
        {"~/nofolder", "Error: --scratch-directory must be an existing folder: ~/nofolder\n"},
        {"~/a-file", "Error: --scratch-directory must be an existing folder: ~/a-file\n"},
        // With a folder the pack is looked at, and it is not installed.
        {"~/scratch",
         "Error: The English natural voices are not installed. Run murmel setup --natural-voices (about 530 MB).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scratch);
        const testsupport::ToolRun run =
            home.say({"-v", "pocket:en:alba", "--scratch-directory", c.scratch, "-o", "~/x.wav", "hi"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.error);
        EXPECT_FALSE(fs::exists(home.home() / "x.wav"));
    }
}

}  // namespace SayToolTests
}  // namespace auren
