#pragma once

// Reading PDF files back with poppler's tools: the text of each page laid out as printed, and
// the page count and size from pdfinfo.

#include "support/python.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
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
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    int page = 0; ///< from 0
};

/// The words of every page in reading order (pages one after the other).
inline std::vector<PlacedWord> placed_words(const QString& pdf_path)
{
    const auto result = testing_support::run_program(QStringLiteral("pdftotext"),
                                                     {QStringLiteral("-bbox"), pdf_path, QStringLiteral("-")});
    static const QRegularExpression item(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PlacedWord> words;
    int page = -1;
    for (auto it = item.globalMatch(result.out); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == u"<page ") {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back({text, m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble(),
                         m.captured(4).toDouble(), page});
    }
    return words;
}

/// Pairs of words on one page whose boxes overlap (by more than `tolerance` points each way),
/// as "first / second" texts: amounts printed over their labels, say.
inline QStringList overlapping_words(const std::vector<PlacedWord>& words, double tolerance = 0.5)
{
    QStringList found;
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t j = i + 1; j < words.size() && words[j].page == words[i].page; ++j) {
            const PlacedWord& a = words[i];
            const PlacedWord& b = words[j];
            const double across = std::min(a.x_max, b.x_max) - std::max(a.x_min, b.x_min);
            const double down = std::min(a.y_max, b.y_max) - std::max(a.y_min, b.y_min);
            if (across > tolerance && down > tolerance)
                found << a.text + QStringLiteral(" / ") + b.text;
        }
    return found;
}

/// The pixels with ink (darker than mid-grey) that pdftoppm paints between two words of one line:
/// what a glyph that has no text of its own (an emoji, say) printed there.
inline int ink_between(const QString& pdf_path, const PlacedWord& before, const PlacedWord& after)
{
    constexpr double scale = 2; // 144 dpi
    const int x = int(before.x_max * scale) + 2;
    const int width = int(after.x_min * scale) - 2 - x;
    const int y = int(std::min(before.y_min, after.y_min) * scale);
    const int height = int(std::max(before.y_max, after.y_max) * scale) - y;
    if (width <= 0 || height <= 0)
        return 0;
    QProcess render;
    const QString page = QString::number(before.page + 1);
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(72 * scale), QStringLiteral("-f"),
                  page, QStringLiteral("-l"), page, QStringLiteral("-x"), QString::number(x), QStringLiteral("-y"),
                  QString::number(y), QStringLiteral("-W"), QString::number(width), QStringLiteral("-H"),
                  QString::number(height), pdf_path});
    if (!render.waitForFinished(60000))
        return 0;
    // A binary portable graymap: "P5", width, height, the largest value, then one byte a pixel.
    const QByteArray image = render.readAllStandardOutput();
    qsizetype at = 0;
    for (int field = 0; field < 4 && at < image.size(); ++field) {
        while (at < image.size() && QChar::isSpace(image[at]))
            ++at;
        while (at < image.size() && !QChar::isSpace(image[at]))
            ++at;
    }
    int inked = 0;
    for (qsizetype i = at + 1; i < image.size(); ++i)
        inked += quint8(image[i]) < 128 ? 1 : 0;
    return inked;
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
