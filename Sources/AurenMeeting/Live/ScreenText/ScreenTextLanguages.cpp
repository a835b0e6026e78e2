/*
 * Matches wanted language tags against tesseract's installed data and builds its language string.
 * installed asks tesseract for its data names and translates them through ICU's table; dataNames
 * runs choose over those tags and maps the chosen ones back to data names. The table and the
 * installed list are function-local statics built on first use, so language data added later is
 * not seen until the process restarts.
 */
#include "AurenMeeting/Live/ScreenText/ScreenTextLanguages.hpp"

#include <tesseract/baseapi.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <map>
#include <set>

#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::ScreenTextLanguages {

namespace {

// The text before the first hyphen, empty pieces ignored.
std::string primarySubtag(const std::string& tag) {
    // For "-en-US" begin stops at 1 and end at 3, giving "en". A tag of hyphens only gives an
    // empty string.
    std::size_t begin = 0;
    while (begin < tag.size() && tag[begin] == '-') ++begin;
    const std::size_t end = tag.find('-', begin);
    return tag.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// ISO 639-2 code -> the two-letter tag ICU knows for it.
const std::map<std::string, std::string>& twoLetterTags() {
    static const std::map<std::string, std::string> tags = [] {
        std::map<std::string, std::string> out;
        for (const char* const* code = uloc_getISOLanguages(); *code != nullptr; ++code) {
            const std::string three = uloc_getISO3Language(*code);
            if (!three.empty()) out.emplace(three, *code);
        }
        return out;
    }();
    return tags;
}

}  // namespace

std::vector<std::string> choose(const std::vector<std::string>& wanted, const std::vector<std::string>& supported) {
    // The set removes duplicates and sorts. Wanted fr-CA, en-GB and en against supported en and fr
    // match fr, en and en, returned as en, fr.
    std::set<std::string> chosen;
    for (const auto& tag : wanted) {
        const auto same = std::find_if(supported.begin(), supported.end(), [&](const std::string& candidate) {
            return Unicode::lowercased(candidate) == Unicode::lowercased(tag);
        });
        if (same != supported.end()) {
            chosen.insert(*same);
            continue;
        }
        const std::string primary = primarySubtag(tag);
        const auto related = std::find_if(supported.begin(), supported.end(), [&](const std::string& candidate) {
            return primarySubtag(candidate) == primary;
        });
        if (related != supported.end()) chosen.insert(*related);
    }
    return {chosen.begin(), chosen.end()};
}

const std::vector<Installed>& installed() {
    static const std::vector<Installed> languages = [] {
        std::vector<Installed> out;
        tesseract::TessBaseAPI api;
        const std::vector<std::string> names{"debug_file"};
        const std::vector<std::string> values{"/dev/null"};
        // Init comes before the listing because it settles the data directory that is searched. If
        // it fails, the empty list is what stays cached, and dataNames then returns nothing.
        if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) return out;
        std::vector<std::string> data;
        api.GetAvailableLanguagesAsVector(&data);
        for (const auto& name : data) {
            if (name == "osd" || name == "equ") continue;  // scripts and equations, not languages
            const auto tag = twoLetterTags().find(name);
            out.push_back({tag == twoLetterTags().end() ? name : tag->second, name});
        }
        return out;
    }();
    return languages;
}

std::optional<std::string> dataNames(const std::vector<std::string>& wanted) {
    std::vector<std::string> tags;
    for (const auto& language : installed()) tags.push_back(language.tag);
    std::vector<std::string> names;
    // Names follow the sorted tags, not the order wanted, so "fr, en" and "en, fr" both give
    // "eng+fra" and share the idle engines kept under that string.
    for (const auto& tag : choose(wanted, tags)) {
        for (const auto& language : installed()) {
            if (language.tag != tag) continue;
            names.push_back(language.dataName);
            break;
        }
    }
    if (names.empty()) return std::nullopt;
    return joined(names, "+");
}

}  // namespace auren::ScreenTextLanguages
