#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel speakers split <session> <turn> (--at-word N | --at TIME) [--track mic|system]
//
// Cuts one turn in two before its N-th word (2 to its number of words) or
// before its first word that begins at or after TIME; the second part keeps
// the speaker. Exactly one of the two options is taken.
class SpeakersSplit final : public Command {
public:
    static constexpr const char* name = "split";
    static constexpr const char* abstract =
        "Split a turn in two; the second part keeps the speaker until you assign it.";

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::string session_;
    std::string turn_;
    std::optional<std::int64_t> atWord_;
    std::optional<std::string> at_;
    std::optional<std::string> track_;
};

}  // namespace auren
