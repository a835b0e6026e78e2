// Prepares a new reading in a process of its own for another process's
// test, and says on standard output what happened:
//   reading_prepare_probe <cache folder> <output file> <text>
// The text is read as one segment and planned as the pipeline plans it.
// "prepared <short key>" or "refused <message>" is written once prepare is
// done; what it holds is then kept until standard input closes.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenContent/ReadingPipeline/ReadingPrepare.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace {

void tell(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

void awaitClosedInput() {
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace auren;
    if (argc != 4) {
        std::fprintf(stderr, "usage: reading_prepare_probe <cache folder> <output file> <text>\n");
        return 2;
    }
    ReadingScript script;
    script.segments.push_back({std::nullopt, argv[3]});
    ReadingPrepare::Request request;
    request.directory = argv[1];
    request.output = argv[2];
    request.text = script.text();
    request.expected = ReadingPipeline::plan(script.parts(ReadingPipeline::defaultMaxPartUTF16Units));
    request.voiceIdentifier = "espeak:en";
    std::optional<ReadingPrepare::Prepared> prepared;
    try {
        prepared = ReadingPrepare::prepare(SystemEnv::system(), request);
        tell("prepared " + prepared->key);
    } catch (const std::exception& error) {
        tell(std::string("refused ") + error.what());
    }
    awaitClosedInput();
    return 0;
}
