/*
 * Turns an archive entry into a sequence of start, end and text events while it is being unpacked.
 * libxml2's reader asks readInput() for bytes, and next() moves the reader and lets interpret()
 * translate the node it reached. Three pieces of state link the calls: an end still owed for an
 * empty element, a move that skip() made but next() has not reported, and an exception caught
 * during input.
 */
#include "AurenContent/RichText/OfficeXMLStream.hpp"

#include <libxml/xmlreader.h>

#include <climits>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

const xmlChar* streamName(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string_view streamView(const xmlChar* text) {
    if (text == nullptr) return {};
    return reinterpret_cast<const char*>(text);
}

}  // namespace

OfficeXMLStream::OfficeXMLStream(OfficeArchive::Reader entry) : entry_(std::move(entry)) {
    // The reader keeps `this` for its callback, so the object must stay at one address while the
    // reader lives. No close callback is given, as entry_ closes itself.
    reader_ = ::xmlReaderForIO(&OfficeXMLStream::readInput, nullptr, this, nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (reader_ == nullptr) throw AurenError::invalidInput(entry_.name() + " could not be read.");
}

OfficeXMLStream::~OfficeXMLStream() {
    if (reader_ != nullptr) ::xmlFreeTextReader(reader_);
}

int OfficeXMLStream::readInput(void* context, char* buffer, int size) {
    auto* stream = static_cast<OfficeXMLStream*>(context);
    // After a failure the entry is not read again, and the first exception is the one kept.
    if (stream->inputError_) return -1;
    try {
        return static_cast<int>(stream->entry_.read(buffer, static_cast<std::size_t>(size < 0 ? 0 : size)));
    } catch (...) {
        // Errors may not pass through libxml2: kept, and thrown by next().
        stream->inputError_ = std::current_exception();
        return -1;
    }
}

bool OfficeXMLStream::interpret(int result) {
    for (;;) {
        // Tested before the result, so that an entry over its cap reports that and not a
        // misleading "not well-formed".
        if (inputError_) std::rethrow_exception(inputError_);
        if (result < 0) throw AurenError::invalidInput(entry_.name() + " is not well-formed XML.");
        if (result == 0) return false;
        switch (::xmlTextReaderNodeType(reader_)) {
            case XML_READER_TYPE_ELEMENT:
                event_ = Event::start;
                // libxml2 reports no end for an element such as <a/>; noting it here lets next()
                // supply one, so each start that is not skipped gets its end.
                pendingEnd_ = ::xmlTextReaderIsEmptyElement(reader_) == 1;
                return true;
            case XML_READER_TYPE_END_ELEMENT:
                event_ = Event::end;
                return true;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                event_ = Event::text;
                return true;
            default:
                // Comments, processing instructions and the like have no event, so the loop moves
                // on to the next node.
                result = ::xmlTextReaderRead(reader_);
        }
    }
}

bool OfficeXMLStream::next() {
    if (pendingEnd_) {
        pendingEnd_ = false;
        event_ = Event::end;
        return true;
    }
    if (unreported_) {
        // skip() has already moved the reader, so its result is used here; another read would lose
        // a node.
        const int result = *unreported_;
        unreported_.reset();
        return interpret(result);
    }
    return interpret(::xmlTextReaderRead(reader_));
}

// Passes over the element with all it holds, and no end is reported for it. At <b> in
// <a><b>x</b><c/></a>, the following next() gives the start of <c>. Call it once per start and
// read names and attributes before it, because the reader may already stand on the next node
// afterwards.
void OfficeXMLStream::skip() {
    if (event_ != Event::start) return;
    if (pendingEnd_) {
        pendingEnd_ = false;
        return;
    }
    unreported_ = ::xmlTextReaderNext(reader_);
}

std::string_view OfficeXMLStream::localName() const { return streamView(::xmlTextReaderConstLocalName(reader_)); }

std::string_view OfficeXMLStream::namespaceURI() const {
    return streamView(::xmlTextReaderConstNamespaceUri(reader_));
}

std::optional<std::string> OfficeXMLStream::attribute(const char* uri, const char* name) const {
    xmlChar* value = ::xmlTextReaderGetAttributeNs(reader_, streamName(name), streamName(uri));
    if (value == nullptr) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    ::xmlFree(value);
    return text;
}

// The view belongs to the reader and holds only until it moves, so copy the text before next() or
// skip().
std::string_view OfficeXMLStream::text() const { return streamView(::xmlTextReaderConstValue(reader_)); }

}  // namespace auren
