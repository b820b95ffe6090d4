#pragma once

// Reading PDF files back with poppler's tools: the text of each page laid out as printed, and
// the page count and size from pdfinfo.

#include "support/python.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace pdf_tests {

/// The text of every page (pdftotext -layout), one entry per page.
inline QStringList page_texts(const QString& pdf_path)
{
    const auto result = testing_support::run_program(QStringLiteral("pdftotext"),
                                                     {QStringLiteral("-layout"), pdf_path, QStringLiteral("-")});
    if (result.exit_code != 0)
        return {QStringLiteral("<pdftotext failed: ") + result.err + u'>'};
    QStringList pages = result.out.split(QChar(u'\f'));
    if (pages.size() > 1 && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

/// The whole text with every run of white space made one blank, for checks of order. The
/// narrow gap of "8 %" that pdftotext sometimes drops is put back.
inline QString flat_text(const QString& pdf_path)
{
    QString text = page_texts(pdf_path).join(u' ').simplified();
    text.replace(QRegularExpression(QStringLiteral(R"((\d)%)")), QStringLiteral("\\1 %"));
    return text;
}

/// A word as pdftotext -bbox places it on its page, in points from the top left corner.
struct PlacedWord {
    QString text;
    double x_min = 0, x_max = 0, y_min = 0;
};

/// The words of every page in reading order (pages one after the other).
inline std::vector<PlacedWord> placed_words(const QString& pdf_path)
{
    const auto result =
        testing_support::run_program(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf_path, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
    std::vector<PlacedWord> words;
    for (auto it = word.globalMatch(result.out); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(4);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back({text, m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

/// A field of pdfinfo's output ("Pages", "Page size"), trimmed; empty when missing.
inline QString info_field(const QString& pdf_path, const QString& field)
{
    const auto result = testing_support::run_program(QStringLiteral("pdfinfo"), {pdf_path});
    for (const QString& line : result.out.split(u'\n'))
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

inline int page_count(const QString& pdf_path)
{
    return info_field(pdf_path, QStringLiteral("Pages")).toInt();
}

/// True when `needles` occur in `haystack` in this order (each after the end of the one before).
/// On failure `missing` names the first needle not found in its place.
inline bool in_order(const QString& haystack, const QStringList& needles, QString* missing = nullptr)
{
    qsizetype at = 0;
    for (const QString& needle : needles) {
        const qsizetype found = haystack.indexOf(needle, at);
        if (found < 0) {
            if (missing)
                *missing = needle;
            return false;
        }
        at = found + needle.size();
    }
    return true;
}

} // namespace pdf_tests
