
/*
 * Installs a tiny Whisper model from a loopback HTTP server through the speech engine and checks
 * the resulting files and asset status. WhisperInstall joins the server, a models folder and the
 * engine, with a pin computed from the tiny model's own bytes, so the body served decides whether
 * an install succeeds. The last test looks at the pin of the real live model and needs no server.
 */
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "Support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Whisper/WhisperSpeechTestSupport.hpp"

namespace auren {
namespace WhisperSpeechModelsTests {

using namespace auren::testsupport;

std::string sha1Of(const std::string& bytes) {
    // The buffer has room for the longest digest; `length` receives the real size, 20 bytes for
    // SHA-1, which makes 40 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, in lower case: the byte 0x4F becomes "4f". The pin's digest is written
        // in the same form.
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0F]);
    }
    return hex;
}

// The tiny model's bytes, pinned by SHA-1 as the live model is.
const std::string& tinyModelBytes() {
    // Built once, on the first call, and kept after the temporary folder is gone, so the pin and
    // the served body come from the same bytes.
    static const std::string bytes = [] {
        TemporaryFolder folder;
        TinyWhisperModel::write(folder / "tiny.bin");
        return readFile(folder / "tiny.bin");
    }();
    return bytes;
}

// A loopback hub serving `served` where the pinned tiny model is expected,
// and the Whisper platform over a models folder of its own.
struct WhisperInstall {
    // Declared first and so destroyed last, after the engine, the models and the server.
    TemporaryFolder folder;
    LoopbackHTTPServer server;
    std::shared_ptr<const WhisperSpeechModels> models;
    std::unique_ptr<LocalSpeechEngine> engine;

    explicit WhisperInstall(const std::string& served) {
        quietWhisper();
        // The revision and file name in this path repeat those in the dependencies below; change
        // them together, or the request finds nothing here.
        server.serve("/ggerganov/whisper.cpp/resolve/rev1/ggml-base.bin", {.body = served});
        // The pin hashes the unchanged tiny model, not `served`, so an altered body fails against
        // it. The load check opens the file with Whisper itself, and `sleep` returns at once, so a
        // wait costs the test no time.
        WhisperSpeechModelsDependencies dependencies{
            .hubBase = server.base(),
            .revision = "rev1",
            .pin = PinnedFile{"ggml-base.bin", -1, "", sha1Of(tinyModelBytes())},
            .fetch = CurlFetch{}.fetch(),
            .loadCheck = [](const fs::path& file, std::stop_token) { WhisperModelContext::load(file); },
            .sleep = [](BootClock::duration, std::stop_token) { return true; },
            .env = SystemEnv::host(),
        };
        models = std::make_shared<const WhisperSpeechModels>(folder / "whisper", dependencies);
        engine = std::make_unique<LocalSpeechEngine>(SpeechPlatform::whisper(models, tinyWhisperSettings()),
                                                     std::make_shared<RecognizerLocaleCache>(), SpeechEngineLimits{},
                                                     testsupport::testEnv());
    }
};

TEST(WhisperSpeechModels, OnlyThePinnedFileIsInstalled) {
    struct InstallCase {
        const char* name;
        bool changeOneByte;
        std::string error;
        std::string statusAfter;
    };
    const InstallCase cases[] = {
        {"as published", false, "no error", "installed"},
        {"one byte changed", true, "The downloaded live speech model is damaged and was deleted. Run setup again.",
         "supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string served = tinyModelBytes();
        // Flipping one bit in the middle leaves the length as it was, so only the content can give
        // the change away.
        if (c.changeOneByte) served[served.size() / 2] = static_cast<char>(served[served.size() / 2] ^ 0x01);
        WhisperInstall install(served);
        EXPECT_EQ(install.engine->assetStatus("fr-FR", SpeechBackend::speech), "supported");
        EXPECT_EQ(thrownMessage([&] { install.engine->installAssets("fr-FR", SpeechBackend::speech); }), c.error);
        EXPECT_EQ(install.engine->assetStatus("fr-FR", SpeechBackend::speech), c.statusAfter);
        // Another locale and the other backend report the same status, because one model file
        // serves them all.
        EXPECT_EQ(install.engine->assetStatus("en-GB", SpeechBackend::dictation), c.statusAfter);
        if (c.error == "no error") {
            EXPECT_EQ(install.models->liveModelFile(), install.folder / "whisper" / "ggml-base" / "ggml-base.bin");
            EXPECT_EQ(readFile(*install.models->liveModelFile()), tinyModelBytes());
        } else {
            EXPECT_EQ(install.models->liveModelFile(), std::nullopt);
            EXPECT_FALSE(fs::exists(install.folder / "whisper" / "ggml-base"));
            // A refused download must not leave its file in the download folder either.
            EXPECT_FALSE(fs::exists(install.folder / "whisper" / "ggml-base.download" / "ggml-base.bin"));
        }
    }
}

TEST(WhisperSpeechModels, AnInstalledModelIsNotFetchedAgain) {
    WhisperInstall install(tinyModelBytes());
    install.engine->installAssets("de-DE", SpeechBackend::speech);
    // Counted after the first install, so the test holds however many requests that one made.
    const auto requests = install.server.requests().size();
    install.engine->installAssets("ja-JP", SpeechBackend::speech);
    EXPECT_EQ(install.server.requests().size(), requests);
}

TEST(WhisperSpeechModels, TheLiveModelIsPinnedByItsPublishedSHA1) {
    const PinnedFile& pin = WhisperSpeechModels::pinnedLiveModel();
    EXPECT_EQ(pin.relativePath, "ggml-base.bin");
    EXPECT_EQ(pin.sha1, "465707469ff3a37a2b9b8d8f89f2f99de7299dac");
    EXPECT_EQ(PinnedFiles::problem(pin), std::nullopt);
}

}  // namespace WhisperSpeechModelsTests
}  // namespace auren

