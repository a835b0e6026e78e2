// A call whose far side came out of the loudspeakers and back into the
// microphone, with nobody's speaker labels: the far side (flite's slt voice)
// on the system track, and the microphone hearing it 60 ms late at -9 dB
// besides one sentence said only into it (flite's awb voice). The tool
// rebuilds the saved live transcript from the audio (`murmel session recover
// --force`, on the live engine), finds the echo on the way, and gives the
// meeting its final transcript on openai/whisper-tiny converted by the test
// tools (`murmel session deep-transcribe`, label models). Both times the
// transcript files hold the call once, on the system track, and the
// microphone's own sentence.

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "EchoCall.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace EchoCallTranscriptTests {

using namespace testsupport;
namespace fs = std::filesystem;

using EchoCall::wordsOf;

// The microphone's words of the meeting's transcript files as they are
// exported, and as they were exported before a meeting without speaker
// labels was shown through its echo mask.
struct MicrophoneWords {
    std::vector<std::string> shown;
    std::vector<std::string> withoutMask;
    std::vector<std::string> system;
};

MicrophoneWords microphoneWords(const fs::path& session) {
    MicrophoneWords words;
    SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, {}, true, testsupport::testEnv());
    const EchoCall::TrackWords shown = EchoCall::trackWords(snapshot.exportDocument("UTC"));
    words.shown = shown.mic;
    words.system = shown.system;
    snapshot.echoMask.reset();
    words.withoutMask = EchoCall::trackWords(snapshot.exportDocument("UTC")).mic;
    return words;
}

// The words of the Microphone blocks of exports/transcript.txt.
std::vector<std::string> exportedMicrophoneText(const fs::path& session) {
    std::istringstream lines(readFile(SessionPaths::exportFile("txt", session)));
    std::vector<std::string> words;
    bool microphone = false;
    for (std::string line; std::getline(lines, line);) {
        // The microphone's block is "Me" where the call is labelled by track,
        // "Microphone" where it is not labelled.
        if (line.starts_with("Microphone  ") || line.starts_with("Me  ") || line.starts_with("System audio  ")) {
            microphone = !line.starts_with("System audio");
            continue;
        }
        if (microphone)
            for (auto& word : wordsOf(line)) words.push_back(std::move(word));
    }
    return words;
}

TEST(EchoCallTranscript, TheLiveAndTheFinalTranscriptHoldTheCallOnceAndTheMicrophonesOwnSentence) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    useTwoCores();

    const SessionFolders folders;
    const auto& sentences = meetingSentences();
    // About 45 s: the delay search needs a few windows of 10 s.
    const std::vector<std::string> callSentences{sentences[1], sentences[2], sentences[3],
                                                 sentences[4], sentences[6], sentences[7]};
    const std::string ownSentence = sentences[5];
    std::vector<float> system;
    std::vector<float> own;
    double at = 0.5;
    for (std::size_t k = 0; k < callSentences.size(); ++k) {
        const auto speech = fliteSpeech(folders.path() / ("call" + std::to_string(k) + ".wav"), callSentences[k]);
        mixInto(system, speech, at);
        at += static_cast<double>(speech.size()) / spokenRate + 1.5;
        if (k == 1) {
            const auto mine = fliteSpeech(folders.path() / "own.wav", ownSentence, "awb");
            mixInto(own, mine, at);
            at += static_cast<double>(mine.size()) / spokenRate + 1.5;
        }
    }
    std::vector<float> microphone = own;
    mixInto(microphone, system, 0.060, static_cast<float>(std::pow(10.0, -9.0 / 20)));
    const std::size_t length = std::max(system.size(), microphone.size()) + spokenRate;
    system.resize(length, 0.0F);
    microphone.resize(length, 0.0F);

    const fs::path session = EchoCall::record(folders, microphone, system);

    // The words of the microphone's own sentence, and the longer words only
    // the call said (a recogniser hears short ones like "we" or "to" in
    // anything).
    std::set<std::string> ownWords;
    for (const auto& word : wordsOf(ownSentence)) ownWords.insert(word);
    std::set<std::string> callOnly;
    for (const auto& sentence : callSentences)
        for (const auto& word : wordsOf(sentence))
            if (!ownWords.contains(word) && word.size() >= 4) callOnly.insert(word);
    const auto callWordsIn = [&](const std::vector<std::string>& words) {
        return std::count_if(words.begin(), words.end(), [&](const auto& word) { return callOnly.contains(word); });
    };
    const auto ownWordsIn = [&](const std::vector<std::string>& words) {
        std::set<std::string> found;
        for (const auto& word : words)
            if (ownWords.contains(word)) found.insert(word);
        return found.size();
    };
    const auto check = [&](const std::string& which) {
        const MicrophoneWords words = microphoneWords(session);
        std::cout << which << ": words of the call left under the microphone " << callWordsIn(words.withoutMask)
                  << " before, " << callWordsIn(words.shown) << " with the mask, of " << words.shown.size()
                  << " microphone words; " << ownWordsIn(words.shown) << " of the " << ownWords.size()
                  << " words of its own sentence shown\n";
        EXPECT_LE(callWordsIn(words.shown), 2) << which << ": " << testing::PrintToString(words.shown);
        EXPECT_GE(ownWordsIn(words.shown) * 2, ownWords.size())
            << which << ": " << testing::PrintToString(words.shown);
        EXPECT_GE(callWordsIn(words.system) * 2, static_cast<std::ptrdiff_t>(callOnly.size()))
            << which << ": the call is on the system track: " << testing::PrintToString(words.system);
        EXPECT_EQ(exportedMicrophoneText(session), words.shown) << which << ": the transcript files show it";
    };

    const ToolRun recovered = runMurmel({"session", "recover", session.string(), "--force", "--json"},
                                        folders.environment());
    ASSERT_TRUE(nlohmann::json::accept(recovered.out)) << recovered.out << recovered.err;
    const auto document = nlohmann::json::parse(recovered.out);
    ASSERT_TRUE(document.contains("rebuild")) << recovered.out;
    const fs::path echoRecord = session / "echo" / "mask.json";
    ASSERT_TRUE(fs::exists(echoRecord)) << recovered.out << recovered.err;
    EXPECT_EQ(nlohmann::json::parse(readFile(echoRecord))["verdict"], "echo");
    check("saved live transcript");

    const auto runs = EchoCall::finalTranscript(folders, session, converted.path, "ggml-tiny.bin");
    ASSERT_EQ(runs.setup.status, 0) << runs.setup.err;
    ASSERT_EQ(runs.deep.status, 0) << runs.deep.out << runs.deep.err;
    check("final transcript");
}

}  // namespace EchoCallTranscriptTests
}  // namespace auren
