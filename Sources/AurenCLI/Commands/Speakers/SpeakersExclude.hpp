#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel speakers exclude <session> <turns>... [--track mic|system]
//
// Keeps turns out of voice learning, for example where someone else talks
// over the speaker.
class SpeakersExclude final : public Command {
public:
    static constexpr const char* name = "exclude";
    static constexpr const char* abstract =
        "Keep turns out of voice learning (for example, someone else talking over the speaker).";

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::string session_;
    std::vector<std::string> turns_;
    std::optional<std::string> track_;
};

}  // namespace auren
