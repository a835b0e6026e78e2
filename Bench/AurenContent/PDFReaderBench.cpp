// A 400-page PDF book read aloud: PDFReader::document (poppler's text and
// font runs of every page, the page records, the book structure, the
// sections) beside the bound, poppler's own pdftotext of the same file in
// the same run. The target is at most 3 times the bound.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AurenContent/PDF/PDFReader.hpp"
#include "AurenContentTests/PDF/DrawnPDF.hpp"

namespace {

namespace fs = std::filesystem;

// The book, drawn once for the run and removed at exit.
const std::string& bookFile() {
    static const std::string& path = *new std::string([] {
        const fs::path file = fs::temp_directory_path() / ("auren-pdf-bench-" + std::to_string(::getpid()) + ".pdf");
        auren::testsupport::DrawnPDF book;
        book.title = "A Long Drawn Book";
        for (int page = 0; page < 400; ++page) {
            auren::testsupport::DrawnPDF::Page lines;
            if (page % 20 == 0) {
                lines.push_back({{"Chapter " + std::to_string(page / 20 + 1), 14}});
                book.outline.push_back({"Chapter " + std::to_string(page / 20 + 1), page});
            }
            for (int line = 0; line < 30; ++line)
                lines.push_back({{"Line " + std::to_string(line) + " of page " + std::to_string(page) +
                                      " tells the story of the harbour and its boats" + (line % 5 == 4 ? "." : ""),
                                  10}});
            lines.push_back({{std::to_string(page + 1), 10}});
            book.pages.push_back(lines);
        }
        book.write(file);
        std::atexit([] { fs::remove(bookFile()); });
        return file.string();
    }());
    return path;
}

void BM_PDFReaderDocument(benchmark::State& state) {
    const std::string& file = bookFile();
    for (auto _ : state) benchmark::DoNotOptimize(auren::PDFReader::document(file, {}));
}
BENCHMARK(BM_PDFReaderDocument)->Unit(benchmark::kMillisecond);

void BM_PDFReaderDocumentBoundPdftotext(benchmark::State& state) {
    const std::string command = "pdftotext '" + bookFile() + "' /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("pdftotext failed");
    }
}
BENCHMARK(BM_PDFReaderDocumentBoundPdftotext)->Unit(benchmark::kMillisecond);

}  // namespace
