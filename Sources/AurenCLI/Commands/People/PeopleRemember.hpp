#pragma once

#include <array>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// murmel people remember on|off|status [--forget]
//
// Turns the Remember voices setting on or off, or shows it with what is
// remembered. off --forget also forgets every voice sample and every
// meeting's voice data; without --forget the samples are kept, and standard
// error says how many.
class PeopleRemember final : public Command {
public:
    static constexpr const char* name = "remember";
    static constexpr const char* abstract = "Turn Remember voices on or off, or show it.";

    enum class Setting { on, off, status };

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    Setting setting_ = Setting::status;
    bool forget_ = false;
};

constexpr std::array<EnumCase<PeopleRemember::Setting>, 3> enumCases(PeopleRemember::Setting) {
    return {{{PeopleRemember::Setting::on, "on"},
             {PeopleRemember::Setting::off, "off"},
             {PeopleRemember::Setting::status, "status"}}};
}

}  // namespace auren
