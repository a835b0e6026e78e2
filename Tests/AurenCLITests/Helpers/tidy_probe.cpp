// Runs `murmel tidy` with a scripted tidier in place of both models, for the
// tests of what the command reads and reports:
//   tidy_probe tidy [<file>] [--model <model>] [--json]
// The Qwen model is installed when TIDY_PROBE_QWEN is "installed"; each model
// lookup writes "(model looked up)" on standard error. Both engines tidy with a TextTidier of
// TIDY_PROBE_PART_WORDS words a part (default 600), TIDY_PROBE_TIMEOUT_MS
// milliseconds each (default 60000), whose model answers the calls in turn
// with TIDY_PROBE_REPLIES (a JSON array of strings): "=echo" gives back the
// part as it was asked, "=hang" waits until the call is given up, any other
// string is the reply itself. Calls past the list echo.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLI/Commands/Tidy/Tidy.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "CommandProbe.hpp"

namespace auren {
namespace tidy_probe {

int numberFrom(const char* variable, int otherwise) {
    const char* value = std::getenv(variable);
    return value == nullptr ? otherwise : std::atoi(value);
}

struct Script {
    std::mutex mutex;
    std::vector<std::string> replies;
    std::size_t next = 0;

    std::string take() {
        const std::lock_guard lock(mutex);
        return next < replies.size() ? replies[next++] : std::string("=echo");
    }
};

TextTidier scripted(const std::shared_ptr<Script>& script) {
    const auto timeout = std::chrono::milliseconds(numberFrom("TIDY_PROBE_TIMEOUT_MS", 60'000));
    return TextTidier(numberFrom("TIDY_PROBE_PART_WORDS", 600), timeout,
                      [script](const std::string&, const std::string& prompt, std::stop_token stop) {
                          const std::string reply = script->take();
                          if (reply == "=hang") {
                              std::mutex mutex;
                              std::condition_variable_any given;
                              std::unique_lock lock(mutex);
                              given.wait(lock, stop, [] { return false; });
                              return std::string();
                          }
                          if (reply != "=echo") return reply;
                          const std::string label = "Text:\n";
                          return prompt.starts_with(label) ? prompt.substr(label.size()) : prompt;
                      });
}

}  // namespace tidy_probe
}  // namespace auren

int main(int argc, char** argv) {
    using namespace auren;
    testsupport::CommandProbe probe(argc, argv);
    auto script = std::make_shared<tidy_probe::Script>();
    if (const char* replies = std::getenv("TIDY_PROBE_REPLIES")) {
        script->replies = nlohmann::json::parse(replies).get<std::vector<std::string>>();
    }
    Tidy::Services services;
    const char* qwen = std::getenv("TIDY_PROBE_QWEN");
    const bool installed = qwen != nullptr && std::string(qwen) == "installed";
    services.qwenStatus = [installed] {
        Console::err("(model looked up)");
        return installed ? DeepModelStatus::installed : DeepModelStatus::notInstalled;
    };
    services.qwenFile = [] { return std::filesystem::path("/nonexistent/model.gguf"); };
    services.qwenTidier = [script](const std::filesystem::path&, std::uint32_t) {
        return tidy_probe::scripted(script);
    };
    services.localUnavailableReason = [](std::string_view) -> std::optional<std::string> {
        Console::err("(model looked up)");
        return std::nullopt;
    };
    services.localTidier = [script] { return tidy_probe::scripted(script); };
    return probe.run(probe.arguments(), "The tidy probe.", std::make_unique<Tidy>(std::move(services)));
}
