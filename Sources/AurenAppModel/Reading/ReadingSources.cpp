// Where a reading's text comes from: its saved copy, its page or its file.
#include <exception>
#include <filesystem>
#include <stop_token>
#include <utility>

#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenContent/Documents/Loading/DocumentLoader.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

namespace {

// Throws CancellationError when a stop was requested on the current token. The store calls below
// ignore the token they are given, so without this check a cancelled load would run on to its next
// step.
Task<void> readingSourcesCancelled() {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) throw CancellationError();
}

}  // namespace

// Tries the saved copy first, then the source, and saves what the source gave before returning it.
// A reading with a saved copy does not touch its page or file.
Task<ReadableDocument> ReadingController::loadDocument(ReadingEntry entry) {
    // Copied before the first await: the rest of the body uses these locals and reads no member of
    // the controller.
    const std::shared_ptr<ReadingLibraryStore> store = store_;
    const SystemEnv env = env_;
    const std::function<Task<ReadableDocument>(std::string url)> webPage = webPage_;

    std::optional<ReadableDocument> saved;
    try {
        Task<std::optional<ReadableDocument>> reading =
            offload([store, id = entry.id](std::stop_token) { return store->document(id); });
        saved = co_await std::move(reading);
    } catch (const CancellationError&) {
        // Rethrown ahead of the general handler, so a cancellation is not reported as a failed
        // read.
        throw;
    } catch (const std::exception& error) {
        throw AurenError::io("The text saved for this reading could not be read: " + std::string(error.what()));
    }
    co_await readingSourcesCancelled();
    if (saved) co_return std::move(*saved);

    ReadableDocument document;
    switch (entry.source.which) {
        case ReadingSource::Case::web: {
            if (!webPage) throw AurenError::unavailable("This build of Murmel cannot read web pages.");
            Task<ReadableDocument> page = webPage(entry.source.address);
            document = co_await std::move(page);
            break;
        }
        case ReadingSource::Case::file: {
            Task<ReadableDocument> loading = offload([path = entry.source.path(), env](std::stop_token token) {
                bool present = false;
                try {
                    present = ReadingOutput::exists(path);
                } catch (const std::exception&) {
                    // A failed check counts as absent and ends in the same message as a missing
                    // file.
                    present = false;
                }
                if (!present) {
                    throw AurenError::invalidInput(std::filesystem::path(path).filename().string() +
                                                   " is no longer at " + ReadingOutput::homeAbbreviated(path) + ".");
                }
                return DocumentLoader::load(path, env, token);
            });
            document = co_await std::move(loading);
            break;
        }
        // A selection has no page or file to go back to; its saved copy was the only source.
        case ReadingSource::Case::selection:
            throw AurenError::io("The text saved for this reading is gone, so it cannot be read again.");
    }
    // A load cancelled by now leaves nothing saved.
    co_await readingSourcesCancelled();

    try {
        // Takes a copy of `document`, since the original is returned below.
        Task<void> saving = offload([store, document, id = entry.id](std::stop_token) {
            store->saveDocument(document, id);
        });
        co_await std::move(saving);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // A failed save fails the whole load, even though the text is at hand.
        throw AurenError::io("The text to read could not be saved for Resume in " + store->folder() + ": " +
                             error.what());
    }
    co_return document;
}

}  // namespace auren
