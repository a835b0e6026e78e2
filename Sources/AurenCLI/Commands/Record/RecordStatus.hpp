#pragma once

#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"

namespace auren {

// murmel record status [--directory <folder>] [--json]
//
// Lists every session under the sessions folder, newest first, one line each
// ("<ID>\t<state>\t<name>\t<n> saved chunks", with "\tphase=<phase>
// elapsed=<h:mm:ss>" while a recorder captures or processes it), or as one
// JSON array. Unreadable sessions and status files never fail it: they show
// as the catalog sees them, without the live part.
class RecordStatus final : public Command {
public:
    static constexpr const char* name = "status";
    static constexpr const char* abstract = "List saved and currently recording sessions.";

    // One listed session; its JSON keys are the field names, `phase` and
    // `elapsedSeconds` left out when absent.
    struct Entry {
        std::string id;
        std::string status;
        std::string name;
        std::int64_t chunks = 0;
        std::optional<RecorderPhase> phase;
        std::optional<double> elapsedSeconds;
    };

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

    // Seconds as "h:mm:ss" (hours not wrapped; not finite counts as 0).
    static std::string clock(double seconds);

private:
    std::optional<std::string> directory_;
    bool json_ = false;
};

void to_json(nlohmann::json& j, const RecordStatus::Entry& entry);

}  // namespace auren
