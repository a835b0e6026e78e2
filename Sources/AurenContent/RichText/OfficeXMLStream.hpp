#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "AurenContent/RichText/OfficeArchive.hpp"

struct _xmlTextReader;

namespace auren {

// One XML part of an office document read as it is unpacked (libxml2's
// reader, without entities, external loads or the network), never held
// whole: element starts, element ends and text in document order, so that
// what a large part costs is what its reader keeps of it.
class OfficeXMLStream {
public:
    enum class Event { start, end, text };

    // Reads the opened entry; throws AurenError::invalidInput "<name> could
    // not be read." when libxml2 cannot start.
    explicit OfficeXMLStream(OfficeArchive::Reader entry);
    ~OfficeXMLStream();
    OfficeXMLStream(const OfficeXMLStream&) = delete;
    OfficeXMLStream& operator=(const OfficeXMLStream&) = delete;

    // Moves to the next event; false at the part's end. An empty element
    // gives a start and an end. Throws "<name> is not well-formed XML." when
    // libxml2 refuses the part, and the entry's own sentence (too large,
    // damaged) when reading it fails.
    bool next();
    // After a start: passes over the element's content and its end.
    void skip();

    Event event() const { return event_; }
    // The element's local name and namespace URI ("" without one).
    std::string_view localName() const;
    std::string_view namespaceURI() const;
    // The current element's attribute of that namespace and local name.
    std::optional<std::string> attribute(const char* namespaceURI, const char* name) const;
    // The text of a text event (text, CDATA, white space).
    std::string_view text() const;

private:
    static int readInput(void* context, char* buffer, int size);
    bool interpret(int result);

    OfficeArchive::Reader entry_;
    _xmlTextReader* reader_ = nullptr;
    std::exception_ptr inputError_{};
    Event event_ = Event::end;
    bool pendingEnd_ = false;
    // After skip(): the node the reader stands on is not yet reported.
    std::optional<int> unreported_{};
};

}  // namespace auren
