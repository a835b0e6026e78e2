/*
 * Produces the Tidy Up section's messages, from checking the input to reporting the result and the
 * model's state. modelName settles which name to show, and the engine, model and removal texts
 * build on it. finished joins the engine's line and the notes from partNotes into one status.
 */
#include "AurenAppModel/MainWindow/Tidy/TidyTexts.hpp"

#include "AurenCore/Text/WhitespaceEdges.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"

namespace auren::TidyTexts {

std::optional<std::string> inputProblem(std::string_view text) {
    // Blankness is tested before length, so a very long text of nothing but whitespace is reported
    // as blank rather than too long.
    if (WhitespaceEdges::of(text).core.empty()) return std::string(blankText);
    // The limit counts bytes, not characters: "ä" takes two in UTF-8. A text of exactly
    // maximumBytes passes.
    if (text.size() > maximumBytes) return std::string(tooLong);
    return std::nullopt;
}

std::string modelName(const std::optional<std::string>& recorded) {
    // A recorded name of only whitespace counts as none. Trimming serves the test alone; the name
    // is returned as it was recorded.
    if (recorded && !WhitespaceEdges::of(*recorded).core.empty()) return *recorded;
    return std::string(TidyModel::displayName);
}

// The recorded name matters only for the qwen engine; otherwise the fixed local model text is
// used.
std::string engineName(TidyCommand::Engine engine, const std::optional<std::string>& recorded) {
    return engine == TidyCommand::Engine::qwen ? modelName(recorded) : std::string(localModel);
}

std::string tidying(TidyCommand::Engine engine, const std::optional<std::string>& recorded) {
    return "Tidying with " + engineName(engine, recorded) + "\u2026 A long text takes a minute or more.";
}

std::vector<std::string> partNotes(const std::vector<TextTidier::Part>& parts) {
    std::vector<std::string> notes;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // `kept` holds the reason a part was left alone, and a part without one gets no note.
        if (!parts[index].kept) continue;
        if (parts.size() == 1) {
            notes.push_back("The text was left as it was: " + *parts[index].kept + ".");
        } else {
            // The number is the position among all parts, not among the notes: if only the second
            // of three was kept, the note says "Part 2 of 3".
            notes.push_back("Part " + std::to_string(index + 1) + " of " + std::to_string(parts.size()) +
                            " was left as it was: " + *parts[index].kept + ".");
        }
    }
    return notes;
}

std::string finished(const CommandResult<TidyCommand::Outcome>& result, const std::optional<std::string>& recorded) {
    // Without an outcome the tool's last error line is the best explanation, and the exit code is
    // the fallback.
    if (!result.outcome) {
        if (result.lastErrorLine) return "Not tidied: " + *result.lastErrorLine;
        return "Not tidied: the murmel tool stopped (code " + std::to_string(result.code) + ").";
    }
    std::vector<std::string> lines;
    // The engine is named only when something was tidied. If nothing was and no part carries a
    // reason, the status ends up empty.
    if (!result.outcome->nothingTidied()) {
        lines.push_back("Tidied with " + engineName(result.outcome->engine, recorded) + ".");
    }
    // partNotes returns a new vector that lives as long as the loop, so its strings can be moved
    // out.
    for (std::string& note : partNotes(result.outcome->parts)) lines.push_back(std::move(note));
    std::string status;
    for (const std::string& line : lines) status += (status.empty() ? "" : " ") + line;
    return status;
}

std::string modelLine(DeepModelStatus status, const std::optional<std::string>& installing,
                      const std::optional<std::string>& recorded) {
    // The text of an installation in progress wins over the status, whichever value that has.
    if (installing) return *installing;
    // The recorded name is used only for an installed model; the other two texts speak of the
    // model to be installed, so they take the built-in name.
    const std::string name(TidyModel::displayName);
    switch (status) {
        case DeepModelStatus::downloading: return name + " is being installed by another process.";
        case DeepModelStatus::installed: return modelName(recorded) + " tidies on this computer.";
        // Leaves the switch for the install instructions below, which a status without a case
        // would reach as well.
        case DeepModelStatus::notInstalled: break;
    }
    return "Tidy Up needs its model: install " + name +
           " here, or install it with murmel setup --tidy-model. It makes paragraphs and lists and knows many "
           "languages: about 5.7 GB, it runs on this computer.";
}

std::string removeTitle(const std::optional<std::string>& recorded) {
    const std::string name = modelName(recorded);
    // The built-in name, which also stands in for a missing record, is shortened to "Qwen" in the
    // title; another recorded name appears in full.
    return name == TidyModel::displayName ? std::string("Remove Qwen\u2026") : "Remove " + name + "\u2026";
}

std::string checkingFile(std::string_view fileName) { return "Checking " + std::string(fileName) + "\u2026"; }

std::string notInstalled(std::string_view reason) { return "Qwen was not installed: " + std::string(reason); }

std::string notRemoved(std::string_view reason) { return "Qwen was not removed: " + std::string(reason); }

}  // namespace auren::TidyTexts
