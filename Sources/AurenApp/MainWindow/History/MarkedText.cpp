/*
 * Builds a label's HTML by walking the ranges in order, escaping the text between and inside them
 * and wrapping each marked part in a styled span. changes() gets its ranges from WordDiff and
 * hands them to html().
 */
#include "AurenApp/MainWindow/History/MarkedText.hpp"

#include <algorithm>
#include <string>

namespace auren::MarkedText {

static QString escapedPart(std::string_view text) {
    QString escaped = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped();
    // Comes after the escaping, which would turn the tags into visible text. The pair goes before
    // the lone line feed, so it gives one break and leaves no carriage return.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return escaped;
}

// Ranges must start and end between characters, as each piece is decoded from UTF-8 on its own.
QString html(std::string_view text, const std::vector<WordDiff::Range>& ranges, const QColor& mark) {
    const QString background = QStringLiteral("rgba(%1,%2,%3,0.25)").arg(mark.red()).arg(mark.green()).arg(mark.blue());
    QString result;
    std::size_t at = 0;
    for (const WordDiff::Range& range : ranges) {
        // Keeps at <= lower <= upper <= size, so no byte is written twice: ranges 0 to 5 and 3 to
        // 8 mark 0 to 5, then 5 to 8.
        const std::size_t lower = std::clamp(range.lowerBound, at, text.size());
        const std::size_t upper = std::clamp(range.upperBound, lower, text.size());
        result += escapedPart(text.substr(at, lower - at));
        if (upper > lower) {
            result += QStringLiteral("<span style=\"background-color:%1; text-decoration:underline;\">")
                          .arg(background);
            result += escapedPart(text.substr(lower, upper - lower));
            result += QStringLiteral("</span>");
        }
        at = upper;
    }
    result += escapedPart(text.substr(at));
    return result;
}

QString changes(std::string_view text, std::string_view other, const QColor& mark) {
    return html(text, WordDiff::changedRanges(text, other), mark);
}

QColor orange() { return QColor(0xff, 0x95, 0x00); }
QColor green() { return QColor(0x28, 0xcd, 0x41); }

}  // namespace auren::MarkedText
