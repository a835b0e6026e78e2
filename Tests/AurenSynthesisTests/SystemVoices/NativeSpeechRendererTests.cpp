/*
 * Runs NativeSpeechRenderer end to end, for the most part with the real flite and espeak-ng
 * engines and real files. A Rig wraps both engines in probes and hooks the rename and remove
 * calls, so a test can follow a request to the engine, its chunks back through the sink, and the
 * result into the output folder. Synthesis runs on the engine's worker, so tests read the recorded
 * utterances through asked(), which waits for that worker first. Engines that break or are held at
 * a gate cover the failures.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSynthesis/SystemVoices/EspeakSpeechEngine.hpp"
#include "AurenSynthesis/SystemVoices/FliteSpeechEngine.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/GatedSpeechEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NativeSpeechRendererTests {

namespace fs = std::filesystem;
using testsupport::thrownMessage;

// A real engine seen from outside: what it was asked, how often its sink
// answered stop, and a hook at each chunk (on the engine's worker).
class ProbeEngine final : public SystemSpeechEngine {
public:
    explicit ProbeEngine(std::shared_ptr<SystemSpeechEngine> inner) : inner_(std::move(inner)) {}
    // As every engine, it waits for the jobs on its worker.
    ~ProbeEngine() override { worker().sync([] {}); }

    // The inner engine's name is passed on because voice identifiers start with it: "flite:slt"
    // has to lead the renderer to this probe.
    std::string_view engineName() const override { return inner_->engineName(); }
    std::string_view quality() const override { return inner_->quality(); }
    // The lookup is counted even while the engine is hidden, so the counter tells whether the
    // renderer asked at all, not whether it found something.
    std::vector<SystemVoice> voices() override {
        ++voiceLookups;
        return hidden ? std::vector<SystemVoice>{} : inner_->voices();
    }
    std::optional<std::string> voiceFor(std::string_view language) override {
        return hidden ? std::nullopt : inner_->voiceFor(language);
    }
    void synthesize(const EngineUtterance& utterance, const ChunkSink& sink) override {
        {
            // The utterance is recorded before synthesis begins, so it counts as asked even if the
            // render is then cancelled or fails. The lock ends with this block and is not held
            // while the hook and the sink run.
            const std::lock_guard lock(mutex);
            utterances.push_back(utterance);
        }
        // The order matters. A chunk is checked against earlier stops before the sink sees it, so
        // the refused chunk itself is not counted as late: if the sink refuses chunk 2, stops is 1
        // and chunksAfterStop 0, and only a chunk 3 would raise the latter. The hook runs before
        // the sink, so whatever it does, such as requesting a stop, is in place when the renderer
        // receives the chunk.
        inner_->synthesize(utterance, [&](const EngineChunk& chunk) {
            const int index = ++chunks;
            if (stops > 0) ++chunksAfterStop;
            if (onChunk) onChunk(index);
            const bool goOn = sink(chunk);
            if (!goOn) ++stops;
            return goOn;
        });
    }
    // This is the inner engine's own queue, so the waits in the destructor and in asked() cover
    // the jobs that run the real synthesis.
    SerialQueue& worker() override { return inner_->worker(); }

    // What the engine was asked, once its worker is idle.
    std::vector<EngineUtterance> asked() {
        worker().sync([] {});
        const std::lock_guard lock(mutex);
        return utterances;
    }

    // Makes the engine look as if it had no voices; synthesize() is unaffected. It is a plain
    // bool, unlike the counters, so it has to be set before a renderer uses the probe.
    bool hidden = false;
    // Receives the running number of the chunk, starting at 1. The number is not reset between
    // utterances.
    std::function<void(int chunk)> onChunk;
    std::atomic<int> voiceLookups{0};
    std::atomic<int> chunks{0};
    std::atomic<int> stops{0};
    std::atomic<int> chunksAfterStop{0};

private:
    std::shared_ptr<SystemSpeechEngine> inner_;
    std::mutex mutex;
    std::vector<EngineUtterance> utterances;
};

// A renderer over probes of the real flite and espeak-ng, whose renames and
// removals are recorded by name.
struct Rig {
    std::shared_ptr<ProbeEngine> flite = std::make_shared<ProbeEngine>(FliteSpeechEngine::shared());
    std::shared_ptr<ProbeEngine> espeak = std::make_shared<ProbeEngine>(EspeakSpeechEngine::shared());
    testsupport::TemporaryFolder folder;
    // A copy of the system environment, so the hooks set in the constructor affect this rig's
    // renderers and nothing else.
    SystemEnv env = SystemEnv::system();
    std::mutex mutex;
    std::vector<std::string> renamedFrom;
    std::vector<std::string> removed;

    // The locale is passed in, so the choice of a default voice does not depend on the machine
    // running the tests.
    explicit Rig(Environment environment = {{"LANG", "en_US.UTF-8"}},
                 NativeSpeechRenderer::Pronunciations pronunciations = {})
        : environment_(std::move(environment)), pronunciations_(std::move(pronunciations)) {
        // The original function is copied out first and captured by value; a hook that read
        // env.files.rename would call itself. The hook also captures this, so the rig has to stay
        // where it was built. The name is noted before the call, which means failed attempts are
        // listed too.
        const auto rename = env.files.rename;
        env.files.rename = [this, rename](int fromFolder, const char* from, int toFolder, const char* to,
                                          unsigned flags) {
            {
                const std::lock_guard lock(mutex);
                renamedFrom.push_back(fs::path(from).filename().string());
            }
            return rename(fromFolder, from, toFolder, to, flags);
        };
        // Set up like the rename hook: the list holds attempted removals, so a test that needs the
        // file to be gone also looks at entries().
        const auto remove = env.files.remove;
        env.files.remove = [this, remove](int at, const char* name, int flags) {
            {
                const std::lock_guard lock(mutex);
                removed.push_back(fs::path(name).filename().string());
            }
            return remove(at, name, flags);
        };
    }

    // The renderer points to this rig's env and must not outlive the rig. Each call makes a new
    // renderer over the same two probes, so their counts add up across renderers.
    NativeSpeechRenderer renderer() const {
        NativeSpeechRenderer::Services services;
        services.engines = {flite, espeak};
        services.environment = environment_;
        services.env = &env;
        return NativeSpeechRenderer(pronunciations_, services);
    }

    fs::path operator/(const std::string& name) const { return folder.path() / name; }

    // The iterator also returns names that start with a dot, so a hidden temporary left behind
    // makes a comparison with the expected set fail.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename().string());
        return names;
    }

private:
    Environment environment_;
    NativeSpeechRenderer::Pronunciations pronunciations_;
};

// The request takes the rate before the output. Here the rate comes last so that it can be left
// out.
SpeechRenderRequest requestOf(std::string text, std::optional<std::string> voice, fs::path output,
                              std::optional<float> rate = std::nullopt) {
    return SpeechRenderRequest{std::move(text), std::move(voice), rate, std::move(output)};
}

// What ffprobe says of the file's first audio stream.
std::set<std::string> probed(const fs::path& file) {
    testsupport::ChildProcess probe("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                            "stream=codec_name,channels,bit_rate", "-of", "default=noprint_wrappers=1",
                                            file.string()});
    probe.closeInput();
    std::set<std::string> lines;
    // ffprobe prints one key=value pair per line, such as "codec_name=aac", and an empty line is
    // taken as the end. The output is read before waiting for the process, which could otherwise
    // block on a full pipe.
    for (std::string line = probe.readLine(); !line.empty(); line = probe.readLine()) lines.insert(line);
    probe.wait();
    return lines;
}

bool isHiddenTemporary(const std::string& name, const std::string& extension) {
    // ".auren-" + an upper-case UUID + "." + extension.
    if (name.size() != 7 + 36 + 1 + extension.size() || !name.starts_with(".auren-")) return false;
    if (!name.ends_with("." + extension)) return false;
    // Lower-case hex digits are refused. For "m4a" the whole name has 7 + 36 + 1 + 3 = 47
    // characters.
    for (char c : name.substr(7, 36)) {
        if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

TEST(NativeSpeechRenderer, FliteSaysHelloWorldIntoAnM4AThroughHiddenTemporaries) {
    Rig rig;
    // The upper-case extension has to be accepted and kept in the published name, while the
    // temporary checked below ends in lower-case "m4a".
    const fs::path output = rig / "out.M4A";
    const RenderedAudio audio = rig.renderer().render(requestOf("Hello world", "flite:slt", output));

    EXPECT_EQ(audio.url, output);
    // At 16000 frames a second, 8000 frames are half a second, so an almost empty file fails.
    EXPECT_GT(audio.frameCount, 8000);
    EXPECT_EQ(audio.sampleRate, 16000);
    EXPECT_DOUBLE_EQ(audio.duration, static_cast<double>(audio.frameCount) / audio.sampleRate);
    EXPECT_EQ(rig.entries(), (std::set<std::string>{"out.M4A"}));

    const auto stream = probed(output);
    EXPECT_TRUE(stream.contains("codec_name=aac")) << ::testing::PrintToString(stream);
    EXPECT_TRUE(stream.contains("channels=1")) << ::testing::PrintToString(stream);
    for (const std::string& line : stream) {
        if (!line.starts_with("bit_rate=")) continue;
        // The number starts after the nine characters of "bit_rate=". It is checked against a
        // range because the average rate of an AAC stream varies with what is encoded.
        const double bitRate = std::stod(line.substr(9));
        EXPECT_GT(bitRate, 40000) << line;
        EXPECT_LT(bitRate, 80000) << line;
    }

    // The encoded temporary was published; the PCM one, beside it with the
    // same name, removed.
    ASSERT_EQ(rig.renamedFrom.size(), 1U);
    const std::string encoded = rig.renamedFrom.front();
    EXPECT_TRUE(isHiddenTemporary(encoded, "m4a")) << encoded;
    // Only the three letters of the extension are exchanged, so the PCM file must carry the same
    // UUID as the encoded one.
    const std::string pcm = encoded.substr(0, encoded.size() - 3) + "caf";
    EXPECT_NE(std::find(rig.removed.begin(), rig.removed.end(), pcm), rig.removed.end())
        << ::testing::PrintToString(rig.removed);
}

TEST(NativeSpeechRenderer, WAVAndCAFReadBackWithTheRecordedFramesAndRate) {
    Rig rig;
    for (const char* name : {"speech.wav", "speech.caf"}) {
        const fs::path output = rig / name;
        const RenderedAudio audio = rig.renderer().render(requestOf("Testing one two three.", "flite:kal", output));
        // libsndfile expects the format field to be zero when it opens a file for reading.
        SF_INFO info{};
        SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << name;
        // sf_open has already filled info, so the file can be closed before the checks. The format
        // field holds container and sample encoding together; the two masks below take them apart.
        sf_close(file);
        EXPECT_EQ(info.frames, audio.frameCount) << name;
        EXPECT_EQ(info.samplerate, static_cast<int>(audio.sampleRate)) << name;
        EXPECT_EQ(info.channels, 1) << name;
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << name;
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, std::string_view(name).ends_with("wav") ? SF_FORMAT_WAV
                                                                                             : SF_FORMAT_CAF)
            << name;
    }
    EXPECT_EQ(rig.entries(), (std::set<std::string>{"speech.wav", "speech.caf"}));
}

TEST(NativeSpeechRenderer, VoicesOfBothEnginesAndTheChoiceForALanguage) {
    Rig rig;
    const NativeSpeechRenderer renderer = rig.renderer();
    const auto voices = renderer.voices();
    std::set<std::string> flite;
    bool espeakFrench = false;
    for (const VoiceDescriptor& voice : voices) {
        EXPECT_FALSE(voice.novelty || voice.personal) << voice.id;
        if (voice.id.starts_with("flite:")) {
            EXPECT_EQ(voice.quality, "enhanced") << voice.id;
            flite.insert(voice.id);
        } else {
            EXPECT_TRUE(voice.id.starts_with("espeak-ng:")) << voice.id;
            EXPECT_EQ(voice.quality, "default") << voice.id;
            if (voice.language == "fr-FR") espeakFrench = true;
        }
    }
    // Flite's voices are compared as an exact set, but the total below has only a lower bound,
    // since the number of espeak-ng voices depends on the installation.
    EXPECT_EQ(flite, (std::set<std::string>{"flite:kal", "flite:kal16", "flite:awb", "flite:rms", "flite:slt"}));
    EXPECT_TRUE(espeakFrench);
    EXPECT_GT(voices.size(), 50U);

    // Flite is preferred for US English, French falls to espeak-ng, and a language that neither
    // engine speaks gives no voice instead of an English one.
    EXPECT_EQ(renderer.systemVoiceIdentifier("en-US"), "flite:slt");
    EXPECT_EQ(renderer.systemVoiceIdentifier("fr"), "espeak-ng:roa/fr");
    EXPECT_EQ(renderer.systemVoiceIdentifier("xx"), std::nullopt);
    // The empty descriptor stands in for a missing voice, so the test reports a wrong id instead
    // of throwing on an empty optional.
    EXPECT_EQ(renderer.bestVoice("en-US").value_or(VoiceDescriptor{}).id, "flite:slt");
    EXPECT_EQ(renderer.bestVoice("fr").value_or(VoiceDescriptor{}).id, "espeak-ng:roa/fr");
    EXPECT_EQ(renderer.bestVoice("de").value_or(VoiceDescriptor{}).id.substr(0, 10), "espeak-ng:");
    EXPECT_EQ(renderer.bestVoice("xx"), std::nullopt);
    EXPECT_NO_THROW(renderer.checkVoice("espeak-ng:roa/fr"));
    EXPECT_EQ(thrownMessage([&] { renderer.checkVoice("flite:nobody"); }), "Speech voice is unavailable: flite:nobody");
}

TEST(NativeSpeechRenderer, EspeakFrenchVoiceSpeaksTheFrenchText) {
    Rig rig;
    const NativeSpeechRenderer renderer = rig.renderer();
    const std::string text = "Bonjour tout le monde, merci beaucoup.";
    const RenderedAudio french = renderer.render(requestOf(text, "espeak-ng:roa/fr", rig / "fr.wav"));
    const RenderedAudio english = renderer.render(requestOf(text, "espeak-ng:gmw/en-US", rig / "en.wav"));
    const auto asked = rig.espeak->asked();
    // An assertion, not an expectation, because the lines below index into the list. The engine is
    // given the voice without its prefix: "espeak-ng:roa/fr" arrives as "roa/fr".
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0].voice, "roa/fr");
    EXPECT_EQ(asked[0].text, text);
    EXPECT_EQ(french.sampleRate, 22050);
    // The same text said by two languages' rules is not the same audio.
    EXPECT_NE(french.frameCount, english.frameCount);
}

TEST(NativeSpeechRenderer, RefusalsComeInTheirOrderBeforeAnyVoiceLookupOrFile) {
    Rig rig;
    const fs::path existing = rig / "taken.wav";
    std::ofstream(existing) << "theirs";
    struct Row {
        SpeechRenderRequest request;
        std::string message;
        AurenError::Kind kind;
        bool voiceLookup;
    };
    // The rows mend one fault after another, so each message shows which check comes first. The
    // first request has blank text, a taken output, a rate of 2.0 and an unknown voice; the fifth
    // has only the last two and is refused for its rate. "flite:nobody" needs a lookup in flite,
    // while "nobody" names no engine and is refused without one.
    const std::vector<Row> rows{
        {requestOf("   \n", "flite:nobody", existing, 2.0F), "Speech text is empty.", AurenError::Kind::invalidInput,
         false},
        {requestOf("Hello", "flite:nobody", existing, 2.0F), "Speech output already exists: " + existing.string(),
         AurenError::Kind::invalidInput, false},
        {requestOf("Hello", "flite:nobody", rig / "out.mp3", 2.0F),
         "Unsupported speech output format .mp3; use wav, caf, or m4a.", AurenError::Kind::invalidInput, false},
        {requestOf("Hello", "flite:nobody", rig / "out", 2.0F), "Unsupported speech output format .; use wav, caf, or m4a.",
         AurenError::Kind::invalidInput, false},
        {requestOf("Hello", "flite:nobody", rig / "out.wav", 2.0F),
         "Speech rate must be a number from 0.0 to 1.0; 2.0 is not.", AurenError::Kind::invalidInput, false},
        {requestOf("Hello", "flite:nobody", rig / "out.wav"), "Speech voice is unavailable: flite:nobody",
         AurenError::Kind::unavailable, true},
        {requestOf("Hello", "nobody", rig / "out.wav"), "Speech voice is unavailable: nobody",
         AurenError::Kind::unavailable, false},
    };
    const NativeSpeechRenderer renderer = rig.renderer();
    for (const Row& row : rows) {
        // The probe is shared by all rows, so the count has to start again for each.
        rig.flite->voiceLookups = 0;
        try {
            renderer.render(row.request);
            ADD_FAILURE() << row.message;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.what(), row.message);
            EXPECT_EQ(error.kind(), row.kind) << row.message;
        }
        EXPECT_EQ(rig.flite->voiceLookups > 0, row.voiceLookup) << row.message;
        EXPECT_EQ(rig.entries(), (std::set<std::string>{"taken.wav"})) << row.message;
    }
    std::ifstream kept(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "theirs");
    EXPECT_TRUE(rig.flite->asked().empty());
    EXPECT_TRUE(rig.espeak->asked().empty());
}

TEST(NativeSpeechRenderer, CancelMidSynthesisEndsAtOnceAndStopsTheEngineOnce) {
    std::string sentences;
    // The text is long enough for many chunks, so an engine that ignored the stop would be seen
    // delivering more after the first.
    for (int i = 0; i < 30; ++i) sentences += "This sentence is long enough to take many chunks. ";
    for (const char* voice : {"espeak-ng:gmw/en-US", "flite:slt"}) {
        Rig rig;
        const std::shared_ptr<ProbeEngine> engine = std::string_view(voice).starts_with("flite") ? rig.flite : rig.espeak;
        std::stop_source stop;
        std::promise<void> released;
        std::shared_future<void> release = released.get_future().share();
        // The hook runs on the engine's worker and holds it there. The render therefore has to end
        // by noticing the stop request itself; if it waited for the engine, this test would hang.
        engine->onChunk = [&](int chunk) {
            if (chunk != 1) return;
            stop.request_stop();
            // The engine stays inside its first chunk until the render is over.
            release.wait();
        };
        EXPECT_EQ(thrownMessage([&] {
                      rig.renderer().render(requestOf(sentences, voice, rig / "out.m4a"), stop.get_token());
                  }),
                  "cancelled")
            << voice;
        // The render ended while the engine was still in its first chunk.
        EXPECT_EQ(engine->chunks.load(), 1) << voice;
        EXPECT_TRUE(rig.entries().empty()) << voice;
        // The release has to come before asked() and before the rig is destroyed, as both wait for
        // the worker. The held chunk then reaches the sink, which answers stop: one stop and no
        // later chunk. Waiting in asked() also ensures that the hook is done with the local
        // variables it refers to.
        released.set_value();
        engine->asked();
        EXPECT_EQ(engine->stops.load(), 1) << voice;
        EXPECT_EQ(engine->chunksAfterStop.load(), 0) << voice;
        // Checked again because the late chunk must not bring a file back after the render has
        // ended.
        EXPECT_TRUE(rig.entries().empty()) << voice;
    }
}

TEST(NativeSpeechRenderer, CancelBeforeSynthesisNeverReachesTheEngine) {
    Rig rig;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(thrownMessage([&] {
                  rig.renderer().render(requestOf("Hello world", "flite:slt", rig / "out.wav"), stop.get_token());
              }),
              "cancelled");
    // asked() waits for the worker first, so a job queued despite the stop would be seen here.
    EXPECT_TRUE(rig.flite->asked().empty());
    EXPECT_EQ(rig.flite->chunks.load(), 0);
    EXPECT_TRUE(rig.entries().empty());
}

TEST(NativeSpeechRenderer, AnOutputMadeElsewhereMidSynthesisIsLeftAsItIs) {
    Rig rig;
    const fs::path output = rig / "out.wav";
    // The file appears after the renderer's first look at the output path and before the result is
    // published. Publishing therefore has to refuse an existing file instead of replacing it, with
    // the same message as the early check.
    rig.flite->onChunk = [&](int chunk) {
        if (chunk == 1) std::ofstream(output) << "theirs";
    };
    EXPECT_EQ(thrownMessage([&] { rig.renderer().render(requestOf("Hello world", "flite:slt", output)); }),
              "Speech output already exists: " + output.string());
    std::ifstream kept(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "theirs");
    EXPECT_EQ(rig.entries(), (std::set<std::string>{"out.wav"}));
}

TEST(NativeSpeechRenderer, WithoutAVoiceTheLocalesEnglishOrUSEnglishElseNone) {
    {
        // A French locale does not lead to a French default voice: the choice falls back to US
        // English, here flite's slt.
        Rig rig({{"LANG", "fr_FR.UTF-8"}});
        const NativeSpeechRenderer renderer = rig.renderer();
        EXPECT_EQ(renderer.defaultVoiceIdentifier(), "flite:slt");
        renderer.render(requestOf("Hello", std::nullopt, rig / "out.wav"));
        const auto asked = rig.flite->asked();
        ASSERT_EQ(asked.size(), 1U);
        EXPECT_EQ(asked[0].voice, "slt");
        EXPECT_TRUE(rig.espeak->asked().empty());
    }
    {
        // Without flite, espeak-ng's voice for the locale's English.
        Rig rig({{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "fr_FR.UTF-8"}});
        // LC_ALL outranks LANG, so the locale is British English in spite of the French LANG.
        rig.flite->hidden = true;
        EXPECT_EQ(rig.renderer().defaultVoiceIdentifier(), "espeak-ng:gmw/en");
    }
    {
        Rig rig;
        rig.flite->hidden = true;
        rig.espeak->hidden = true;
        const NativeSpeechRenderer renderer = rig.renderer();
        // Asking for the default voice and rendering without a voice fail with the same message,
        // and the render leaves no file.
        EXPECT_EQ(thrownMessage([&] { renderer.defaultVoiceIdentifier(); }),
                  "No installed English speech voice is available.");
        EXPECT_EQ(thrownMessage([&] { renderer.render(requestOf("Hello", std::nullopt, rig / "out.wav")); }),
                  "No installed English speech voice is available.");
        EXPECT_TRUE(renderer.voices().empty());
        EXPECT_TRUE(rig.entries().empty());
    }
}

TEST(NativeSpeechRenderer, PronunciationsReachTheEngineAndAFailingProviderEndsTheRender) {
    const Date day{};
    {
        // The replacement is made before the engine sees the text, and the rest of the sentence
        // stays as it was. The rate reaches the engine unconverted.
        Rig rig({{"LANG", "C"}}, [day] { return PronunciationList({Pronunciation{"Auren", "Oh ren", day}}); });
        rig.renderer().render(requestOf("Auren speaks.", "flite:slt", rig / "out.wav", 0.5F));
        const auto asked = rig.flite->asked();
        ASSERT_EQ(asked.size(), 1U);
        EXPECT_EQ(asked[0].text, "Oh ren speaks.");
        EXPECT_EQ(asked[0].rate, 0.5F);
    }
    {
        // The return type is written out because the body only throws: it would otherwise be
        // deduced as void, and the lambda would not fit as a provider. The provider's own message
        // must come through unchanged, before the engine is asked.
        Rig rig({{"LANG", "C"}}, []() -> PronunciationList { throw AurenError::io("The word list is unreadable."); });
        EXPECT_EQ(thrownMessage([&] { rig.renderer().render(requestOf("Auren", "flite:slt", rig / "out.wav")); }),
                  "The word list is unreadable.");
        EXPECT_TRUE(rig.flite->asked().empty());
        EXPECT_TRUE(rig.entries().empty());
    }
}

TEST(NativeSpeechRenderer, RatesMapMonotonicallyWithTheDefaultAtTheMiddle) {
    // The middle rate is 175 words a minute; the ends are half and double that, with 87.5 rounded
    // to 88. Flite's setting stretches durations, so it runs the other way: 2.0 is half speed and
    // 0.5 double.
    EXPECT_EQ(EspeakSpeechEngine::wordsPerMinute(0.0F), 88);
    EXPECT_EQ(EspeakSpeechEngine::wordsPerMinute(0.5F), 175);
    EXPECT_EQ(EspeakSpeechEngine::wordsPerMinute(1.0F), 350);
    EXPECT_FLOAT_EQ(FliteSpeechEngine::durationStretch(0.0F), 2.0F);
    EXPECT_FLOAT_EQ(FliteSpeechEngine::durationStretch(0.5F), 1.0F);
    EXPECT_FLOAT_EQ(FliteSpeechEngine::durationStretch(1.0F), 0.5F);
    // Strictly faster while the speed factor is inside its range (0.5 to 2,
    // reached at the rates 0.3 and 0.75), as fast beyond.
    for (float rate = 0.05F; rate <= 1.0F; rate += 0.05F) {
        EXPECT_GE(EspeakSpeechEngine::wordsPerMinute(rate), EspeakSpeechEngine::wordsPerMinute(rate - 0.05F)) << rate;
        // Each rate is compared with the one 0.05 below it. The first strict step is 0.30 to 0.35
        // and the last 0.70 to 0.75; the limits lie between steps, so the rounding that builds up
        // in the sum cannot move a step to the wrong side.
        if (rate > 0.34F && rate < 0.76F) {
            EXPECT_LT(FliteSpeechEngine::durationStretch(rate), FliteSpeechEngine::durationStretch(rate - 0.05F)) << rate;
        } else {
            EXPECT_LE(FliteSpeechEngine::durationStretch(rate), FliteSpeechEngine::durationStretch(rate - 0.05F)) << rate;
        }
    }
    // A faster rate gives fewer frames, with either engine.
    Rig rig;
    const NativeSpeechRenderer renderer = rig.renderer();
    const std::string text = "The quick brown fox jumps over the lazy dog.";
    for (const char* voice : {"flite:slt", "espeak-ng:gmw/en-US"}) {
        // Five letters of the voice, "flite" or "espea", keep the file names apart. The whole
        // identifier would not do, as the slash in "gmw/en-US" would name a subfolder.
        const auto slow = renderer.render(requestOf(text, voice, rig / (std::string(voice).substr(0, 5) + "-slow.wav"), 0.1F));
        const auto normal = renderer.render(requestOf(text, voice, rig / (std::string(voice).substr(0, 5) + "-normal.wav")));
        const auto fast = renderer.render(requestOf(text, voice, rig / (std::string(voice).substr(0, 5) + "-fast.wav"), 0.9F));
        EXPECT_GT(slow.frameCount, normal.frameCount) << voice;
        EXPECT_GT(normal.frameCount, fast.frameCount) << voice;
    }
}

// A reading speed is how much faster than at its own pace the voice speaks:
// each engine's setting is the speed's share of its own, and the same text
// lasts the normal length divided by the speed, within 3 %.
TEST(NativeSpeechRenderer, EachReadingSpeedDividesTheLengthOfTheSpeechByItself) {
    for (int step = 0; step <= 6; ++step) {
        // Computed from a whole step each time, so rounding errors do not add up over the seven
        // speeds from 0.8 to 1.4.
        const double speed = 0.8 + 0.1 * step;
        const std::optional<float> rate = ReadingSpeed::rate(speed);
        // ReadingSpeed may give no rate, and the middle rate then stands for the voice's own pace.
        // Words per minute are whole numbers, so the result may be off by half a word: a speed of
        // 0.9 asks for 157.5, which is 0.5 away from either neighbour. The small extra term covers
        // floating-point error.
        EXPECT_NEAR(EspeakSpeechEngine::wordsPerMinute(rate.value_or(0.5F)), 175 * speed, 0.5 + 1e-6) << speed;
        EXPECT_NEAR(FliteSpeechEngine::durationStretch(rate.value_or(0.5F)), 1 / speed, 1e-6) << speed;
    }
    Rig rig;
    const NativeSpeechRenderer renderer = rig.renderer();
    const std::string text =
        "The quick brown fox jumps over the lazy dog, while the river runs past the old mill. The children "
        "play in the field until the evening comes, and then they walk home together.";
    for (const char* voice : {"flite:slt", "espeak-ng:gmw/en-US"}) {
        const std::string name = std::string(voice).substr(0, 5);
        const auto normal = renderer.render(requestOf(text, voice, rig / (name + "-1.0.wav")));
        for (const double speed : {0.8, 1.4}) {
            const auto made = renderer.render(
                requestOf(text, voice, rig / (name + "-" + std::to_string(speed) + ".wav"), ReadingSpeed::rate(speed)));
            // At speed 1.4, seven seconds of speech should become five, as 7 / 5 = 1.4. The
            // tolerance accepts ratios from 1.358 to 1.442.
            EXPECT_NEAR(normal.duration / made.duration, speed, 0.03 * speed) << voice << " at " << speed;
        }
    }
}

// An engine that cannot start, or that fails after its first chunk.
class BrokenEngine final : public SystemSpeechEngine {
public:
    explicit BrokenEngine(bool starts) : starts_(starts) {}
    // Waits for jobs on the worker, which may still use this engine, before its members are
    // destroyed.
    ~BrokenEngine() override { worker_.sync([] {}); }
    std::string_view engineName() const override { return "broken"; }
    std::string_view quality() const override { return "default"; }
    std::vector<SystemVoice> voices() override {
        if (!starts_) throw AurenError::unavailable("The engine could not be started.");
        return {SystemVoice{"x", "X", "en-US"}};
    }
    void synthesize(const EngineUtterance&, const ChunkSink& sink) override {
        // 160 samples at 16000 a second are 10 ms of mono sound. Handing them over before the
        // throw makes the failure come after the sink has received audio, not before anything was
        // made.
        const std::vector<std::int16_t> samples(160, 1000);
        sink(EngineChunk{samples, 16000, 1});
        throw AurenError::io("The engine broke.");
    }
    SerialQueue& worker() override { return worker_; }

private:
    bool starts_;
    SerialQueue worker_{"ca.tavaro.auren.broken"};
};

TEST(NativeSpeechRenderer, AnEngineThatFailsEndsTheRenderAndOneThatCannotStartListsNothing) {
    Rig rig;
    NativeSpeechRenderer::Services services;
    // The engine that cannot start comes first, so the renderer has to get past its exception to
    // list flite's voices. A voice of that engine is then reported as unavailable, without the
    // engine's own message.
    services.engines = {std::make_shared<BrokenEngine>(false), rig.flite};
    services.env = &rig.env;
    const NativeSpeechRenderer withoutStart({}, services);
    const auto voices = withoutStart.voices();
    ASSERT_FALSE(voices.empty());
    EXPECT_TRUE(voices.front().id.starts_with("flite:"));
    EXPECT_EQ(thrownMessage([&] { withoutStart.checkVoice("broken:x"); }), "Speech voice is unavailable: broken:x");

    services.engines = {std::make_shared<BrokenEngine>(true)};
    const NativeSpeechRenderer failing({}, services);
    // Both kinds of output are tried because m4a goes through a PCM temporary and an encoded one.
    // The engine's message has to come through either way, with nothing left in the folder.
    for (const char* name : {"out.wav", "out.m4a"}) {
        EXPECT_EQ(thrownMessage([&] { failing.render(requestOf("Hello", "broken:x", rig / name)); }), "The engine broke.")
            << name;
    }
    EXPECT_TRUE(rig.entries().empty());
}

TEST(NativeSpeechRenderer, AFailedWriteLeavesTheEngineToItsOwnerOnTheOwnersThread) {
    // The output folders the temporary cannot be made in.
    Rig rig;
    // In the first case the parent folder does not exist; in the second the parent is a regular
    // file, created below before the loop.
    const struct {
        const char* name;
        fs::path output;
    } cases[] = {
        {"missing folder", rig / "missing" / "out.wav"},
        {"folder that is a file", rig / "plain.txt" / "out.m4a"},
    };
    std::ofstream(rig / "plain.txt") << "text";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test keeps its own reference to the gate, because it reads from it after the engine
        // is gone.
        const auto gate = std::make_shared<testsupport::SpeechGate>();
        {
            NativeSpeechRenderer::Services services;
            services.engines = {std::make_shared<testsupport::GatedSpeechEngine>(gate)};
            services.env = &rig.env;
            // The services are moved in so that this scope keeps no reference to the engine; a
            // copy left here would decide when the engine ends instead of the renderer.
            const NativeSpeechRenderer renderer({}, std::move(services));
            const std::string message =
                thrownMessage([&] { renderer.render(requestOf("Hello", "gated:x", c.output)); });
            EXPECT_FALSE(message.empty());
        }
        // The renderer held the engine's last reference: the engine ended with
        // it, here, after its job (an engine ended by its own job aborts).
        gate->open();
        EXPECT_EQ(gate->destroyedOn, std::this_thread::get_id());
    }
}

}  // namespace NativeSpeechRendererTests
}  // namespace auren
