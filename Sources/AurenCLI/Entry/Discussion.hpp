#pragma once

#include <string>

namespace CLI {
class App;
}

namespace auren {

// Gives a command the longer text its --help shows under the usage line
// (paragraphs separated by a blank line); the command's listing in its
// group's help keeps only the abstract.
void setDiscussion(CLI::App& app, std::string text);

}  // namespace auren
