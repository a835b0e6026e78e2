// Writes on standard output the reading key of a document file read by
// this process, for another process's test to compare with its own:
//   reading_key_probe <document file> <voice identifier> [rate]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "AurenContent/Documents/Loading/DocumentLoader.hpp"
#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    try {
        const auren::SystemEnv env = auren::SystemEnv::system();
        const auren::ReadingScript script(auren::DocumentLoader::load(argv[1], env));
        std::optional<float> rate;
        if (argc > 3) rate = std::strtof(argv[3], nullptr);
        const auren::AudioBookMetadata metadata{script.title, std::nullopt, "en", ""};
        std::printf("%s\n", auren::ReadingPipeline::identity(script, argv[2], rate, metadata).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
