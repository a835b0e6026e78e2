#pragma once

#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// murmel people forget [<person>] [--sample <sample>] [--session <session>] [--all] [--yes]
//
// Forgets remembered voices for good, in one of four scopes: a person with
// all their samples, one sample of a person, the samples learned from one
// meeting, or every sample with every meeting's voice data (names stay).
// Exactly one scope, and --yes, are required. A forget whose meetings could
// not all be cleaned yet ends as partly done (3); the forget journal
// finishes it later.
class PeopleForget final : public Command {
public:
    static constexpr const char* name = "forget";
    static constexpr const char* abstract =
        "Forget a person, one of their voice samples, the samples from a meeting, or every voice.";
    static constexpr const char* confirmMessage = "Forgetting cannot be undone; add --yes to confirm.";

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    // The outcome line of the chosen scope.
    std::string forget(const SpeakerProfileDatabase& before) const;
    // The person named, as `before` holds them, with the --sample named
    // when one is: invalidInput "There is no person <person>." or "<name>
    // has no voice sample <sample>." otherwise (and the lookup's own
    // refusals).
    const SpeakerProfile& person(const SpeakerProfileDatabase& before, const SpeakerProfileStore& store) const;

    std::optional<std::string> person_;
    std::optional<std::string> sample_;
    std::optional<std::string> session_;
    bool all_ = false;
    bool yes_ = false;
};

}  // namespace auren
