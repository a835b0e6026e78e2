// An HTML file read aloud: HTMLReader::document of a 5 MB article page
// (decoding, markup preparation, libxml2's parse, the walk, the metadata)
// beside the bound, libxml2's htmlReadMemory of the same text alone. The
// target is at most 3 times the bound.
#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>

#include <string>

#include "AurenContent/HTML/HTMLDocument.hpp"

namespace {

// Builds the page on the first call and returns the same string afterwards, so both benchmarks
// parse identical bytes. Each fetches it before its loop, which keeps the building out of the
// measured time.
const std::string& articlePage() {
    static const std::string page = [] {
        std::string text = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>A long article</title>"
                           "<meta name=\"author\" content=\"Ann Lee\"></head><body><article><h1>A long article</h1>";
        // The size is tested before each section, so the text passes 5 MiB (5,242,880 bytes) by at
        // most one section plus the closing tags.
        for (int section = 0; text.size() < 5u * 1024u * 1024u; ++section) {
            text += "<section><h2>Part " + std::to_string(section) + "</h2>";
            for (int paragraph = 0; paragraph < 8; ++paragraph)
                text += "<p>The <em>storage</em> review of section " + std::to_string(section) +
                        " went through <a href=\"/x\">the changes</a> one by one, and the team agreed on the "
                        "measures for the next quarter&nbsp;&mdash; with <strong>two</strong> open questions.</p>";
            text += "<ol><li>First point</li><li>Second point</li></ol><table><tr><td>Name</td><td>Value</td></tr>"
                    "</table><figure><img src=\"a.png\"><figcaption>A figure</figcaption></figure></section>";
        }
        return text + "</article></body></html>";
    }();
    return page;
}

void BM_HTMLDocument(benchmark::State& state) {
    const std::string& page = articlePage();
    for (auto _ : state) benchmark::DoNotOptimize(auren::HTMLReader::document(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_HTMLDocument)->Unit(benchmark::kMillisecond);

void BM_HTMLDocumentBoundParse(benchmark::State& state) {
    const std::string& page = articlePage();
    for (auto _ : state) {
        // The length parameter is an int, which a page of just over 5 MiB fits. The encoding is
        // passed in, so the parse does not depend on the meta tag; NONET forbids network access,
        // and NOERROR and NOWARNING silence the reports.
        xmlDoc* document = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                          HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                              HTML_PARSE_NOWARNING);
        benchmark::DoNotOptimize(document);
        // Freed inside the loop, since each pass builds a whole tree that would otherwise pile up
        // in memory; the bound's time therefore covers the release as well as the parse.
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_HTMLDocumentBoundParse)->Unit(benchmark::kMillisecond);

}  // namespace
