#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/SideBySide.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

// A record with one list that may be very long (a transcript's segments),
// the value of a member of its top-level object, lends that list out to be
// written, by a function found by argument-dependent lookup:
//   JSONLargeListView<Element> largeJSONList(const Record& value);
// A record with many elements there, of enough text, has them written in
// runs on several threads (JSONPartsWriter::encodeInParts), to the same text.
template <class Element>
struct JSONLargeListView {
    using value_type = Element;
    std::string_view name;
    const std::vector<Element>* list = nullptr;
};

template <class T>
concept JSONLargeListWritable = DirectlyWritableJSON<T> && requires(const T& value) {
    { largeJSONList(value).list } -> std::convertible_to<const void*>;
};

// Writes a record's text with JSONWriter, a long list of it in parts side by
// side: the same bytes, and the same error, as one writer gives.
class JSONPartsWriter {
public:
    // The text of `value`; a record with a large list of at least two
    // parts' worth of elements and of text (partsFor, estimatedBytes) is
    // written in parts.
    template <DirectlyWritableJSON T>
    static std::string encode(const T& value, bool pretty) {
        if constexpr (JSONLargeListWritable<T>) {
            const auto& list = *largeJSONList(value).list;
            if (list.size() >= 2 * elementsPerPart) {
                const std::size_t parts = partsFor(list.size(), estimatedBytes(list, pretty));
                if (parts > 1) return encodeInParts(value, pretty, parts);
            }
        }
        return encodeWhole(value, pretty);
    }

    // The same, on the calling thread alone.
    template <DirectlyWritableJSON T>
    static std::string encodeWhole(const T& value, bool pretty) {
        JSONWriter writer(pretty);
        writeJSON(writer, value);
        return writer.take();
    }

    // The fewest elements and bytes of text a part is given, and the most
    // parts. Writing a part's text takes a few times what starting its
    // thread costs; a shorter list is written sooner by one writer.
    static constexpr std::size_t elementsPerPart = 64;
    static constexpr std::size_t bytesPerPart = std::size_t{192} << 10;
    static constexpr std::size_t maximumParts = 8;

    // How many parts a list of `elements` whose text is about `bytes` long
    // is written in with `cores` cores (1: whole); the first uses those the
    // process may run on.
    static std::size_t partsFor(std::size_t elements, std::size_t bytes);
    static std::size_t partsFor(std::size_t elements, std::size_t bytes, std::size_t cores) noexcept;

    // The length of the text of `list`'s elements, estimated from what its
    // first ones take; 0 when one of those cannot be written (the whole
    // writer then meets that fault in its turn).
    template <class Element>
    static std::size_t estimatedBytes(const std::vector<Element>& list, bool pretty) {
        const std::size_t sampled = std::min(list.size(), runSample);
        if (sampled == 0) return 0;
        JSONWriter writer = JSONWriter::insideArray(pretty, listDepth, false);
        try {
            for (std::size_t at = 0; at < sampled; ++at) writeJSON(writer, list[at]);
        } catch (...) {
            return 0;
        }
        return writer.written() / sampled * list.size();
    }

    // The text of `value` with its large list written in up to `parts` runs
    // of consecutive elements, each by a writer of its own that begins where
    // the elements lie in the record (JSONWriter::insideArray), one on the
    // calling thread and the others on threads of their own, joined before
    // it returns; the rest of the record is written beside them with the
    // list left empty, and the runs are put in place of its "[]".
    //
    // That place is the one the writer notes as it opens the member's array
    // (JSONWriter::leaveListEmpty), not a search of the text, where a
    // string or another empty list can hold the same bytes. A record whose
    // writer leaves no such "[]" (its list not written as a list) is
    // written whole.
    //
    // Errors: each writer stops at its first fault. The rest's fault comes
    // first when it lies before the list (the list's place not yet noted);
    // otherwise the first run with a fault has the first one, and the
    // rest's, after the list, comes only when no run has one.
    template <class T>
        requires JSONLargeListWritable<T>
    static std::string encodeInParts(const T& value, bool pretty, std::size_t parts) {
        const auto large = largeJSONList(value);
        const auto& list = *large.list;
        const std::size_t count = std::min(parts, list.size());
        if (count <= 1) return encodeWhole(value, pretty);
        std::string rest;
        std::optional<std::size_t> emptyAt;
        std::exception_ptr restFault;
        std::vector<std::string> runs(count);
        std::vector<std::exception_ptr> runFaults(count);
        runSideBySide(count, [&](std::size_t part) noexcept {
            if (part == 0) {
                JSONWriter writer(pretty);
                writer.leaveListEmpty(large.name);
                try {
                    writeJSON(writer, value);
                    rest = writer.take();
                } catch (...) {
                    restFault = std::current_exception();
                }
                emptyAt = writer.emptyListAt();
            }
            try {
                JSONWriter writer = JSONWriter::insideArray(pretty, listDepth, part > 0);
                const std::size_t first = list.size() * part / count;
                const std::size_t end = list.size() * (part + 1) / count;
                // Room for the run, from what its first elements took, so
                // that its text is not copied each time it outgrows its room.
                const std::size_t sampled = first + std::min<std::size_t>(end - first, runSample);
                for (std::size_t at = first; at < end; ++at) {
                    writeJSON(writer, list[at]);
                    if (at + 1 == sampled && sampled < end) {
                        writer.reserve(writer.written() / runSample * (end - sampled) / 8 * 9);
                    }
                }
                if (part + 1 == count) writer.endArray();
                runs[part] = writer.take();
            } catch (...) {
                runFaults[part] = std::current_exception();
            }
        });
        if (restFault && !emptyAt) std::rethrow_exception(restFault);
        if (!restFault && !(emptyAt && std::string_view(rest).substr(*emptyAt, 2) == "[]")) {
            return encodeWhole(value, pretty);
        }
        for (const std::exception_ptr& fault : runFaults) {
            if (fault) std::rethrow_exception(fault);
        }
        if (restFault) std::rethrow_exception(restFault);
        return splice(rest, *emptyAt, runs);
    }

private:
    // The elements of a member of the top-level object: inside the object
    // and the array.
    static constexpr std::size_t listDepth = 2;
    // The elements whose text sizes the room for the rest of a run, and
    // estimates the text of a whole list.
    static constexpr std::size_t runSample = 16;

    // `rest` with the runs (the last one closing the array) in place of the
    // "[]" at `emptyAt`, in one string sized once.
    static std::string splice(std::string_view rest, std::size_t emptyAt, const std::vector<std::string>& runs);
};

}  // namespace auren
