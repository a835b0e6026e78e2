#include <gtest/gtest.h>
#include <whisper.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#if AUREN_MODELS_LIVE_WHISPER
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#endif
#include <cmath>
#include <numbers>
#include <random>
#include "Support/TestEnv.hpp"
#include "Support/ForwardingWhisperEngine.hpp"
#include "Support/LibriVoxSpeech.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/SpokenScript.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WordEdits.hpp"

// openai/whisper-tiny converted into whisper.cpp's format by the test tools,
// installed and run through the product's own install, loader and engine.

namespace auren {
namespace WhisperRealModelTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::TestModelConversion;
using testsupport::TestModelFile;
using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

void quietWhisper() {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
}

// The words of a text in lower case, punctuation dropped.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// A converted file installed as the user's own file by the Whisper model's
// set-up (copy, size and digest check, whisper.cpp's load check, marker,
// publishing), under a temporary root.
struct InstalledConvertedModel {
    TemporaryFolder folder;
    std::string model = "tiny";
    PinnedFile pin;

    explicit InstalledConvertedModel(const TestModelFile& converted) {
        WhisperModelsDependencies dependencies = WhisperModelsDependencies::live(testsupport::testEnv());
        dependencies.pin = PinnedFile{"ggml-tiny.bin", converted.size, converted.sha256, ""};
        WhisperModels::setUp(root(), model, false, converted.path, nullptr, nullptr, dependencies);
        pin = dependencies.pin;
    }

    fs::path root() const { return folder.path() / "whisper"; }
    fs::path modelFile() const { return WhisperModels::modelFolder(root() / model, model) / pin.relativePath; }
};

TEST(WhisperRealModel, TheConvertedTinyModelTranscribesASpokenSecond) {
    quietWhisper();
    TestModels models;
    for (const std::string type : {"f16", "q8_0"}) {
        SCOPED_TRACE(type);
        AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny(type)));
        const InstalledConvertedModel installed(converted);
        EXPECT_TRUE(WhisperModels::isInstalled(installed.root() / installed.model, installed.model, installed.pin,
                                               testsupport::testEnv()));

        TemporaryFolder speech;
        const std::vector<float> samples = testsupport::fliteSpeech(speech.path() / "hello.wav", "hello world");
        WhisperCppSettings settings;
        settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
        settings.threads = 2;
        settings.concurrentDecodes = 1;
        WhisperCppEngine engine(installed.modelFile(), settings);
        EXPECT_TRUE(engine.knowsLanguage("en"));
        const WhisperResults results = engine.decodeOne(samples, {std::string("en"), std::nullopt}, {});
        std::string text;
        for (const WhisperSegment& segment : results) text += segment.text;
        EXPECT_EQ(wordsOf(text), (std::vector<std::string>{"hello", "world"})) << "heard \"" << text << "\"";
    }
}

// The tensors of a whisper.cpp model file: type, dimensions and data.
struct GgmlTensor {
    std::int32_t type = -1;
    std::vector<std::int32_t> dims;
    std::string data;
};

std::map<std::string, GgmlTensor> ggmlTensors(const fs::path& file) {
    const std::string bytes = testsupport::readFile(file);
    std::size_t at = 0;
    const auto int32 = [&] {
        if (at + 4 > bytes.size()) throw std::runtime_error(file.filename().string() + " ends early");
        std::int32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        at += 4;
        return value;
    };
    at += 4 + 11 * 4;  // magic and header
    const std::int32_t mels = int32();
    const std::int32_t bins = int32();
    at += static_cast<std::size_t>(mels) * static_cast<std::size_t>(bins) * 4;
    const std::int32_t tokens = int32();
    for (std::int32_t token = 0; token < tokens; ++token) at += static_cast<std::uint32_t>(int32());
    std::map<std::string, GgmlTensor> tensors;
    while (at < bytes.size()) {
        GgmlTensor tensor;
        const std::int32_t dims = int32();
        const std::int32_t length = int32();
        tensor.type = int32();
        std::int64_t count = 1;
        for (std::int32_t dim = 0; dim < dims; ++dim) {
            tensor.dims.push_back(int32());
            count *= tensor.dims.back();
        }
        const std::string name = bytes.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        const auto size = static_cast<std::size_t>(
            tensor.type == WSP_GGML_TYPE_F32   ? count * 4
            : tensor.type == WSP_GGML_TYPE_F16 ? count * 2
                                               : count / 32 * 34);
        if (tensor.type != WSP_GGML_TYPE_F32 && tensor.type != WSP_GGML_TYPE_F16 && tensor.type != WSP_GGML_TYPE_Q8_0)
            throw std::runtime_error(name + " has the unexpected type " + std::to_string(tensor.type));
        tensor.data = bytes.substr(at, size);
        at += size;
        tensors[name] = std::move(tensor);
    }
    return tensors;
}

TEST(WhisperRealModel, TheQuantizedFileHoldsGgmlsOwnQ8_0BlocksOfTheSameWeights) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(f16, models.converted(TestModelConversions::whisperTiny("f16")));
    AUREN_REQUIRE_TEST_MODEL(q8_0, models.converted(TestModelConversions::whisperTiny("q8_0")));
    const auto halves = ggmlTensors(f16.path);
    const auto quantized = ggmlTensors(q8_0.path);
    ASSERT_EQ(halves.size(), 167U) << "11 + 15 a layer of the encoder's 4 + 24 a layer of the decoder's 4";
    ASSERT_EQ(quantized.size(), halves.size());
    int matrices = 0;
    for (const auto& [name, half] : halves) {
        SCOPED_TRACE(name);
        const auto it = quantized.find(name);
        ASSERT_NE(it, quantized.end());
        const GgmlTensor& other = it->second;
        EXPECT_EQ(other.dims, half.dims);
        if (half.type != WSP_GGML_TYPE_F16 || name.find("conv") != std::string::npos) {
            EXPECT_EQ(other.type, half.type) << "float32 tensors and the convolution kernels keep their type";
            EXPECT_EQ(other.data, half.data);
            continue;
        }
        ASSERT_EQ(other.type, WSP_GGML_TYPE_Q8_0);
        ++matrices;
        const std::int64_t rowLength = half.dims[0];
        const std::int64_t rows = static_cast<std::int64_t>(half.data.size() / 2) / rowLength;
        std::vector<float> values(half.data.size() / 2);
        wsp_ggml_fp16_to_fp32_row(reinterpret_cast<const wsp_ggml_fp16_t*>(half.data.data()), values.data(),
                                  static_cast<std::int64_t>(values.size()));
        std::string blocks(other.data.size(), '\0');
        const std::size_t written =
            wsp_ggml_wsp_quantize_chunk(WSP_GGML_TYPE_Q8_0, values.data(), blocks.data(), 0, rows, rowLength, nullptr);
        ASSERT_EQ(written, blocks.size());
        EXPECT_TRUE(blocks == other.data) << "the converter's Q8_0 blocks are ggml's own, byte for byte";
    }
    EXPECT_EQ(matrices, 1 + 4 * 6 + 4 * 10) << "every attention and feed-forward matrix and the token embedding";
}

// The conversion with its vocabulary written as characters instead of the
// bytes they stand for, checked by `check` alone (a step of whisperTiny's).
TestModelConversion withoutByteDecoding(std::size_t check) {
    TestModelConversion conversion = TestModelConversions::whisperTiny("f16", {"--vocabulary-as-characters"});
    conversion.steps = {conversion.steps.front(), conversion.steps.at(check)};
    return conversion;
}

TEST(WhisperRealModel, AVocabularyWithoutItsByteDecodingIsCaughtByTheConversionsChecks) {
    TestModels models;
    struct Case {
        const char* check;
        std::size_t step;
        std::string named;
    };
    for (const Case& c : {Case{"the short transcription", 2, "check-whisper"},
                          Case{"the read-back", 1, "check_whisper_ggml.py"}}) {
        SCOPED_TRACE(c.check);
        const TestModelConversion conversion = withoutByteDecoding(c.step);
        std::string failure;
        AUREN_REQUIRE_TEST_MODEL(unused, [&] {
            try {
                return models.converted(conversion);
            } catch (const testsupport::TestModelsUnavailable&) {
                throw;
            } catch (const std::runtime_error& error) {
                failure = error.what();
                return TestModelFile{};
            }
        }());
        EXPECT_TRUE(failure.starts_with("Making " + conversion.name + " failed: ")) << failure;
        EXPECT_NE(failure.find(c.named), std::string::npos) << failure;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(models.settings().root / "converted" / conversion.name, error))
            EXPECT_FALSE(entry.is_regular_file() && entry.path().filename() == conversion.name)
                << "nothing is kept of a conversion that failed";
    }
}


// Sounds that hold no speech: a tone, noise, silence, 4 s each.
struct NonSpeechSound {
    const char* name;
    std::vector<float> samples;
};

std::vector<NonSpeechSound> nonSpeechSounds() {
    constexpr std::size_t count = 4 * 16000;
    std::vector<float> tone(count);
    for (std::size_t i = 0; i < count; ++i)
        tone[i] = 0.3F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 16000.0));
    std::mt19937 random(7);
    std::normal_distribution<float> gaussian(0.0F, 0.05F);
    std::vector<float> noise(count);
    for (float& sample : noise) sample = gaussian(random);
    return {{"a 440 Hz tone", std::move(tone)}, {"noise", std::move(noise)}, {"silence", std::vector<float>(count)}};
}

TEST(WhisperRealModel, ATonePhoneNoiseOrSilenceGivesNoCaptions) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = 2;
    settings.concurrentDecodes = 1;
    WhisperTranscriber transcriber("tiny", std::make_unique<WhisperCppEngine>(converted.path, settings));
#if AUREN_MODELS_LIVE_WHISPER
    WhisperCppWindowSettings liveSettings;
    liveSettings.threads = 2;
    WhisperCppWindowDecoder live(WhisperModelContext::load(converted.path), liveSettings);
#endif
    for (const NonSpeechSound& sound : nonSpeechSounds()) {
        SCOPED_TRACE(sound.name);
        DeepTranscriptionRequest request;
        request.samples = sound.samples;
        request.language = "en";
        // Words a live transcript invented over the sound: the stretch is decoded whatever the detector says.
        request.recordedWords = {0.5, 1.5, 2.5, 3.5};
        std::string heard;
        for (const DeepTranscribedSegment& segment : transcriber.transcribe(request, {}, {}))
            if (!segment.text.empty()) heard += "[" + segment.text + "]";
        EXPECT_EQ(heard, "") << "the final transcript";
#if AUREN_MODELS_LIVE_WHISPER
        std::string liveHeard;
        for (const WhisperWindowWord& word : live.decode({sound.samples, 0.0, "en", ""}, {})) liveHeard += word.text;
        EXPECT_EQ(liveHeard, "") << "the live transcript";
#endif
    }
}

// The word error rate of `heard` against `said`, in percent.
double wordErrorRate(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
    return testsupport::wordErrorPercent(said, heard);
}

// The final transcript of `samples` through the transcriber (the request a
// default-named meeting without vocabulary makes: no prompt) and whisper_full
// called directly with whisper.cpp's defaults on the same audio, model and 2
// threads.
struct FinalAndPlainTranscripts {
    std::string ours;
    std::string plain;
};

// whisper.cpp's own defaults told the language and 2 threads, printing
// nothing: whisper_full as a program that calls it plainly runs it. The
// language is a literal, so that the parameters never point into a string
// that is gone.
whisper_full_params plainParameters() {
    whisper_full_params parameters = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    parameters.n_threads = 2;
    parameters.language = "en";
    parameters.print_progress = false;
    parameters.print_realtime = false;
    parameters.print_timestamps = false;
    return parameters;
}

FinalAndPlainTranscripts finalAndPlainTranscripts(const fs::path& model, const std::vector<float>& samples,
                                                  const std::string& size = "tiny") {
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = 2;
    settings.concurrentDecodes = 1;
    WhisperTranscriber transcriber(size, std::make_unique<WhisperCppEngine>(model, settings));
    DeepTranscriptionRequest request;
    request.samples = samples;
    request.language = "en";
    FinalAndPlainTranscripts transcripts;
    for (const DeepTranscribedSegment& segment : transcriber.transcribe(request, {}, {}))
        transcripts.ours += segment.text + " ";

    whisper_context_params contextParameters = whisper_context_default_params();
    contextParameters.use_gpu = false;
    whisper_context* context = whisper_init_from_file_with_params(model.c_str(), contextParameters);
    if (context == nullptr) throw std::runtime_error("whisper.cpp did not load " + model.string());
    const whisper_full_params parameters = plainParameters();
    const int failed = whisper_full(context, parameters, samples.data(), static_cast<int>(samples.size()));
    for (int segment = 0; failed == 0 && segment < whisper_full_n_segments(context); ++segment)
        transcripts.plain += std::string(whisper_full_get_segment_text(context, segment)) + " ";
    whisper_free(context);
    if (failed != 0) throw std::runtime_error("whisper_full failed");
    return transcripts;
}

// Ours is at most one word (or half a point) worse than whisper_full's.
void expectAsGoodAsWhisperFull(const std::string& said, const FinalAndPlainTranscripts& transcripts) {
    const double oursRate = wordErrorRate(wordsOf(said), wordsOf(transcripts.ours));
    const double plainRate = wordErrorRate(wordsOf(said), wordsOf(transcripts.plain));
    testing::Test::RecordProperty("wer_ours", std::to_string(oursRate));
    testing::Test::RecordProperty("wer_whisper_full", std::to_string(plainRate));
    // One word either way is the tiny model's own variance between 20 s
    // spans and whisper_full's 30 s windows; a span cut inside a word costs
    // two or more (11.7 % against 6.3 % on the meeting).
    const double oneWord = 100.0 / static_cast<double>(wordsOf(said).size());
    EXPECT_LE(oursRate, plainRate + std::max(0.5, oneWord))
        << "ours: " << transcripts.ours << "\nwhisper_full: " << transcripts.plain;
    std::printf("WER ours %.2f %%, whisper_full %.2f %% over %zu words\n", oursRate, plainRate, wordsOf(said).size());
}

TEST(WhisperFinalTranscriptRealModel, TheFinalTranscriptOfAMeetingIsAsGoodAsWhisperFullOnTheSameAudio) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    // The meeting's sentences read with 0.4 s between them: one stretch of
    // speech longer than a span, which must be cut between two words.
    TemporaryFolder folder;
    std::vector<float> samples;
    std::string said;
    int index = 0;
    for (const std::string& sentence : testsupport::meetingSentences()) {
        const std::vector<float> spoken =
            testsupport::fliteSpeech(folder.path() / ("s" + std::to_string(index++) + ".wav"), sentence);
        samples.insert(samples.end(), spoken.begin(), spoken.end());
        samples.insert(samples.end(), 6400, 0.0F);
        said += sentence + " ";
    }
    expectAsGoodAsWhisperFull(said, finalAndPlainTranscripts(converted.path, samples));
}

// slt and rms taking turns over the meeting's sentences for `seconds`,
// 0.25 to 0.9 s between turns (the benchmark's meeting), and what they said.
struct TwoVoiceMeeting {
    std::vector<float> samples;
    std::string said;
};

TwoVoiceMeeting twoVoiceMeeting(const fs::path& folder, double seconds) {
    TwoVoiceMeeting meeting;
    const std::vector<std::string>& sentences = testsupport::meetingSentences();
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pauseMilliseconds(250, 900);
    for (std::size_t index = 0; static_cast<double>(meeting.samples.size()) < seconds * testsupport::spokenRate; ++index) {
        const std::vector<float> spoken =
            testsupport::fliteSpeech(folder / ("turn" + std::to_string(index) + ".wav"),
                                     sentences[index % sentences.size()], index % 2 == 0 ? "slt" : "rms");
        meeting.samples.insert(meeting.samples.end(), static_cast<std::size_t>(pauseMilliseconds(random)) * 16, 0.0F);
        meeting.samples.insert(meeting.samples.end(), spoken.begin(), spoken.end());
        meeting.said += sentences[index % sentences.size()] + " ";
    }
    return meeting;
}

TEST(WhisperFinalTranscriptRealModel, TheFinalTranscriptOfTwoVoicesTakingTurnsIsAsGoodAsWhisperFullOnTheSameAudio) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    // The benchmark's meeting: slt and rms taking turns over the meeting's
    // sentences for 2.5 minutes, 0.25 to 0.9 s between turns, so that the
    // chunks pack into spans of several turns each. Packed into 20 s spans
    // it read 5.3 % against whisper_full's 3.4 %.
    TemporaryFolder folder;
    const TwoVoiceMeeting meeting = twoVoiceMeeting(folder.path(), 150.0);
    expectAsGoodAsWhisperFull(meeting.said, finalAndPlainTranscripts(converted.path, meeting.samples));
}

TEST(WhisperFinalTranscriptRealModel, TheFinalTranscriptOfAMeetingOnBaseIsAsGoodAsWhisperFullOnTheSameAudio) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperBase("q8_0")));
    // The two voices' 2.5 minutes on base. whisper_full prompts each 30 s
    // window with the text before it; spans decoded each on its own read
    // 2.67 % against its 1.21 % (a name spelled anew in each span: "Sarah",
    // "Sari", "Siri"), the same with the text before.
    TemporaryFolder folder;
    const TwoVoiceMeeting meeting = twoVoiceMeeting(folder.path(), 150.0);
    expectAsGoodAsWhisperFull(meeting.said, finalAndPlainTranscripts(converted.path, meeting.samples, "base"));
}

TEST(WhisperFinalTranscriptRealModel, TheFinalTranscriptOfReadBooksIsAsGoodAsWhisperFullOnTheSameAudio) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    // A reader's voice, not flite's: five LibriVox utterances, 71 words.
    const testsupport::LibriVoxSpeech speech;
    expectAsGoodAsWhisperFull(speech.said, finalAndPlainTranscripts(converted.path, speech.samples));
}

// The planning meeting of Tests/Fixtures/Summary/meetings read aloud, as a
// recording keeps it (Ann's words on the microphone's track, Marco's on the
// system audio's, each silent while the other speaks) or as an imported file
// holds it (both voices on one track), and what each track says.
struct ReadMeeting {
    std::vector<std::vector<float>> tracks;
    std::vector<std::string> said;
};

ReadMeeting readPlanningMeeting(const fs::path& folder, bool imported) {
    const testsupport::MeetingScript script = testsupport::MeetingScript::read("planning-en.txt");
    const testsupport::SpokenScript spoken(script, folder);
    ReadMeeting meeting;
    if (imported) {
        std::vector<float> mixed(spoken.mic.size());
        for (std::size_t index = 0; index < mixed.size(); ++index) mixed[index] = spoken.mic[index] + spoken.system[index];
        meeting.tracks = {std::move(mixed)};
        meeting.said = {script.said()};
        return meeting;
    }
    meeting.tracks = {spoken.mic, spoken.system};
    meeting.said = {"", ""};
    for (const testsupport::ScriptLine& line : script.lines)
        meeting.said[script.speakerOf(line).track == "mic" ? 0 : 1] += line.text + " ";
    return meeting;
}

// Each track of the meeting through the transcriber and through
// whisper_full, the tracks' texts one after the other.
FinalAndPlainTranscripts meetingTranscripts(const fs::path& model, const ReadMeeting& meeting, const std::string& size) {
    FinalAndPlainTranscripts all;
    for (const std::vector<float>& track : meeting.tracks) {
        const FinalAndPlainTranscripts transcripts = finalAndPlainTranscripts(model, track, size);
        all.ours += transcripts.ours;
        all.plain += transcripts.plain;
    }
    return all;
}

std::string meetingSaid(const ReadMeeting& meeting) {
    std::string said;
    for (const std::string& track : meeting.said) said += track + " ";
    return said;
}

// The meeting, recorded (two tracks) and imported (one), through the
// transcriber on `size` within half a point of whisper_full's word error
// rate on the same tracks: the words before a cut between spans, and the
// ends of turns, kept as whisper_full keeps them.
void expectMeetingAsGoodAsWhisperFull(const TestModelFile& converted, const std::string& size) {
    for (const bool imported : {false, true}) {
        const char* name = imported ? "imported" : "recorded";
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const ReadMeeting meeting = readPlanningMeeting(folder.path(), imported);
        const std::string said = meetingSaid(meeting);
        const FinalAndPlainTranscripts transcripts = meetingTranscripts(converted.path, meeting, size);
        const double oursRate = wordErrorRate(wordsOf(said), wordsOf(transcripts.ours));
        const double plainRate = wordErrorRate(wordsOf(said), wordsOf(transcripts.plain));
        testing::Test::RecordProperty(std::string("wer_ours_") + name, std::to_string(oursRate));
        testing::Test::RecordProperty(std::string("wer_whisper_full_") + name, std::to_string(plainRate));
        std::printf("%s on %s: WER ours %.2f %%, whisper_full %.2f %% over %zu words\n", name, size.c_str(), oursRate,
                    plainRate, wordsOf(said).size());
        EXPECT_LE(oursRate, plainRate + 0.5) << "ours: " << transcripts.ours << "\nwhisper_full: " << transcripts.plain;
    }
}

TEST(WhisperMeetingRealModel, ARecordedOrImportedMeetingOnTinyIsTranscribedAsWellAsWhisperFullDoesIt) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    expectMeetingAsGoodAsWhisperFull(converted, "tiny");
}

TEST(WhisperMeetingRealModel, ARecordedOrImportedMeetingOnBaseIsTranscribedAsWellAsWhisperFullDoesIt) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperBase("q8_0")));
    expectMeetingAsGoodAsWhisperFull(converted, "base");
}

// The meeting's sentences read in turn by slt and rms, 0.15 s apart, each
// cut right after its last sound, and where each begins and ends.
struct TightSentences {
    std::vector<float> samples;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;
};

TightSentences tightSentences(const fs::path& folder) {
    TightSentences made;
    const auto& sentences = testsupport::meetingSentences();
    for (std::size_t index = 0; index < sentences.size(); ++index) {
        const std::vector<float> spoken = testsupport::fliteSpeech(
            folder / ("tight" + std::to_string(index) + ".wav"), sentences[index], index % 2 == 0 ? "slt" : "rms");
        std::size_t last = spoken.size();
        while (last > 0 && std::fabs(spoken[last - 1]) < 0.01F) --last;
        made.samples.insert(made.samples.end(), 2400, 0.0F);
        made.starts.push_back(made.samples.size());
        made.samples.insert(made.samples.end(), spoken.begin(), spoken.begin() + static_cast<std::ptrdiff_t>(last));
        made.ends.push_back(made.samples.size());
    }
    return made;
}

TEST(WhisperRealModel, AStretchThatEndsRightAfterAWordKeepsItsLastWords) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    // whisper.cpp puts the end of a segment that runs to the end of the
    // samples past it (10.00 s for 9.26 s): the words of its last second
    // were timed after the end and were dropped ("next quarter").
    TemporaryFolder folder;
    const TightSentences tight = tightSentences(folder.path());
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = 2;
    settings.concurrentDecodes = 1;
    WhisperTranscriber transcriber("tiny", std::make_unique<WhisperCppEngine>(converted.path, settings));
    const auto& sentences = testsupport::meetingSentences();
    for (std::size_t first = 0; first + 1 < sentences.size(); ++first) {
        // Two sentences, from 0.1 s before the first to the last sound of the second.
        const std::size_t from = tight.starts[first] - 1600;
        DeepTranscriptionRequest request;
        request.samples.assign(tight.samples.begin() + static_cast<std::ptrdiff_t>(from),
                               tight.samples.begin() + static_cast<std::ptrdiff_t>(tight.ends[first + 1]));
        request.language = "en";
        std::string heard;
        for (const DeepTranscribedSegment& segment : transcriber.transcribe(request, {}, {})) heard += segment.text + " ";
        const std::vector<std::string> said = wordsOf(sentences[first + 1]);
        const std::vector<std::string> words = wordsOf(heard);
        EXPECT_TRUE(!words.empty() && words.back() == said.back())
            << "sentences " << first << " and " << first + 1 << ": \"" << heard << "\"";
    }
}

// The real engine, counting the spans it decodes: those of the track's one
// batch and any decoded after it.
class CountingWhisperEngine final : public testsupport::ForwardingWhisperEngine {
public:
    CountingWhisperEngine(std::unique_ptr<WhisperEngine> inner, WhisperCppEngine* real)
        : ForwardingWhisperEngine(std::move(inner)), real_(real) {}
    static std::unique_ptr<CountingWhisperEngine> over(const fs::path& model, const WhisperCppSettings& settings) {
        auto real = std::make_unique<WhisperCppEngine>(model, settings);
        WhisperCppEngine* engine = real.get();
        return std::make_unique<CountingWhisperEngine>(std::move(real), engine);
    }

    WhisperDetectedDecode chunkAndDecode(std::span<const float> samples, std::int64_t maxSamples,
                                         const WhisperSpanPlanner& planner, const WhisperDecodeOptions& options,
                                         std::stop_token token) override {
        ++detectorPasses;
        WhisperDetectedDecode detected = real_->chunkAndDecode(samples, maxSamples, planner, options, token);
        firstSpans += detected.spans.size();
        return detected;
    }
    std::vector<SampleRange> chunk(std::span<const float> samples, std::int64_t maxSamples) override {
        ++detectorPasses;
        return ForwardingWhisperEngine::chunk(samples, maxSamples);
    }
    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                  const WhisperDecodeOptions& options, std::stop_token token) override {
        laterSpans += spans.size();
        return ForwardingWhisperEngine::decodeBatch(spans, options, token);
    }
    std::int64_t windows() const { return real_->windows(); }

    // Spans of the detector's batch, spans of batches decoded without it
    // (or after it), and the detector's passes over a track.
    std::size_t firstSpans = 0;
    std::size_t laterSpans = 0;
    int detectorPasses = 0;

private:
    WhisperCppEngine* real_;
};

WhisperCppSettings twoThreads() {
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = 2;
    settings.concurrentDecodes = 1;
    return settings;
}

TEST(WhisperRealModel, AFileOfOneWindowWithoutSpeechGivesNoWords) {
    quietWhisper();
    TestModels models;
    // A file or track under 30 s is decoded whole, without the detector that
    // would have found no speech in it: silence, a quiet room's noise and a
    // hum give no words either way, with no live transcript to go by.
    constexpr std::size_t count = 25 * 16000;
    std::mt19937 random(3);
    std::normal_distribution<float> gaussian(0.0F, 0.003F);
    std::vector<float> room(count);
    for (float& sample : room) sample = gaussian(random);
    std::vector<float> hum(count);
    for (std::size_t i = 0; i < count; ++i)
        hum[i] = 0.05F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 50.0 * static_cast<double>(i) / 16000.0));
    const std::vector<NonSpeechSound> sounds = {
        {"25 s of silence", std::vector<float>(count)}, {"25 s of a quiet room", room}, {"25 s of mains hum", hum}};
    for (const std::string size : {"tiny", "base"}) {
        AUREN_REQUIRE_TEST_MODEL(converted, models.converted(size == "tiny" ? TestModelConversions::whisperTiny("q8_0")
                                                                             : TestModelConversions::whisperBase("q8_0")));
        WhisperTranscriber transcriber(size, std::make_unique<WhisperCppEngine>(converted.path, twoThreads()));
        for (const NonSpeechSound& sound : sounds) {
            SCOPED_TRACE(size + ", " + sound.name);
            DeepTranscriptionRequest request;
            request.samples = sound.samples;
            request.language = "en";
            std::string heard;
            for (const DeepTranscribedSegment& segment : transcriber.transcribe(request, {}, {}))
                if (!segment.text.empty()) heard += "[" + segment.text + "]";
            EXPECT_EQ(heard, "");
        }
    }
}

TEST(WhisperRealModel, AMeetingsNameAndVocabularyAreDecodedWithOnceAndLowerItsErrors) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    // Speech that says the vocabulary's made-up names, 0.5 s between turns.
    TemporaryFolder folder;
    const std::vector<std::string> sentences = {
        "we will ship murmel on friday and auren next month", "tavaro asked whether kubernetes is ready for the launch",
        "the murmel team met with tavaro yesterday", "auren runs on every laptop we have"};
    DeepTranscriptionRequest request;
    request.language = "en";
    request.prompt = "Murmel sync. Auren, Tavaro, Kubernetes.";
    std::string said;
    for (std::size_t index = 0; index < sentences.size(); ++index) {
        const std::vector<float> spoken = testsupport::fliteSpeech(
            folder.path() / ("v" + std::to_string(index) + ".wav"), sentences[index], index % 2 == 0 ? "slt" : "rms");
        request.samples.insert(request.samples.end(), 8000, 0.0F);
        request.samples.insert(request.samples.end(), spoken.begin(), spoken.end());
        said += sentences[index] + " ";
    }
    // The prompt the request carries, decoded with or not, and its parts.
    // The vocabulary makes all of its gain (18 % against 33 %); the name
    // alone helps only with the name's own word the speech says (27 %). On
    // meetings that say their name's words it did not: tiny read the two
    // voices' meeting at 2.67 % unnamed and 4.85 % named "Weekly planning",
    // the planning meeting at 7.36 % and 8.08 % named "Mobile app release
    // planning"; base at 1.21 % and 0.97 %, 3.56 % and 3.80 %.
    struct Case {
        const char* name;
        std::string prompt;
        bool withPrompt;
    };
    const std::vector<Case> cases = {{"without the prompt", request.prompt, false},
                                     {"the name and the vocabulary", request.prompt, true},
                                     {"the vocabulary", "Murmel, Auren, Tavaro, Kubernetes.", true},
                                     {"the name alone", "Murmel sync.", true}};
    std::map<std::string, double> rates;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto counting = CountingWhisperEngine::over(converted.path, twoThreads());
        CountingWhisperEngine& engine = *counting;
        WhisperTranscriber transcriber("tiny", std::move(counting), c.withPrompt);
        DeepTranscriptionRequest asked = request;
        asked.prompt = c.prompt;
        std::string heard;
        for (const DeepTranscribedSegment& segment : transcriber.transcribe(asked, {}, {})) heard += segment.text + " ";
        rates[c.name] = wordErrorRate(wordsOf(said), wordsOf(heard));
        std::printf("%s: WER %.2f %%: %s\n", c.name, rates[c.name], heard.c_str());
        testing::Test::RecordProperty(std::string("wer, ") + c.name, std::to_string(rates[c.name]));
        // Under 30 s: one window, decoded once, prompt or not.
        EXPECT_EQ(engine.detectorPasses, 0);
        EXPECT_EQ(engine.firstSpans + engine.laterSpans, 1U) << "every span decoded once";
    }
    EXPECT_LT(rates["the name and the vocabulary"], rates["without the prompt"])
        << "the prompt spells the names the speech says";
    EXPECT_LT(rates["the vocabulary"], rates["without the prompt"]) << "the vocabulary alone does too";
}

// The real engine, its spans decoded in order as the transcriber asks, but
// the first span's results replaced by `first` (if any) where the next
// span's prompt is made of them; the prompts made are kept.
class FirstSpanReplacingEngine final : public testsupport::ForwardingWhisperEngine {
public:
    FirstSpanReplacingEngine(std::unique_ptr<WhisperEngine> inner, WhisperEngine* real,
                             std::optional<WhisperResults> first)
        : ForwardingWhisperEngine(std::move(inner)), real_(real), first_(std::move(first)) {}
    static std::unique_ptr<FirstSpanReplacingEngine> over(const fs::path& model, const WhisperCppSettings& settings,
                                                          std::optional<WhisperResults> first) {
        auto real = std::make_unique<WhisperCppEngine>(model, settings);
        WhisperEngine* engine = real.get();
        return std::make_unique<FirstSpanReplacingEngine>(std::move(real), engine, std::move(first));
    }

    WhisperDetectedDecode chunkAndDecode(std::span<const float> samples, std::int64_t maxSamples,
                                         const WhisperSpanPlanner& planner, const WhisperDecodeOptions& options,
                                         std::stop_token token) override {
        WhisperDecodeOptions replacing = options;
        replacing.promptAfter = [this, &options](const WhisperSpanBefore& before) {
            const WhisperSpanBefore replaced{first_.value_or(before.results), before.samples, before.prompt};
            prompts.push_back(options.promptAfter(prompts.empty() && first_ ? replaced : before));
            return prompts.back();
        };
        return real_->chunkAndDecode(samples, maxSamples, planner, replacing, token);
    }

    // The prompts made, in order (one worker: the spans in order).
    std::vector<std::optional<std::vector<std::int32_t>>> prompts;

private:
    WhisperEngine* real_;
    std::optional<WhisperResults> first_;
};

// A segment of `words` (text and probability), timed from 1 s on.
WhisperSegment decodedSegment(const std::vector<std::string>& words, float probability) {
    WhisperSegment segment;
    segment.start = 1.0F;
    for (std::size_t index = 0; index < words.size(); ++index) {
        const auto at = 1.0F + 0.3F * static_cast<float>(index);
        segment.text += words[index];
        segment.words.push_back({words[index], {}, at, at + 0.25F, probability});
    }
    segment.end = 1.0F + 0.3F * static_cast<float>(words.size());
    return segment;
}

TEST(WhisperRealModel, ASpanIsPromptedWithTheTextBeforeItUnlessThatTextWentWrong) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    // Two sentences 31 s apart: two spans, the second decoded after the first.
    TemporaryFolder folder;
    const auto& sentences = testsupport::meetingSentences();
    DeepTranscriptionRequest request;
    request.language = "en";
    request.samples.assign(8000, 0.0F);
    const std::vector<float> first = testsupport::fliteSpeech(folder.path() / "first.wav", sentences[1], "slt");
    request.samples.insert(request.samples.end(), first.begin(), first.end());
    request.samples.insert(request.samples.end(), 31 * testsupport::spokenRate, 0.0F);
    const std::vector<float> second = testsupport::fliteSpeech(folder.path() / "second.wav", sentences[4], "rms");
    request.samples.insert(request.samples.end(), second.begin(), second.end());
    request.samples.insert(request.samples.end(), 8000, 0.0F);
    std::vector<std::string> repeated;
    for (int times = 0; times < 20; ++times) {
        repeated.push_back(" the");
        repeated.push_back(" budget");
    }
    struct Case {
        const char* name;
        std::optional<WhisperSegment> first;  // none: what the first span gave
        bool carried;
    };
    for (const Case& c : {Case{"the first span's own words", std::nullopt, true},
                          Case{"a phrase said over and over", decodedSegment(repeated, 0.9F), false},
                          Case{"a hallucination of unlikely words",
                               decodedSegment({" Thank", " you", " for", " watching."}, 0.2F), false}}) {
        SCOPED_TRACE(c.name);
        auto replacing = FirstSpanReplacingEngine::over(
            converted.path, twoThreads(), c.first ? std::optional(WhisperResults{*c.first}) : std::nullopt);
        FirstSpanReplacingEngine& engine = *replacing;
        WhisperTranscriber transcriber("tiny", std::move(replacing));
        std::string heard;
        for (const DeepTranscribedSegment& segment : transcriber.transcribe(request, {}, {})) heard += segment.text + " ";
        ASSERT_EQ(engine.prompts.size(), 1U) << "two spans, the second after the first";
        EXPECT_EQ(engine.prompts[0].has_value(), c.carried);
        // Both sentences are heard whatever the first span passed on (the
        // tiny model hears "we spend" for "we spent").
        const std::vector<std::string> words = wordsOf(heard);
        EXPECT_LE(wordErrorRate(wordsOf(sentences[1] + " " + sentences[4]), words), 100.0 / 32) << heard;
        EXPECT_EQ(std::count(words.begin(), words.end(), "budget"), 1)
            << "the first span says it once, and nothing of a failed decode is carried into the second: " << heard;
    }
}

TEST(WhisperRealModel, AFileThatFitsOneWindowIsDecodedAsOneWindow) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    // 24.7 s of read speech in five utterances: one span, the whole file,
    // one window (and one more for a stretch left after a window's last
    // timestamp) and no detector pass, as whisper_full takes it, instead of
    // a detector pass and a span and a window an utterance.
    const testsupport::LibriVoxSpeech speech;
    auto counting = CountingWhisperEngine::over(converted.path, twoThreads());
    CountingWhisperEngine& engine = *counting;
    WhisperTranscriber transcriber("tiny", std::move(counting));
    DeepTranscriptionRequest request;
    request.samples = speech.samples;
    request.language = "en";
    std::string heard;
    for (const DeepTranscribedSegment& segment : transcriber.transcribe(request, {}, {})) heard += segment.text + " ";
    EXPECT_EQ(engine.detectorPasses, 0);
    EXPECT_EQ(engine.firstSpans, 0U);
    EXPECT_EQ(engine.laterSpans, 1U) << "one decode";
    EXPECT_LE(engine.windows(), 2);
    // Within half a point of whisper_full on the same file.
    const FinalAndPlainTranscripts plain = finalAndPlainTranscripts(converted.path, speech.samples);
    const double oursRate = wordErrorRate(wordsOf(speech.said), wordsOf(heard));
    const double plainRate = wordErrorRate(wordsOf(speech.said), wordsOf(plain.plain));
    std::printf("one window: WER ours %.2f %%, whisper_full %.2f %%\n", oursRate, plainRate);
    EXPECT_LE(oursRate, plainRate + 0.5) << "ours: " << heard << "\nwhisper_full: " << plain.plain;
}

TEST(WhisperRealModel, LoadingAndDecodingWriteNoLogLinesToStandardError) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    // whisper.cpp's own logger, which writes every line to standard error.
    whisper_log_set(nullptr, nullptr);
    TemporaryFolder folder;
    const std::vector<float> samples = testsupport::fliteSpeech(folder.path() / "hello.wav", "hello world");
    const fs::path captured = folder.path() / "stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    {
        WhisperCppSettings settings;
        settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
        settings.threads = 2;
        settings.concurrentDecodes = 1;
        WhisperTranscriber transcriber("tiny", std::make_unique<WhisperCppEngine>(converted.path, settings));
        DeepTranscriptionRequest request;
        request.samples = samples;
        request.language = "en";
        transcriber.transcribe(request, {}, {});
#if AUREN_MODELS_LIVE_WHISPER
        WhisperCppWindowSettings liveSettings;
        liveSettings.threads = 2;
        WhisperCppWindowDecoder live(WhisperModelContext::load(converted.path), liveSettings);
        live.decode({samples, 0.0, "en", ""}, {});
#endif
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    const std::string written = testsupport::readFile(captured);
    EXPECT_EQ(written.find("whisper_"), std::string::npos) << written.substr(0, 2000);
    EXPECT_EQ(written.find("ggml"), std::string::npos) << written.substr(0, 2000);
    quietWhisper();
}

}  // namespace WhisperRealModelTests
}  // namespace auren

