// A Markdown book read aloud: DocumentLoader::load of a 20 MB file (the
// whole file read and decoded, md4c's parse walked into blocks, the blocks
// cleaned into sections) beside the bound, md4c's md_parse of the same text
// with callbacks that do nothing. The target is at most 2 times the bound.
#include <benchmark/benchmark.h>
#include <md4c.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "AurenContent/Documents/Loading/DocumentLoader.hpp"

namespace {

std::string markdownBook() {
    // The book opens with front matter between --- lines. md_parse has no notion of front matter,
    // so in the bound these lines are parsed as ordinary Markdown.
    std::string text = "---\ntitle: \"A Long Book\"\nauthor: Ann Lee\nlang: en\n---\n\n# A Long Book\n\n";
    for (int chapter = 0; text.size() < 20u * 1024u * 1024u; ++chapter) {
        text += "## Chapter " + std::to_string(chapter) + "\n\n";
        for (int paragraph = 0; paragraph < 6; ++paragraph)
            text += "The *storage* review of chapter " + std::to_string(chapter) +
                    " went through [the changes](https://example.org/changes) one by one,\nand the team agreed on "
                    "the measures for the next quarter &mdash; with **two** open questions and `one` note.\n\n";
        text += "1. First point\n2. Second point\n   - a detail\n\n| Name | Value |\n|---|---|\n| size | 12 |\n\n"
                "```\nlet code = \"not read\";\n```\n\n![A figure](figure.png)\n\n> A quoted line to close it.\n\n---\n\n";
    }
    return text;
}

// The book written once into a private temporary folder, removed at exit.
struct MarkdownBookFile {
    std::filesystem::path folder;
    std::filesystem::path file;
    // Member initialisers run before the constructor body, so the text is complete when it is
    // written out. It stays in memory for the bound, which parses it without reading the file.
    std::string text = markdownBook();

    MarkdownBookFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "auren-markdown-bench-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so pattern holds the real folder name
        // only after this call. On a throw here the destructor does not run, and there is no
        // folder to remove.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        file = folder / "book.md";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a load can open it. Binary mode keeps the newlines as they are in the
        // text.
        std::ofstream(file, std::ios::binary) << text;
    }
    ~MarkdownBookFile() {
        std::error_code error;
        // The overload with an error_code does not throw on a filesystem error; an exception
        // leaving a destructor would end the program.
        std::filesystem::remove_all(folder, error);
    }
};

const MarkdownBookFile& book() {
    static const MarkdownBookFile file;
    return file;
}

void BM_MarkdownLoad(benchmark::State& state) {
    const MarkdownBookFile& file = book();
    for (auto _ : state) benchmark::DoNotOptimize(auren::DocumentLoader::load(file.file.string(), auren::SystemEnv::host()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_MarkdownLoad)->Unit(benchmark::kMillisecond);

// md4c aborts the parse when a callback returns non-zero, so these three return 0 to let it run to
// the end of the text.
int markdownBenchBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int markdownBenchSpan(MD_SPANTYPE, void*, void*) { return 0; }
int markdownBenchText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void BM_MarkdownLoadBoundParse(benchmark::State& state) {
    const MarkdownBookFile& file = book();
    // Zeroing the struct leaves abi_version at 0, as md4c requires, and the optional debug_log
    // unset.
    MD_PARSER parser{};
    // Tables and strikethrough are extensions that md4c leaves off by default; without the tables
    // flag the rows written with | would be parsed as paragraph text.
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS;
    parser.enter_block = markdownBenchBlock;
    parser.leave_block = markdownBenchBlock;
    parser.enter_span = markdownBenchSpan;
    parser.leave_span = markdownBenchSpan;
    parser.text = markdownBenchText;
    for (auto _ : state)
        benchmark::DoNotOptimize(::md_parse(file.text.data(), static_cast<MD_SIZE>(file.text.size()), &parser, nullptr));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_MarkdownLoadBoundParse)->Unit(benchmark::kMillisecond);

}  // namespace
