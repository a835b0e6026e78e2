#include "AurenCLI/Entry/Discussion.hpp"

#include <memory>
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

private:
    std::string text_;
};

}  // namespace

void setDiscussion(CLI::App& app, std::string text) {
    app.formatter(std::make_shared<DiscussionFormatter>(std::move(text)));
}

}  // namespace auren
