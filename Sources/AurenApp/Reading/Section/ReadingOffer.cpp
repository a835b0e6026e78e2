/*
 * Turns Qt mime data into plain strings that the parser can take to another thread.
 */
#include "AurenApp/Reading/Section/ReadingOffer.hpp"

#include <QMimeData>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace auren {

bool ReadingOffer::isEmpty() const {
    if (!files.empty() || !urls.empty()) return false;
    return std::all_of(strings.begin(), strings.end(),
                       [](const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); });
}

ReadingOffer ReadingOffer::of(const QMimeData& data) {
    ReadingOffer offer;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            const std::string written = url.toString(QUrl::FullyEncoded).toStdString();
            // A local file goes into both lists, so files is a subset of urls here. Full encoding
            // writes a space in a path as %20.
            if (url.isLocalFile()) offer.files.push_back(written);
            offer.urls.push_back(written);
        }
    }
    if (data.hasText()) offer.strings.push_back(data.text().toStdString());
    return offer;
}

}  // namespace auren
