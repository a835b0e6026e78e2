#pragma once

// A fake `murmel` for the Tidy Up tests: its tidy-ups and set-ups as the
// files beside it say.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenDictation/Tidy/TidyCommand.hpp"

namespace auren::apptests {

// A fake tool in `folder`: each run appends its arguments on one line to
// "calls". `tidy` appends its text to "texts" and then its input file's path
// to "inputs", writes "tidy.err" to standard error, waits while "tidy.hold"
// is there, then prints "tidy.json" and exits with "tidy.code" (0 without);
// on SIGTERM it appends a line to "terms", waits while "linger" is there and
// exits with 143. `setup` prints "setup.out", moves each "line" it finds
// (taken at once) to its output while "hold" is there, then kills itself
// with SIGKILL when "setup.kill" is there, else prints "setup.tail" and
// exits with "setup.code" (0 without).
struct TidyTool {
    std::filesystem::path folder;

    std::filesystem::path path() const { return folder / "murmel"; }

    void write() const {
        std::ofstream(path()) << "#!/bin/sh\n"
                              << "dir='" << folder.string() << "'\n"
                              << "echo \"$*\" >> \"$dir/calls\"\n"
                              << "case \"$1\" in\n"
                              << "tidy)\n"
                              << "  trap 'echo term >> \"$dir/terms\"; while [ -f \"$dir/linger\" ]; do sleep 0.01; "
                                 "done; exit 143' TERM\n"
                              << "  cat \"$3\" >> \"$dir/texts\"; echo >> \"$dir/texts\"\n"
                              << "  echo \"$3\" >> \"$dir/inputs\"\n"
                              << "  [ -f \"$dir/tidy.err\" ] && cat \"$dir/tidy.err\" >&2\n"
                              << "  while [ -f \"$dir/tidy.hold\" ]; do sleep 0.01; done\n"
                              << "  [ -f \"$dir/tidy.json\" ] && cat \"$dir/tidy.json\"\n"
                              << "  exit \"$(cat \"$dir/tidy.code\" 2>/dev/null || echo 0)\" ;;\n"
                              << "setup)\n"
                              << "  [ -f \"$dir/setup.out\" ] && cat \"$dir/setup.out\"\n"
                              << "  while [ -f \"$dir/hold\" ]; do\n"
                              << "    if mv \"$dir/line\" \"$dir/line.taken\" 2>/dev/null; then cat \"$dir/line.taken\"; fi\n"
                              << "    sleep 0.01\n"
                              << "  done\n"
                              << "  [ -f \"$dir/setup.kill\" ] && kill -KILL $$\n"
                              << "  [ -f \"$dir/setup.tail\" ] && cat \"$dir/setup.tail\"\n"
                              << "  exit \"$(cat \"$dir/setup.code\" 2>/dev/null || echo 0)\" ;;\n"
                              << "esac\n";
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
    }

    void put(const std::string& name, const std::string& text) const { std::ofstream(folder / name) << text; }
    void drop(const std::string& name) const { std::filesystem::remove(folder / name); }
    std::vector<std::string> lines(const std::string& name) const {
        std::vector<std::string> found;
        std::ifstream file(folder / name);
        for (std::string line; std::getline(file, line);) found.push_back(line);
        return found;
    }
    void outcome(const TidyCommand::Outcome& value) const {
        nlohmann::json document;
        to_json(document, value);
        put("tidy.json", document.dump());
    }
};

}  // namespace auren::apptests
