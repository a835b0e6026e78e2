// The turns of a meeting's final transcript (`murmel session deep-transcribe`
// on openai/whisper-tiny and whisper-base converted by the test tools, label
// models), split where the words' own times leave a pause and exported in
// time order:
// - a two-voice meeting imported into the tool (flite's slt and espeak-ng's
//   en-us taking six turns of three sentences, two seconds between turns)
//   has as many turns in its final transcript as were said, within one, and
//   a turn ends at every pause between two;
// - a call paused for three seconds and resumed, with the user's reply just
//   after the resume (flite's awb on the microphone, slt on the far side,
//   which the microphone hears again 60 ms late at -9 dB), is exported with
//   its paragraphs in time order and every word of the far side.

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/SpokenScript.hpp"
#include "Support/SpokenWAV.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"
#include "Support/TwoVoiceMeeting.hpp"
#include "Support/WordEdits.hpp"

namespace auren {
namespace FinalTranscriptTurnsTests {

using namespace testsupport;
namespace fs = std::filesystem;

// One paragraph of exports/transcript.txt: its heading's label and time.
struct Paragraph {
    std::string label;
    int seconds = 0;
    std::string text;
};

std::vector<Paragraph> paragraphsOf(const std::string& exported) {
    static const std::regex heading(R"(^(.+?)  (\d\d):(\d\d)(?::(\d\d))?$)");
    std::vector<Paragraph> paragraphs;
    std::istringstream lines(exported);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, heading)) {
            const int first = std::stoi(match[2]);
            const int second = std::stoi(match[3]);
            const int seconds = match[4].matched ? (first * 60 + second) * 60 + std::stoi(match[4]) : first * 60 + second;
            paragraphs.push_back({match[1], seconds, ""});
        } else if (!paragraphs.empty() && !line.empty()) {
            paragraphs.back().text += (paragraphs.back().text.empty() ? "" : " ") + line;
        }
    }
    return paragraphs;
}

// The user's own Whisper model file of `size`, installed for the tool run
// in `environment`.
void installWhisper(const TestModelFile& converted, const std::string& size, const fs::path& folder,
                    std::map<std::string, std::string>& environment) {
    const fs::path own = folder / ("ggml-" + size + ".bin");
    fs::copy_file(converted.path, own);
    environment["AUREN_WHISPER_MODEL_FILE"] = own.string();
    const ToolRun setup = runMurmel({"setup", "--whisper"}, environment);
    ASSERT_EQ(setup.status, 0) << setup.err;
}

TestModelConversion whisperOfSize(const std::string& size) {
    return size == "tiny" ? TestModelConversions::whisperTiny("q8_0") : TestModelConversions::whisperBase("q8_0");
}

// The turns of a run, one a line, and the transcript's segments.
std::string described(const DiarizationRun& run, const Transcript& transcript) {
    std::ostringstream out;
    for (const SpeakerTurn& turn : run.turns) out << turn.id << " " << turn.start << "-" << turn.end << "\n";
    for (const TranscriptSegment& segment : transcript.segments)
        out << segment.track.value_or("?") << " " << segment.start << "-" << segment.end << " " << segment.text << "\n";
    return out.str();
}

TEST(FinalTranscriptTurns, AnImportedTwoVoiceMeetingKeepsItsTurnsInTheFinalTranscript) {
    if (::access(espeakProgram, X_OK) != 0) GTEST_SKIP() << espeakProgram << " is not installed";
    TestModels models;
    useTwoCores();
    constexpr std::size_t turns = 6;
    constexpr std::size_t sentencesEach = 3;
    constexpr double turnPause = 2.0;
    RecordingScratch scratch;
    std::vector<float> samples;
    const auto pause = [&](double seconds) {
        samples.insert(samples.end(), static_cast<std::size_t>(seconds * spokenRate), 0.0F);
    };
    // The middle of each pause between two turns.
    std::vector<double> between;
    const auto& sentences = meetingSentences();
    for (std::size_t turn = 0, said = 0; turn < turns; ++turn) {
        if (turn > 0) between.push_back(static_cast<double>(samples.size()) / spokenRate + turnPause / 2);
        pause(turnPause);
        for (std::size_t sentence = 0; sentence < sentencesEach; ++sentence, ++said) {
            if (sentence > 0) pause(0.6);
            const fs::path wav = scratch / ("said-" + std::to_string(said) + ".wav");
            const std::string& text = sentences[said % sentences.size()];
            const std::vector<float> speech =
                turn % 2 == 0 ? fliteSpeech(wav, text, "slt") : espeakSpeech(wav, text, "en-us");
            samples.insert(samples.end(), speech.begin(), speech.end());
        }
    }
    pause(turnPause);
    const fs::path file = scratch / "two-voices.wav";
    writeSpokenWAV(file, samples);

    for (const std::string size : {"tiny", "base"}) {
        SCOPED_TRACE(size);
        AUREN_REQUIRE_TEST_MODEL(converted, models.converted(whisperOfSize(size)));
        const fs::path home = scratch / size;
        fs::create_directories(home);
        auto environment = scratchEnvironment(home);
        installWhisper(converted, size, home, environment);
        const fs::path sessions = home / "meetings";
        const ToolRun imported = runMurmel(
            {"session", "import", file.string(), "--locale", "en-CA", "--directory", sessions.string()}, environment);
        ASSERT_EQ(imported.status, 0) << imported.err << imported.out;
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(sessions)) folders.push_back(entry.path());
        ASSERT_EQ(folders.size(), 1U);
        const fs::path folder = folders.front();
        const auto live = AurenJSON::decode<PostProcessingRecord>(readFile(SessionPaths::postprocess(folder)));
        ASSERT_TRUE(live.runID && live.transcriptID) << imported.err;
        const DiarizationRun liveRun = SessionSpeakerStore::readRun(*live.runID, folder, testEnv());

        const ToolRun deep = runMurmel({"session", "deep-transcribe", folder.string(), "--json"}, environment);
        ASSERT_EQ(deep.status, 0) << deep.err;
        const auto record = AurenJSON::decode<PostProcessingRecord>(deep.out);
        ASSERT_TRUE(record.runID && record.transcriptID) << deep.out;
        ASSERT_NE(*record.transcriptID, *live.transcriptID) << "the final transcript replaced the live one: " << deep.out;
        const Transcript transcript =
            AurenJSON::decode<Transcript>(readFile(SessionPaths::transcript(*record.transcriptID, folder)));
        const DiarizationRun finalRun = SessionSpeakerStore::readRun(*record.runID, folder, testEnv());
        const std::string markdown = readFile(folder / "exports" / "transcript.md");
        std::cout << size << ": " << liveRun.turns.size() << " live turns, " << finalRun.turns.size()
                  << " final turns of " << turns << " said\n";
        // The final transcript's words part every pause longer than the
        // turn pause, and no other: within one of the turns said, and no
        // turn runs through a pause between two. (The live transcript's
        // turns, measured against the same script, were 2 to 9 of these 6,
        // as its own word times fell.)
        EXPECT_LE(finalRun.turns.size(), turns + 1) << described(finalRun, transcript);
        EXPECT_GE(finalRun.turns.size() + 1, turns) << described(finalRun, transcript);
        for (const SpeakerTurn& turn : finalRun.turns)
            for (const double middle : between)
                EXPECT_FALSE(turn.start < middle && middle < turn.end)
                    << turn.id << " runs through the pause at " << middle << " s\n" << described(finalRun, transcript);
        const std::vector<Paragraph> paragraphs = paragraphsOf(readFile(folder / "exports" / "transcript.txt"));
        EXPECT_EQ(paragraphs.size(), finalRun.turns.size()) << markdown;
    }
}

// The call's two tracks and what was said, in time order.
struct SpokenCall {
    std::vector<float> mic;
    std::vector<float> system;
    std::vector<std::string> said;     // every word, in time order
    std::vector<std::string> userSaid; // the user's words
};

constexpr double callPausedAt = 16.0;
constexpr double callResumedAt = 19.0;

// The user greets at 0:02, the far side answers at 0:09.5, the call is
// paused at 0:16 and resumed at 0:19, the user replies at 0:20 and the far
// side says two more sentences.
SpokenCall spokenCall(const fs::path& folder) {
    SpokenCall call;
    const auto& sentences = meetingSentences();
    const auto say = [&](std::vector<float>& track, const std::string& text, const std::string& voice, double at,
                         bool user) {
        const auto speech = fliteSpeech(folder / ("said-" + std::to_string(call.said.size()) + ".wav"), text, voice);
        mixInto(track, speech, at);
        for (auto& word : TwoVoiceMeeting::wordsOf(text)) {
            call.said.push_back(word);
            if (user) call.userSaid.push_back(std::move(word));
        }
        return at + static_cast<double>(speech.size()) / spokenRate;
    };
    say(call.mic, "hello alice thank you for calling me back so quickly", "awb", 2.0, true);
    say(call.system, sentences[1], "slt", 9.5, false);
    const double replied = say(call.mic, "that is great news when can we start the testing", "awb", callResumedAt + 1.0, true);
    const double answered = say(call.system, sentences[2], "slt", replied + 1.5, false);
    say(call.system, sentences[3], "slt", answered + 1.0, false);
    const std::vector<float> farSide = call.system;
    mixInto(call.mic, farSide, 0.060, static_cast<float>(std::pow(10.0, -9.0 / 20)));
    const std::size_t length = std::max(call.system.size(), call.mic.size()) + spokenRate;
    call.system.resize(length, 0.0F);
    call.mic.resize(length, 0.0F);
    return call;
}

// The call recorded as the recorder writes a paused one: both tracks up to
// the pause, the pause and the resume journaled, both tracks again from the
// resume (the paused stretch is no audio).
fs::path recordedCall(const SessionFolders& folders, const SpokenCall& call) {
    auto archive = SessionArchive::create(folders.sessions(), {.name = "Call",
                                                               .source = AudioSource::microphoneAndSystem,
                                                               .locale = "en-US",
                                                               .backend = SpeechBackend::speech,
                                                               .env = testEnv()});
    {
        AudioChunkWriter writer(archive, 30, true);
        const auto paused = static_cast<std::ptrdiff_t>(callPausedAt * spokenRate);
        const auto resumed = static_cast<std::ptrdiff_t>(callResumedAt * spokenRate);
        const std::vector<std::pair<std::string, const std::vector<float>*>> tracks{{"mic", &call.mic},
                                                                                   {"system", &call.system}};
        for (const auto& [track, samples] : tracks)
            writer.append({track, PCMFrame(std::vector<float>(samples->begin(), samples->begin() + paused), spokenRate,
                                           1, 0)});
        archive->recordEvent(MeetingEventKind::paused, {{"at", "16.0"}});
        for (const auto& [track, samples] : tracks) writer.noteGap(track, GapReason::paused);
        archive->recordEvent(MeetingEventKind::resumed, {{"at", "19.0"}});
        for (const auto& [track, samples] : tracks)
            writer.append({track, PCMFrame(std::vector<float>(samples->begin() + resumed, samples->end()), spokenRate,
                                           1, callResumedAt)});
        writer.finish();
    }
    archive->finish("complete", false);
    const fs::path session = archive->directory();
    archive.reset();
    return session;
}

TEST(FinalTranscriptTurns, ACallsReplyAfterAResumeIsExportedInTimeOrderWithEveryWord) {
    TestModels models;
    useTwoCores();
    const TemporaryFolder speech;
    const SpokenCall call = spokenCall(speech.path());
    for (const std::string size : {"tiny", "base"}) {
        SCOPED_TRACE(size);
        AUREN_REQUIRE_TEST_MODEL(converted, models.converted(whisperOfSize(size)));
        const SessionFolders folders;
        const fs::path session = recordedCall(folders, call);
        const ToolRun recovered =
            runMurmel({"session", "recover", session.string(), "--force", "--json"}, folders.environment());
        ASSERT_TRUE(nlohmann::json::accept(recovered.out)) << recovered.out << recovered.err;

        auto withModel = folders.environment();
        installWhisper(converted, size, folders.path(), withModel);
        const ToolRun deep = runMurmel({"session", "deep-transcribe", session.string(), "--json"}, withModel);
        ASSERT_EQ(deep.status, 0) << deep.out << deep.err;
        const auto record = AurenJSON::decode<PostProcessingRecord>(deep.out);
        ASSERT_TRUE(record.transcriptID) << deep.out;
        const Transcript transcript =
            AurenJSON::decode<Transcript>(readFile(SessionPaths::transcript(*record.transcriptID, session)));
        ASSERT_EQ(transcript.engine, std::optional<std::string>("whisper:" + size)) << deep.out;

        const std::string exported = readFile(SessionPaths::exportFile("txt", session));
        const std::vector<Paragraph> paragraphs = paragraphsOf(exported);
        std::vector<std::string> inOrder;
        std::vector<std::string> farSide;
        std::vector<std::string> user;
        for (std::size_t index = 0; index < paragraphs.size(); ++index) {
            if (index > 0) EXPECT_LE(paragraphs[index - 1].seconds, paragraphs[index].seconds) << exported;
            for (auto& word : TwoVoiceMeeting::wordsOf(paragraphs[index].text)) {
                inOrder.push_back(word);
                (paragraphs[index].label == "System audio" ? farSide : user).push_back(std::move(word));
            }
        }
        // The user's reply comes before the far side's answer to it.
        const auto at = [&](const std::string& word) {
            return std::find(inOrder.begin(), inOrder.end(), word) - inOrder.begin();
        };
        EXPECT_LT(at("great"), at("monday")) << exported;
        const double error = wordErrorPercent(call.said, inOrder);
        std::cout << size << ": WER in time order " << error << " %\n" << exported;
        EXPECT_LE(error, 15.0) << exported;
        // Every word of the far side's track is exported, in its order; of
        // the microphone's, all but the call's echo, among them the user's.
        std::vector<const TranscriptSegment*> segments;
        for (const TranscriptSegment& segment : transcript.segments) segments.push_back(&segment);
        std::stable_sort(segments.begin(), segments.end(),
                         [](const TranscriptSegment* a, const TranscriptSegment* b) { return a->start < b->start; });
        std::vector<std::string> systemHeard;
        std::vector<std::string> micHeard;
        for (const TranscriptSegment* segment : segments)
            for (auto& word : TwoVoiceMeeting::wordsOf(segment->text))
                (segment->track == std::optional<std::string>("system") ? systemHeard : micHeard)
                    .push_back(std::move(word));
        EXPECT_EQ(farSide, systemHeard) << exported;
        std::size_t next = 0;
        for (const std::string& word : user) {
            while (next < micHeard.size() && micHeard[next] != word) ++next;
            EXPECT_LT(next, micHeard.size()) << word << " is not a word of the microphone's track, in its order";
            ++next;
        }
        EXPECT_LE(wordEdits(call.userSaid, user) * 5, call.userSaid.size()) << exported;
    }
}

}  // namespace FinalTranscriptTurnsTests
}  // namespace auren
