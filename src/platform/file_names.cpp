/*
 * Cuts texts to a UTF-8 byte budget at grapheme boundaries, and builds file names that fit
 * MAX_FILE_NAME_BYTES: fitting_file_name uses utf8_start to shorten the stem and keep the suffix
 * whole.
 */
#include "platform/file_names.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace platform {

QString utf8_start(const QString& text, qsizetype bytes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype used = 0;
    // Each boundary adds the UTF-8 size of the grapheme just passed; end stays at the last
    // boundary whose running total still fits.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        used += text.mid(end, next - end).toUtf8().size();
        if (used > bytes)
            break;
        end = next;
    }
    // end is still 0 only when the first grapheme alone is over the budget, so the text is then
    // filled code point by code point.
    if (end > 0 || text.isEmpty())
        return text.left(end);
    QString start;
    for (const char32_t c : text.toUcs4()) {
        const QString next = QString::fromUcs4(&c, 1);
        if (start.toUtf8().size() + next.toUtf8().size() > bytes)
            break;
        start += next;
    }
    return start;
}

QString fitting_file_name(const QString& stem, const QString& suffix)
{
    const qsizetype suffix_bytes = suffix.toUtf8().size();
    if (stem.toUtf8().size() + suffix_bytes <= MAX_FILE_NAME_BYTES)
        return stem + suffix;
    // A stem keeps at least a few characters of its own: a name is told by its start.
    constexpr qsizetype least_stem = 16;
    // A suffix of 245 bytes would leave 10 for the stem, fewer than least_stem, so stem and suffix
    // are cut as one text and the suffix loses its end.
    if (suffix_bytes > MAX_FILE_NAME_BYTES - least_stem)
        return utf8_start(stem + suffix, MAX_FILE_NAME_BYTES);
    return utf8_start(stem, MAX_FILE_NAME_BYTES - suffix_bytes) + suffix;
}

} // namespace platform
