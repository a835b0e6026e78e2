// `say` in this process over a voice engine of the test's: what text it
// speaks, where it renders what it plays, and what is left afterwards.
#include "AurenCLI/Commands/Say/Say.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenSynthesis/SystemVoices/SystemSpeechEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SayCommandTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// One voice "tone:a" (en-US) that says every text as a short tone and keeps
// what it was asked.
class ToneEngine final : public SystemSpeechEngine {
public:
    // As every engine, it waits for the jobs on its worker.
    ~ToneEngine() override { worker_.sync([] {}); }
    std::string_view engineName() const override { return "tone"; }
    std::string_view quality() const override { return "enhanced"; }
    std::vector<SystemVoice> voices() override { return {SystemVoice{"a", "A", "en-US"}}; }
    void synthesize(const EngineUtterance& utterance, const ChunkSink& sink) override {
        {
            // The lock covers only the list and is released before the sink runs, so the sink is
            // never called with it held.
            const std::lock_guard lock(mutex_);
            texts_.push_back(utterance.text);
        }
        // A square wave with a period of 20 samples, ten at 8000 and ten at -8000, which makes 80
        // periods in 1600 samples.
        std::vector<std::int16_t> samples(1600);
        for (std::size_t index = 0; index < samples.size(); ++index) samples[index] = index % 20 < 10 ? 8000 : -8000;
        sink(EngineChunk{samples, 16000, 1});
    }
    SerialQueue& worker() override { return worker_; }

    std::vector<std::string> texts() {
        // The empty job returns only after the jobs queued before it, so the list includes their
        // texts.
        worker_.sync([] {});
        const std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    // Members are destroyed in reverse order, so the mutex and the texts go before this queue. The
    // sync in the destructor is what keeps a queued job from touching them after that.
    SerialQueue worker_{"ca.tavaro.auren.tone"};
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

// What the fake playback saw of one call.
struct PlayCall {
    fs::path file;
    // Noted during the call, because the file is gone by the time the command returns.
    bool fileExisted = false;
    double maxWait = 0;
    fs::path lockFolder;
};

// Everything one run of the command needs: a pipe as its input, captured lines and a scripted
// playback. A rig serves a single run, since say closes the writing end of the pipe.
struct SayRig {
    SayRig() {
        ::pipe2(input, O_CLOEXEC);
    }
    ~SayRig() {
        ::close(input[0]);
        ::close(input[1]);
    }

    // Follows from the XDG_CACHE_HOME that services sets; the two must change together.
    fs::path temporary() const { return folder / "cache" / "Auren" / "tmp"; }

    // The callbacks capture this rig, so it has to outlive the command that receives them. The
    // engine is shared, which lets a test read its texts after the run.
    Say::Services services() {
        Say::Services made;
        made.env = &testsupport::testEnv();
        made.environment = {{"XDG_CACHE_HOME", (folder / "cache").string()}};
        made.input = input[0];
        made.voices.systemVoices.engines = {engine};
        made.voices.systemVoices.environment = {};
        made.voices.systemVoices.env = made.env;
        made.voices.environment = {};
        made.out = [this](const std::string& line) { out.push_back(line); };
        made.err = [this](const std::string& line) { err.push_back(line); };
        made.play = [this](const SpeechPlayback::PlayRequest& request) {
            // The call is recorded before a scripted failure is thrown, so failed playbacks are
            // counted too.
            plays.push_back({request.file, fs::exists(request.file), request.lock.maxWait, request.lock.folder});
            if (playFailure) throw std::runtime_error(*playFailure);
            return playAnswer;
        };
        made.parentProcess = [] { return ::getppid(); };
        made.lockFolder = [this] { return folder / "locks"; };
        return made;
    }

    // The text is written before the command runs and nothing reads it meanwhile, so it must fit
    // in the pipe's buffer. Closing the writing end gives the command its end of input; without
    // that, a read to the end would block.
    int say(std::vector<std::string> arguments, const std::string& piped = "") {
        if (!piped.empty()) ::write(input[1], piped.data(), piped.size());
        ::close(input[1]);
        // Keeps the destructor from closing a descriptor number that may since have been given to
        // another file.
        input[1] = -1;
        arguments.insert(arguments.begin(), "say");
        CommandTree tree("murmel", "test", "0");
        tree.add(tree.root(), Say::name, Say::abstract, std::make_unique<Say>(services()));
        return tree.run(arguments);
    }

    std::vector<std::string> playFolders() const {
        std::vector<std::string> names;
        // With an error code, a temporary folder that was never made yields an empty list instead
        // of an exception.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(temporary(), error)) {
            if (entry.path().filename().string().starts_with("auren-say-")) names.push_back(entry.path().string());
        }
        return names;
    }

    TemporaryFolder folder;
    std::shared_ptr<ToneEngine> engine = std::make_shared<ToneEngine>();
    int input[2] = {-1, -1};
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::vector<PlayCall> plays;
    // False stands for a playback that gave up waiting its turn: the command prints the skip note
    // and still ends with status 0.
    bool playAnswer = true;
    std::optional<std::string> playFailure;
};

TEST(SayCommand, TheTextIsTheWordsJoinedWhereverTheOptionsStandOrStandardInputAsRead) {
    // Options may stand before, after or between the words. A word such as -5 is text, not an
    // option, and piped text keeps its spaces and line break.
    const struct {
        std::vector<std::string> arguments;
        std::string piped;
        std::string spoken;
    } cases[] = {
        {{"two", "words"}, "", "two words"},
        {{"-v", "A", "--max-wait", "3", "hi"}, "", "hi"},
        {{"hi", "--max-wait", "3", "there"}, "", "hi there"},
        // After "--" every word is text, dashes included.
        {{"--max-wait", "3", "--", "hi", "-o", "out.m4a"}, "", "hi -o out.m4a"},
        {{"-5", "degrees"}, "", "-5 degrees"},
        {{}, "  Piped text\n", "  Piped text\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoken);
        // A new rig for each case, as the pipe is used up and the recorded calls must start empty.
        SayRig rig;
        ASSERT_EQ(rig.say(c.arguments, c.piped), 0);
        EXPECT_EQ(rig.engine->texts(), std::vector<std::string>{c.spoken});
        ASSERT_EQ(rig.plays.size(), 1U);
        EXPECT_TRUE(rig.out.empty());
        EXPECT_FALSE(fs::exists(rig.folder / "out.m4a"));
    }
}

TEST(SayCommand, PlayedSpeechIsAnM4AInAPrivatePlayFolderThatGoesHoweverThePlaybackEnds) {
    // Covers the three ways a playback can end: it returns true, returns false or throws. Only the
    // throw gives status 1, and in that case the rig's err callback receives no line.
    const struct {
        std::string what;
        std::vector<std::string> arguments;
        bool answer;
        std::optional<std::string> failure;
        int status;
        std::vector<std::string> err;
    } cases[] = {
        {"played", {"hi"}, true, std::nullopt, 0, {}},
        {"skipped",
         {"--max-wait", "2.5", "hi"},
         false,
         std::nullopt,
         0,
         {"Skipped speech because it waited longer than 2.5 seconds in the playback queue."}},
        {"failed", {"hi"}, true, "Audio playback could not start.", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SayRig rig;
        rig.playAnswer = c.answer;
        rig.playFailure = c.failure;
        EXPECT_EQ(rig.say(c.arguments), c.status);
        EXPECT_EQ(rig.err, c.err);
        // An assertion rather than an expectation, because front on an empty list is undefined.
        ASSERT_EQ(rig.plays.size(), 1U);
        const PlayCall& call = rig.plays.front();
        EXPECT_TRUE(call.fileExisted);
        EXPECT_EQ(call.file.filename(), "speech.m4a");
        // The file lies exactly one folder below the temporary folder, and that folder in between
        // is the one which must disappear.
        EXPECT_EQ(call.file.parent_path().parent_path(), rig.temporary());
        EXPECT_TRUE(call.file.parent_path().filename().string().starts_with("auren-say-"));
        // The playback lock lies in the shared temporary folder, not in the play folder that is
        // removed after each run.
        EXPECT_EQ(call.lockFolder, rig.temporary());
        EXPECT_TRUE(rig.playFolders().empty());
        EXPECT_FALSE(fs::exists(call.file.parent_path()));
    }
}

TEST(SayCommand, AVoiceThatIsNoneOrATextThatIsNoneMakesNoPlayFolder) {
    // An unknown voice, no input and input of white space alone all fail with status 1 before
    // anything is synthesized or played.
    const struct {
        std::vector<std::string> arguments;
        std::string piped;
    } cases[] = {
        {{"-v", "Nobody", "hi"}, ""},
        {{}, ""},
        {{}, " \n\n"},
    };
    for (const auto& c : cases) {
        SayRig rig;
        EXPECT_EQ(rig.say(c.arguments, c.piped), 1);
        EXPECT_TRUE(rig.plays.empty());
        EXPECT_TRUE(rig.engine->texts().empty());
        EXPECT_TRUE(rig.playFolders().empty());
    }
}

TEST(SayCommand, TheSkipNoteGivesTheWaitAsADoubleIsWritten) {
    // Whole numbers keep one decimal, so 10 is written 10.0, and 0.1 appears without padding zeros
    // or rounding digits.
    const struct {
        double seconds;
        std::string text;
    } cases[] = {{10.0, "10.0"}, {2.5, "2.5"}, {0.0, "0.0"}, {0.1, "0.1"}, {120.0, "120.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Say::skippedNote(c.seconds),
                  "Skipped speech because it waited longer than " + c.text + " seconds in the playback queue.");
    }
}

}  // namespace SayCommandTests
}  // namespace auren
