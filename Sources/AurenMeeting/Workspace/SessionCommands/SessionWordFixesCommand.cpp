/*
 * Turns a word-fix request into a pass for SessionPass and tidies the message that pass shows.
 * `run` builds the pass and moves the services, progress callback and stop token on with it. The
 * pass carries `withoutCountNote` as a function, which relies on `countNoteLength` to learn where
 * the note ends.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionWordFixesCommand.hpp"

#include <string_view>
#include <utility>

#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// The length of the count note "Fixed <digits> misheard word." or "... words."
// at the front of `text`; 0 when it does not start with one.
std::size_t countNoteLength(std::string_view text) {
    // For "Fixed 12 misheard words. Done", the digits take `position` from 6 to 8, the tail adds
    // 16, and the result is 24.
    constexpr std::string_view head = "Fixed ";
    if (!text.starts_with(head)) return 0;
    std::size_t position = head.size();
    const std::size_t digits = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
    // At least one digit is needed, so "Fixed misheard words." is not a note.
    if (position == digits) return 0;
    const std::string_view rest = text.substr(position);
    // The tails differ before their full stops, so at most one can match. The number is not
    // checked against the tail: "Fixed 1 misheard words." counts too.
    for (const std::string_view tail : {std::string_view(" misheard words."), std::string_view(" misheard word.")}) {
        if (rest.starts_with(tail)) return position + tail.size();
    }
    return 0;
}

}  // namespace

SessionWordFixesCommand::Outcome SessionWordFixesCommand::run(const Request& request, PostProcessingServices services,
                                                              MeetingPostProcessor::Progress progress,
                                                              std::stop_token stop, const Pipeline& pipeline) {
    return SessionPass::run(pass(request), std::move(services), std::move(progress), std::move(stop), pipeline);
}

SessionPass::Pass SessionWordFixesCommand::pass(const Request& request) {
    PostProcessingOptions options;
    options.force = request.force;
    options.fixWords = true;
    return SessionPass::Pass{.session = request.session,
                             .options = std::move(options),
                             .stage = PostProcessingStage::wordFixes,
                             .shownMessage = withoutCountNote,
                             .sentence = SessionPass::StageSentence::lastOrFirstWhenPartial};
}

std::optional<std::string> SessionWordFixesCommand::withoutCountNote(const std::string& message) {
    const std::size_t length = countNoteLength(message);
    // Returned before the trimming, so a message without a note keeps its own white space.
    if (length == 0) return message;
    std::string rest = Unicode::trimmedWhitespace(std::string_view(message).substr(length));
    if (rest.empty()) return std::nullopt;
    return rest;
}

}  // namespace auren
