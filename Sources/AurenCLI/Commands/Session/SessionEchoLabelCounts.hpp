#pragma once

#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel session echo-label-stats <paths>... [--json]
//
// A measuring command, hidden from the group's help: for each call named,
// what the echo evidence rule changes in its speaker labels, one line per
// session and a total (SessionEchoLabelStats). Counts only; it only reads.
// Exits 1 when no session could be measured.
class SessionEchoLabelCounts final : public Command {
public:
    static constexpr const char* name = "echo-label-stats";
    static constexpr const char* abstract =
        "Count what the echo evidence rule changes in calls' speaker labels (numbers only).";

    static std::string discussion();

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::vector<std::string> paths_;
    bool json_ = false;
};

}  // namespace auren
