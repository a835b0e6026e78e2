// auren-test-models: the test model cache from the command line (see
// Tests/Support/TestModels.hpp).
//
//   auren-test-models prefetch
//       fetches every file of pins.json and makes every conversion the tests
//       use; prints the bytes fetched and the seconds spent ("fetched 0
//       bytes" on a warm cache).
//   auren-test-models fetch <repository> <path>
//       fetches one pinned file; prints its path and the bytes fetched.
//   auren-test-models measure <repository> <revision> <path>
//       downloads a hub file without a pin and prints its pins.json entry
//       (size and SHA-256 of the bytes received).
//   auren-test-models check-whisper <model file>
//       the conversions' last check: whisper.cpp loads the file (the
//       product's load check) and transcribes a short sentence flite reads;
//       exits 0 when it heard words.
//
// Exit status: 0 done; 77 when the hub cannot be reached, does not serve a
// file or the test tools are missing (1 instead under CI=true); 1 for any
// other failure; 2 for a usage error.

#include <stdlib.h>
#include <whisper.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

namespace auren::testsupport {
namespace TestModelsTool {

namespace fs = std::filesystem;

constexpr int unavailableStatus = 77;

// The steady clock keeps a change of the system time out of the measurement.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One decimal, so 12.34 becomes "12.3"; snprintf cuts a longer text to the buffer instead of
// writing past it.
std::string rounded(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// Fetches every pin first and converts afterwards, so the two are timed apart. A failure leaves as
// an exception for main to report, so the closing summary is printed only after everything
// succeeded.
int prefetch() {
    TestModels models;
    std::cout << "auren-test-models: the test model cache is " << models.settings().root.string() << std::endl;
    const auto fetchStart = std::chrono::steady_clock::now();
    for (const TestModelPin& pin : models.settings().pins) models.fetch(pin);
    const double fetchSeconds = secondsSince(fetchStart);
    // A copy, taken before the conversions start, so nothing they add to the counts shows up as
    // fetched here. The conversion numbers are read afterwards through `counts`.
    const TestModels::Counts fetched = models.counts();
    const auto convertStart = std::chrono::steady_clock::now();
    for (const TestModelConversion& conversion : TestModelConversions::all()) models.converted(conversion);
    const double convertSeconds = secondsSince(convertStart);
    const TestModels::Counts& counts = models.counts();
    std::cout << "auren-test-models: fetched " << fetched.bytesFetched << " bytes (" << fetched.filesFetched
              << " files downloaded, " << fetched.filesCached << " from the cache) in " << rounded(fetchSeconds)
              << " s; made " << counts.conversionsMade << " conversions (" << counts.conversionsCached
              << " from the cache) in " << rounded(convertSeconds) << " s" << std::endl;
    return 0;
}

int fetchOne(const std::string& repository, const std::string& path) {
    TestModels models;
    const TestModelFile file = models.fetch(repository, path);
    // The path has the first line to itself, so a script can take it without parsing the count.
    std::cout << file.path.string() << "\nfetched " << models.counts().bytesFetched << " bytes" << std::endl;
    return 0;
}

// Hashes and counts the file piece by piece as it arrives, so even a large model is not collected
// in memory here. There is no pin to compare with: the entry describes whatever bytes were
// received.
int measure(const std::string& repository, const std::string& revision, const std::string& path) {
    const std::string url = PinnedFiles::hubURL(TestModels::defaultHub(), repository, revision, path);
    SHA256 digest;
    std::int64_t size = 0;
    long status = 0;
    CurlFetch{}.fetch()(
        ModelFetchRequest{url, 0},
        [&](const HubResponse& response) {
            // Kept outside the callback because it decides the exit status below; it stays 0,
            // which also counts as a failure, if no response is ever reported.
            status = response.status;
            return response.status == 200;
        },
        [&](std::string_view piece) {
            digest.update(piece.data(), piece.size());
            size += static_cast<std::int64_t>(piece.size());
        },
        {});
    if (status != 200) {
        std::cerr << "auren-test-models: the model hub answered HTTP " << status << " for " << url << std::endl;
        // 403 and 404 mean that the hub does not serve this file; another status, such as 500, is
        // an ordinary failure.
        return status == 403 || status == 404 ? unavailableStatus : 1;
    }
    // The list of pairs becomes a JSON object, whose keys nlohmann::json prints in alphabetical
    // order, not in the order given here.
    const nlohmann::json entry = {{"repository", repository}, {"revision", revision}, {"path", path},
                                  {"size", size},             {"sha256", digest.hexDigest()}};
    std::cout << entry.dump(2) << std::endl;
    return 0;
}

// Goes from the cheap check to the costly one: load the file, make the speech, then transcribe it.
// Trouble with the model returns 1 from here, while a failure to make the speech is thrown on to
// main.
int checkWhisper(const fs::path& model) {
    // whisper.cpp's log is silenced for the whole process unless the variable is set; an empty
    // value counts as set.
    if (::getenv("AUREN_TEST_MODELS_VERBOSE") == nullptr) whisper_log_set([](auto, const char*, void*) {}, nullptr);
    try {
        WhisperCppEngine::checkModelFile(model);
    } catch (const std::exception& error) {
        std::cerr << "check-whisper: " << model.filename().string() << " does not load: " << error.what() << std::endl;
        return 1;
    }
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/auren-check-whisper-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::vector<float> samples;
    try {
        samples = fliteSpeech(fs::path(folder) / "speech.wav", "hello world");
    } catch (...) {
        // The folder is removed on this way out too, before the error goes on.
        fs::remove_all(folder);
        throw;
    }
    // The samples are in memory by now, so the folder can go before the returns that follow.
    fs::remove_all(folder);

    whisper_context_params contextParameters = whisper_context_default_params();
    // Running on the CPU keeps the outcome independent of the machine's GPU and its driver.
    contextParameters.use_gpu = false;
    // The deleter frees the context on every return below.
    const std::unique_ptr<whisper_context, decltype(&whisper_free)> context(
        whisper_init_from_file_with_params(model.c_str(), contextParameters), &whisper_free);
    if (!context) {
        std::cerr << "check-whisper: whisper.cpp could not read " << model.filename().string() << std::endl;
        return 1;
    }
    whisper_full_params parameters = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    // Set to the language of the spoken sentence, so none has to be detected.
    parameters.language = "en";
    parameters.n_threads = 2;
    // These three turn off whisper.cpp's own printing, so that the result line below stands alone.
    parameters.print_progress = false;
    parameters.print_realtime = false;
    parameters.print_timestamps = false;
    int result = -1;
    try {
        result = whisper_full(context.get(), parameters, samples.data(), static_cast<int>(samples.size()));
    } catch (const std::exception& error) {
        // A vocabulary without the tokens the decoder looks up ends here.
        std::cerr << "check-whisper: whisper_full stopped on " << model.filename().string() << ": " << error.what()
                  << std::endl;
        return 1;
    }
    if (result != 0) {
        std::cerr << "check-whisper: whisper_full failed (" << result << ") on " << model.filename().string() << std::endl;
        return 1;
    }
    std::string text;
    for (int segment = 0; segment < whisper_full_n_segments(context.get()); ++segment)
        text += whisper_full_get_segment_text(context.get(), segment);
    // A single letter is enough: the check asks whether something was decoded, not whether it
    // reads "hello world", so " ..." fails and "yellow" passes. The cast matters because isalpha
    // is undefined for negative values, which UTF-8 bytes above 127 become where char is signed.
    const bool words = std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    std::cout << "check-whisper: " << model.filename().string() << " heard \"" << text << "\"" << std::endl;
    if (!words) std::cerr << "check-whisper: no words were heard in a spoken sentence" << std::endl;
    return words ? 0 : 1;
}

int usage() {
    std::cerr << "usage: auren-test-models prefetch | fetch <repository> <path> | measure <repository> <revision> "
                 "<path> | check-whisper <model file>"
              << std::endl;
    return 2;
}

// Each command needs its exact number of arguments; "fetch" with only a repository matches no line
// and ends in the usage text with status 2.
int run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return usage();
    const std::string& command = arguments[0];
    if (command == "prefetch" && arguments.size() == 1) return prefetch();
    if (command == "fetch" && arguments.size() == 3) return fetchOne(arguments[1], arguments[2]);
    if (command == "measure" && arguments.size() == 4) return measure(arguments[1], arguments[2], arguments[3]);
    if (command == "check-whisper" && arguments.size() == 2) return checkWhisper(arguments[1]);
    return usage();
}

}  // namespace TestModelsTool
}  // namespace auren::testsupport

int main(int argc, char** argv) {
    using namespace auren::testsupport;
    // Handlers are tried in order, so missing models are caught before the general handler could
    // turn them into a plain failure.
    try {
        return TestModelsTool::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const TestModelsUnavailable& missing) {
        std::cerr << "auren-test-models: " << missing.what() << std::endl;
        // Under strict, missing models fail the run, so that a CI job cannot pass without the
        // tests that need them.
        if (TestModels::strict()) {
            std::cerr << "auren-test-models: CI=true: the models the tests need must be there" << std::endl;
            return 1;
        }
        return TestModelsTool::unavailableStatus;
    } catch (const std::exception& error) {
        std::cerr << "auren-test-models: " << error.what() << std::endl;
        return 1;
    }
}
