/*
 * Puts a command's longer text under the usage line of its help by swapping in a custom CLI11
 * formatter. setDiscussion hands the text to the formatter, whose two overrides call the base
 * class first and then alter the string it returns.
 */
#include "AurenCLI/Entry/Discussion.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

namespace auren {

namespace {

class DiscussionFormatter final : public CLI::Formatter {
public:
    explicit DiscussionFormatter(std::string text) : text_(std::move(text)) {}

    std::string make_usage(const CLI::App* app, std::string name) const override {
        return CLI::Formatter::make_usage(app, std::move(name)) + "\n" + text_ + "\n";
    }

    // A flag's "no-" spelling as it is typed: "--no-others-in-room", without
    // the parser's "{false}".
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        static constexpr std::string_view marker = "{false}";
        // Searches again from the start after each erase, so "--no-a{false},--no-b{false}" becomes
        // "--no-a,--no-b".
        for (auto at = name.find(marker); at != std::string::npos; at = name.find(marker)) name.erase(at, marker.size());
        return name;
    }

private:
    std::string text_;
};

}  // namespace

void setDiscussion(CLI::App& app, std::string text) {
    app.formatter(std::make_shared<DiscussionFormatter>(std::move(text)));
}

}  // namespace auren
