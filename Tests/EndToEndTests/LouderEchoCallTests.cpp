// A call whose far side comes back into the microphone loud: the far side
// (flite's slt voice) on the system track, the microphone hearing it 120 ms
// late at -7.9 dB, and the user (espeak-ng's en-us voice) answering into the
// microphone after each of the far side's lines, the last answer begun
// before the far side has finished. The tool rebuilds the saved live
// transcript (`murmel session recover --force`), finds the echo on the way,
// and gives the meeting its final transcript on openai/whisper-base (`murmel
// session deep-transcribe`, label models). Whisper hears the far side in the
// microphone as clearly as the user, and times the first words of its
// passages loosely: the final transcript's microphone still holds every word
// the user said and at most two of the far side's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "EchoCall.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenScript.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"
#include "Support/WordEdits.hpp"

namespace auren {
namespace LouderEchoCallTests {

using namespace testsupport;
namespace fs = std::filesystem;

using EchoCall::wordsOf;

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

struct Line {
    bool user = false;
    std::string text;
    // Seconds the line starts before the one before it ends, or none for a pause.
    double overlap = 0;
};

// The call: the far side's lines and the user's answers.
const std::vector<Line>& callLines() {
    static const std::vector<Line> lines = {
        {false, "Good morning. Today we will review the budget and the launch schedule."},
        {true, "Good morning Alice. I have the latest figures ready."},
        {false, "Thank you. The quarterly budget was approved this morning by the board."},
        {true, "That is great news. When can we start hiring the new engineers?"},
        {false, "We can open the positions next week and interview candidates in March."},
        {true, "Perfect. I will write the job descriptions tomorrow."},
        {false, "Please send them to me by Friday and I will share them with the team."},
        {true, "Sounds good, thank you Alice.", 0.6},
    };
    return lines;
}

// The words of each track of the meeting's transcript files, in turn order.
EchoCall::TrackWords exportedWords(const fs::path& session) {
    const SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, {}, true, testsupport::testEnv());
    return EchoCall::trackWords(snapshot.exportDocument("UTC"));
}

TEST(LouderEchoCallTranscript, TheFinalTranscriptKeepsTheFarSideOffTheMicrophoneAndEveryWordOfTheUser) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperBase("q8_0")));
    useTwoCores();

    const SessionFolders folders;
    constexpr double pause = 0.6;
    constexpr double delaySeconds = 0.120;
    const auto echoGain = static_cast<float>(std::pow(10.0, -7.9 / 20));
    std::vector<float> system;
    std::vector<float> own;
    std::vector<std::string> userSaid;
    std::vector<std::string> farSaid;
    double end = 0;
    for (std::size_t k = 0; k < callLines().size(); ++k) {
        const Line& line = callLines()[k];
        const auto speech = scriptSpeech(folders.path() / ("line" + std::to_string(k) + ".wav"), line.text,
                                         line.user ? "espeak-ng:en-us" : "slt");
        const double at = line.overlap > 0 ? end - line.overlap : end + pause;
        mixInto(line.user ? own : system, speech, at);
        end = at + static_cast<double>(speech.size()) / spokenRate;
        for (auto& word : wordsOf(line.text)) (line.user ? userSaid : farSaid).push_back(std::move(word));
    }
    std::vector<float> microphone = own;
    mixInto(microphone, system, delaySeconds, echoGain);
    const std::size_t length = std::max(system.size(), microphone.size()) + spokenRate;
    system.resize(length, 0.0F);
    microphone.resize(length, 0.0F);
    const fs::path session = EchoCall::record(folders, microphone, system);

    // The far side's words the user never says.
    const std::set<std::string> userWords(userSaid.begin(), userSaid.end());
    std::set<std::string> farOnly;
    for (const auto& word : farSaid)
        if (!userWords.contains(word)) farOnly.insert(word);
    const auto check = [&](const std::string& which) {
        const EchoCall::TrackWords words = exportedWords(session);
        const auto farUnderMe = std::count_if(words.mic.begin(), words.mic.end(),
                                              [&](const auto& word) { return farOnly.contains(word); });
        // The user's words the microphone lacks, each as often as it was said.
        std::map<std::string, std::ptrdiff_t> missing;
        for (const auto& word : userSaid) ++missing[word];
        for (const auto& word : words.mic)
            if (missing.contains(word)) --missing[word];
        std::vector<std::string> lost;
        for (const auto& [word, count] : missing)
            for (std::ptrdiff_t n = 0; n < count; ++n) lost.push_back(word);
        std::cout << which << ": " << farUnderMe << " of the far side's words under the microphone, "
                  << userSaid.size() - lost.size() << " of the user's " << userSaid.size()
                  << " words kept; word error rate " << wordErrorPercent(userSaid, words.mic) << " % (microphone), "
                  << wordErrorPercent(farSaid, words.system) << " % (system audio)\n  microphone: "
                  << joined(words.mic) << "\n  system audio: " << joined(words.system) << "\n";
        return std::make_pair(farUnderMe, lost);
    };

    const ToolRun recovered = runMurmel({"session", "recover", session.string(), "--force", "--json"},
                                        folders.environment());
    ASSERT_TRUE(nlohmann::json::accept(recovered.out)) << recovered.out << recovered.err;
    const fs::path echoRecord = session / "echo" / "mask.json";
    ASSERT_TRUE(fs::exists(echoRecord)) << recovered.out << recovered.err;
    const auto record = nlohmann::json::parse(readFile(echoRecord));
    ASSERT_EQ(record["verdict"], "echo") << record.dump();
    EXPECT_NEAR(record["delay"]["startMilliseconds"].get<double>(), 120, 10) << record.dump();
    check("saved live transcript");

    const auto runs = EchoCall::finalTranscript(folders, session, converted.path, "ggml-base.bin");
    ASSERT_EQ(runs.setup.status, 0) << runs.setup.err;
    ASSERT_EQ(runs.deep.status, 0) << runs.deep.out << runs.deep.err;
    const auto [farUnderMe, lost] = check("final transcript");
    EXPECT_LE(farUnderMe, 2);
    EXPECT_TRUE(lost.empty()) << "the user's words lost: " << joined(lost);
    const EchoCall::TrackWords words = exportedWords(session);
    EXPECT_LE(wordErrorPercent(farSaid, words.system), 10.0) << "the call is on the system track";
}

}  // namespace LouderEchoCallTests
}  // namespace auren
