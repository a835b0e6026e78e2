/*
 * Decides for each page whether it is read, skipped or treated as endnotes. `namedRoles` turns
 * outline entries into page ranges, with `role` naming the kind and `opensMidPage` and `opensPart`
 * settling the first page. `recognize` goes by the text instead: a page's opening lines and the
 * share of its lines that look like contents entries or numbered notes. It changes only pages
 * still marked `body`, so roles set beforehand are kept, and what the front pass sets the back
 * pass leaves alone.
 */
#include "AurenContent/PDF/PDFPageRoles.hpp"

#include <unordered_set>

#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::PDFBookStructure {

namespace {

const std::unordered_set<std::string>& notesNames() {
    static const std::unordered_set<std::string> names{"notes", "endnotes", "end notes", "footnotes"};
    return names;
}

const std::unordered_set<std::string>& skippedNames() {
    static const std::unordered_set<std::string> names{
        "cover",         "front cover",       "back cover",        "half title",       "halftitle",
        "half title page", "series page",     "endorsement",       "endorsements",     "endorsement page",
        "praise",        "copyright",         "copyright page",    "imprint",          "contents",
        "table of contents", "toc",           "brief contents",    "list of figures",  "list of tables",
        "list of illustrations", "index",     "subject index",     "name index",       "author index",
        "bibliography",  "references",        "works cited",       "other books by",   "also by"};
    return names;
}

const std::unordered_set<std::string>& midPageNames() {
    static const std::unordered_set<std::string> names{"notes",       "endnotes",      "end notes",  "footnotes",
                                                       "index",       "subject index", "name index", "author index",
                                                       "bibliography", "references",   "works cited"};
    return names;
}

const UnicodeRegex& contentsLinePattern() {
    // Matches "Preface ix" and "Storms....12", but also prose that happens to end in "in 1912", so
    // callers go by the share of matching lines and not by a single one.
    static const UnicodeRegex pattern("(\\s|\\.)(\\d{1,4}|[ivxlc]{1,7})$");
    return pattern;
}

const UnicodeRegex& noteLinePattern() {
    // "12. See above" matches; "1984 was" does not, as a fourth digit follows the three allowed.
    static const UnicodeRegex pattern("^\\d{1,3}[.)]?\\s");
    return pattern;
}

const UnicodeRegex& copyrightYearPattern() {
    static const UnicodeRegex pattern("copyright\\s+\\d{4}");
    return pattern;
}

// The share of the page's non-empty lines that match; none without one.
std::optional<double> ratio(const PageLines& lines, const UnicodeRegex& pattern) {
    std::size_t nonEmpty = 0;
    std::size_t matching = 0;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        ++nonEmpty;
        if (pattern.isMatched(line)) ++matching;
    }
    if (nonEmpty == 0) return std::nullopt;
    return static_cast<double>(matching) / static_cast<double>(nonEmpty);
}

// A page without text has no ratio and fails every bound.
bool atLeast(const std::optional<double>& value, double bound) { return value && *value >= bound; }

// Looks at up to 8 pages of a book under 32 pages, a quarter of one under 120 (25 of 100) and 30
// of a longer one. A contents section that starts within this limit may run on beyond it.
void recognizeFront(const std::vector<PageLines>& content, std::vector<Role>& roles) {
    const std::size_t n = content.size();
    const std::size_t front = n < 32 ? std::min<std::size_t>(n, 8) : n < 120 ? n / 4 : 30;
    for (std::size_t w = 0; w < front; ++w) {
        if (roles[w] != Role::body) continue;
        if (n >= 8 && isCopyrightPage(content[w])) roles[w] = Role::skipped;
        // The heading counts against the share: "Contents" with a single entry gives 1 of 2, just
        // enough.
        if (opens(content[w], {"contents", "table of contents"}) && atLeast(ratio(content[w], contentsLinePattern()), 0.5)) {
            for (std::size_t k = w; k < n; ++k) {
                if (k != w) {
                    // Later pages need a higher share, and a blank page ends the section. Pages
                    // that already have another role are walked through unchanged.
                    const std::optional<double> share = ratio(content[k], contentsLinePattern());
                    if (!share || *share < 0.6) break;
                }
                if (roles[k] == Role::body) roles[k] = Role::skipped;
            }
        }
    }
}

void recognizeBack(const std::vector<PageLines>& content, std::vector<Role>& roles) {
    const std::size_t n = content.size();
    if (n < 8) return;
    // Starts three fifths of the way in, at index 6 of 10 pages, so a "Notes" or "Index" heading
    // earlier in the book is not considered.
    for (std::size_t k = n * 3 / 5; k < n; ++k) {
        if (roles[k] != Role::body) continue;
        if (opens(content[k], {"index"}) && atLeast(ratio(content[k], contentsLinePattern()), 0.5)) {
            roles[k] = Role::skipped;
            for (std::size_t next = k + 1;
                 next < n && roles[next] == Role::body && atLeast(ratio(content[next], contentsLinePattern()), 0.5);
                 ++next)
                roles[next] = Role::skipped;
            // The first index found ends the search, so no note section is looked for behind it.
            return;
        }
        if (opens(content[k], {"notes", "endnotes"}) && atLeast(ratio(content[k], noteLinePattern()), 0.3)) {
            // `e` is the last page found to hold notes. One page below the 10 % bound can be
            // bridged: with `e` at 200, page 201 may fail if 202 matches, but at 203 the distance
            // is 3 and the search stops.
            std::size_t e = k;
            for (std::size_t j = k + 1; j < n; ++j) {
                if (j - e > 2 || roles[j] != Role::body) break;
                if (atLeast(ratio(content[j], noteLinePattern()), 0.1)) e = j;
            }
            // If the last page breaks off in mid-sentence, the following page is taken as well,
            // whatever its text, but no more than that one.
            if (e + 1 < n && roles[e + 1] == Role::body) {
                const PageLines& last = content[e];
                for (auto line = last.rbegin(); line != last.rend(); ++line) {
                    if (line->empty()) continue;
                    if (!endsSentence(*line)) ++e;
                    break;
                }
            }
            for (std::size_t page = k; page <= e; ++page) roles[page] = Role::notes;
        }
    }
}

}  // namespace

// The whole name must match, so a label that merely contains "notes" has no role.
std::optional<Role> role(std::string_view label, bool hasTitle) {
    const std::string name = outlineName(label);
    if (notesNames().contains(name)) return Role::notes;
    if (skippedNames().contains(name)) return Role::skipped;
    if (name == "title" || name == "title page") return hasTitle ? std::optional<Role>(Role::skipped) : std::nullopt;
    return std::nullopt;
}

bool opensMidPage(std::string_view label) { return midPageNames().contains(outlineName(label)); }

// The first line that is neither blank nor a bare page number decides. The name may be part of a
// longer heading if a space divides them: "index" fits "subject index" but not "indexes". A page
// without such a line passes.
bool opensPart(const PageLines& lines, std::string_view label) {
    for (const std::string& line : lines) {
        if (line.empty() || PDFReader::bareNumber(line)) continue;
        const std::string found = outlineName(line);
        const std::string wanted = outlineName(label);
        return found == wanted || found.ends_with(" " + wanted) || found.starts_with(wanted + " ");
    }
    return true;
}

// Where ranges overlap, the later entry wins, so the outline's order matters. An entry that names
// no role changes nothing, and inside a named section its pages keep that section's role.
std::optional<std::vector<Role>> namedRoles(const std::vector<PageLines>& content,
                                            const std::vector<OutlineEntry>& outline, bool hasTitle) {
    const auto pageCount = static_cast<std::int64_t>(content.size());
    std::vector<Role> roles(content.size(), Role::body);
    std::vector<OutlineEntry> kept;
    for (const OutlineEntry& entry : outline)
        if (entry.page >= 0 && entry.page < pageCount) kept.push_back(entry);
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const OutlineEntry& entry = kept[j];
        const std::optional<Role> named = role(entry.label, hasTitle);
        if (!named) continue;
        std::int64_t start = entry.page;
        // When other text opens the page, that page keeps its role and the section starts on the
        // next, so the end of the preceding text is not lost.
        if (opensMidPage(entry.label) && !opensPart(content[static_cast<std::size_t>(entry.page)], entry.label))
            start = entry.page + 1;
        std::int64_t end = pageCount;
        for (std::size_t later = j + 1; later < kept.size(); ++later) {
            // Deeper entries lie inside the section, and entries pointing to an earlier page are
            // ignored. "Notes" at level 0 on page 200, with a level 1 entry on 205 and a level 0
            // entry on 220, covers 200 to 219.
            if (kept[later].level <= entry.level && kept[later].page >= entry.page) {
                end = kept[later].page;
                break;
            }
        }
        for (std::int64_t page = start; page < end; ++page) roles[static_cast<std::size_t>(page)] = *named;
    }
    std::int64_t notBody = 0;
    for (const Role page : roles)
        if (page != Role::body) ++notBody;
    // Of 10 pages, 8 outside the body give 80 > 80 and the roles stand; 9 give 90 and all are
    // dropped. Notes pages count as outside the body.
    if (notBody * 10 > pageCount * 8) return std::nullopt;
    return roles;
}

// Needs both a rights statement and a publishing detail, on a page of at most 2499 characters.
// Lines are joined with spaces first, so a phrase broken over two lines is still found.
bool isCopyrightPage(const PageLines& lines) {
    std::string joined;
    for (std::size_t index = 0; index < lines.size(); ++index) joined += (index == 0 ? "" : " ") + lines[index];
    const std::string text = Unicode::lowercased(joined);
    if (Graphemes::count(text) > 2499) return false;
    const bool rights = text.find("all rights reserved") != std::string::npos ||
                        text.find("\u00A9") != std::string::npos || copyrightYearPattern().isMatched(text);
    if (!rights) return false;
    return text.find("isbn") != std::string::npos || text.find("first published") != std::string::npos ||
           text.find("library of congress") != std::string::npos;
}

// `names` must be in lower case, and blank lines count towards the two.
bool opens(const PageLines& lines, const std::set<std::string>& names) {
    for (std::size_t index = 0; index < lines.size() && index < 2; ++index)
        if (names.contains(Unicode::trimmedWhitespace(Unicode::lowercased(lines[index])))) return true;
    return false;
}

void recognize(const std::vector<PageLines>& content, std::vector<Role>& roles) {
    // Gives the passes below exactly one role a page: missing ones start as `body`, surplus ones
    // are cut off.
    roles.resize(content.size(), Role::body);
    recognizeFront(content, roles);
    recognizeBack(content, roles);
}

}  // namespace auren::PDFBookStructure
