#pragma once

#include <functional>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel history clear --yes
//
// Deletes every dictation and its kept audio through the history store,
// under the lock the app's history service takes; without --yes nothing is
// read or deleted.
class HistoryClear final : public Command {
public:
    static constexpr const char* name = "clear";
    static constexpr const char* abstract = "Delete every dictation in the history.";

    explicit HistoryClear(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::reference_wrapper<const SystemEnv> env_;
    bool yes_ = false;
};

}  // namespace auren
