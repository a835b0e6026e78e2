// Runs `murmel session summarize` with a scripted body, for the tests that
// need an outcome the local model cannot be made to give, or a run to
// interrupt with a real signal:
//   summarize_probe session summarize <path> <options...>
// With SUMMARIZE_PROBE_OUTCOME (an outcome's JSON) in the environment the
// body answers that outcome at once; otherwise the real body runs with a
// model whose every call writes "(summarizing)" on standard error and then
// waits until its stop token is stopped. With SUMMARIZE_PROBE_REQUEST (a
// file path) the body first writes there what it was asked: {"answersRequest"
// (when given), "force", "session", "timeout" (seconds)}.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenCLI/Commands/Session/Session.hpp"
#include "AurenCLI/Commands/Session/SessionSummarize.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "CommandProbe.hpp"
#include "Support/ScriptedSummaryModel.hpp"

namespace auren {
namespace summarize_probe {

void writeRequest(const SessionSummarizeCommand::Request& request, std::chrono::nanoseconds timeout) {
    const char* file = std::getenv("SUMMARIZE_PROBE_REQUEST");
    if (file == nullptr) return;
    nlohmann::json asked{{"force", request.force},
                         {"session", request.session.string()},
                         {"timeout", std::chrono::duration<double>(timeout).count()}};
    if (request.answersRequest) asked["answersRequest"] = *request.answersRequest;
    std::ofstream(file, std::ios::binary) << asked.dump();
}

testsupport::ScriptedSummaryModel::Step waiting() {
    testsupport::ScriptedSummaryModel::Step step = testsupport::ScriptedSummaryModel::hang();
    step.before = [] { Console::err("(summarizing)"); };
    return step;
}

}  // namespace summarize_probe
}  // namespace auren

int main(int argc, char** argv) {
    using namespace auren;
    testsupport::CommandProbe probe(argc, argv);
    const char* scripted = std::getenv("SUMMARIZE_PROBE_OUTCOME");
    SessionSummarize::Body body;
    if (scripted != nullptr) {
        const auto outcome = AurenJSON::decode<SessionSummarizeCommand::Outcome>(std::string(scripted));
        body = [outcome](const SessionSummarizeCommand::Request& request, std::chrono::nanoseconds timeout,
                         const SessionSummarizeCommand::ModelFunction&, std::stop_token) {
            summarize_probe::writeRequest(request, timeout);
            return outcome;
        };
    } else {
        const testsupport::ScriptedSummaryModel script({summarize_probe::waiting(), summarize_probe::waiting()},
                                                       {summarize_probe::waiting(), summarize_probe::waiting()});
        body = [script](const SessionSummarizeCommand::Request& request, std::chrono::nanoseconds timeout,
                        const SessionSummarizeCommand::ModelFunction&, std::stop_token stop) {
            summarize_probe::writeRequest(request, timeout);
            return SessionSummarizeCommand::run(
                request, timeout,
                [script](const std::string&) {
                    return SessionSummarizeCommand::ModelChoice::available(script.model());
                },
                std::move(stop));
        };
    }
    return probe.run(probe.arguments(), "The summarize probe.", std::make_unique<SessionSummarize>(body),
                     Session::name, Session::abstract);
}
