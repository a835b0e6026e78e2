#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace auren {

// A word-processor document as the rich-text reader sees it, whatever file it
// came from: paragraphs of runs of text, each run with its font's point size
// and weight, each paragraph with the header level of its style and the
// marker of the list item it is; the document's title and author. The
// importers (DOCX, ODT, RTF through pandoc) fill it in.
struct StyledText {
    struct Run {
        std::string text;
        // The font's point size; absent for a run without a font (then not
        // bold either).
        std::optional<double> pointSize{};
        bool bold = false;

        bool operator==(const Run&) const = default;
    };

    struct Paragraph {
        // The paragraph's text, without its paragraph separator.
        std::vector<Run> runs{};
        // The header level of the paragraph's style, 0 when it has none.
        std::int64_t headerLevel = 0;
        // Present when the paragraph is an item of a list: the marker its
        // item number gives ("1.", "a)", "•"), empty for an item without one.
        std::optional<std::string> listMarker{};

        // Adds the run, joined to the last one when that has the same size
        // and weight (which changes nothing the reader makes of the
        // paragraph).
        void add(Run run) {
            if (!runs.empty() && runs.back().pointSize == run.pointSize && runs.back().bold == run.bold) {
                runs.back().text += run.text;
            } else {
                runs.push_back(std::move(run));
            }
        }

        // The runs' texts joined.
        std::string text() const {
            std::string joined;
            for (const Run& run : runs) joined += run.text;
            return joined;
        }

        bool operator==(const Paragraph&) const = default;
    };

    // A deque: a long document grows without moving what it holds.
    std::deque<Paragraph> paragraphs{};
    std::optional<std::string> title{};
    std::optional<std::string> author{};

    bool operator==(const StyledText&) const = default;
};

}  // namespace auren
