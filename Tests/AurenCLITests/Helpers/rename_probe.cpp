// Runs `murmel session rename` with a scripted body, for the tests of
// outcomes a real folder cannot be made to give:
//   rename_probe session rename <path> <name or --generated> <options...>
// The body answers the outcome whose JSON is in RENAME_PROBE_OUTCOME. With
// RENAME_PROBE_REQUEST (a file path) it first writes there what it was
// asked: {"expectedID" and "name" (when given), "session", "timeZone"}.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenCLI/Commands/Session/Session.hpp"
#include "AurenCLI/Commands/Session/SessionRename.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "CommandProbe.hpp"

int main(int argc, char** argv) {
    using namespace auren;
    testsupport::CommandProbe probe(argc, argv);
    const char* scripted = std::getenv("RENAME_PROBE_OUTCOME");
    const auto outcome = AurenJSON::decode<SessionRenameCommand::Outcome>(std::string(scripted ? scripted : "{}"));
    const SessionRename::Body body = [outcome](const SessionRenameCommand::Request& request) {
        if (const char* file = std::getenv("RENAME_PROBE_REQUEST")) {
            nlohmann::json asked{{"session", request.session.string()}, {"timeZone", request.timeZone}};
            if (request.name) asked["name"] = *request.name;
            if (request.expectedID) asked["expectedID"] = *request.expectedID;
            std::ofstream(file, std::ios::binary) << asked.dump();
        }
        return outcome;
    };
    return probe.run(probe.arguments(), "The rename probe.", std::make_unique<SessionRename>(body), Session::name,
                     Session::abstract);
}
