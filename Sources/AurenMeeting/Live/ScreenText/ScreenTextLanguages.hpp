#pragma once

#include <optional>
#include <string>
#include <vector>

namespace auren {

// Which of the text recogniser's installed languages serve a list of wanted
// language tags. The recogniser's languages are its installed language data
// files ("eng", "fra"), offered as the language tags ICU gives their ISO 639-2
// codes ("en", "fr"); a name without such a tag is offered as it is.
namespace ScreenTextLanguages {

// For each wanted tag in order: the first supported tag equal to it ignoring
// letter case; otherwise the first supported tag whose primary subtag (the
// text before the first hyphen, empty pieces ignored) equals the wanted
// one's, with case. Tags without a match are skipped. The chosen tags come
// without duplicates, in ascending order.
std::vector<std::string> choose(const std::vector<std::string>& wanted, const std::vector<std::string>& supported);

// The installed language data as tags, each with its data name, in the
// recogniser's order. Read once.
struct Installed {
    std::string tag;
    std::string dataName;
};
const std::vector<Installed>& installed();

// The recogniser's language string for the wanted tags ("eng+fra"), or
// nothing when none is installed (the recogniser's default then applies).
std::optional<std::string> dataNames(const std::vector<std::string>& wanted);

}  // namespace ScreenTextLanguages

}  // namespace auren
