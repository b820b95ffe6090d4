/*
 * Derives a name's initials and palette colour and paints them as a white label centred on a
 * filled circle. set_name caches the name, initials and colour and asks for a repaint, and
 * paintEvent draws only from those cached values, so every change goes through set_name.
 */
#include "ui/widgets/avatar_widget.h"

#include <QPainter>

#include <algorithm>

namespace ui {
namespace {

// The first code point of `text` upper-cased, as a string (upper-casing may give several
// characters, "ß" → "SS").
QString upper_first(const QString& text)
{
    const auto points = text.toUcs4();
    if (points.isEmpty())
        return {};
    const char32_t first = points.first();
    return QString::fromUcs4(&first, 1).toUpper();
}

} // namespace

QString _color_for(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("#9e9e9e");
    const auto upper = upper_first(name).toUcs4();
    // Example: "anna" upper-cases to "A", code 65, and 65 % 12 = 5 picks "#00695c", the same entry
    // "Anna" gets.
    const uint code = upper.isEmpty() ? 0 : upper.first();
    return QString::fromLatin1(AVATAR_PALETTE[code % AVATAR_PALETTE.size()]);
}

QString avatar_initials(const QString& name)
{
    QString joined;
    bool at_word_start = true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isSpace()) {
            at_word_start = true;
        } else if (at_word_start) {
            // Two UTF-16 units are passed so that a word starting with a surrogate pair yields its
            // whole code point.
            joined += upper_first(name.mid(i, 2));
            at_word_start = false;
        }
    }
    // Two characters, counted as code points so a letter outside the BMP stays whole.
    const auto points = joined.toUcs4();
    if (points.isEmpty())
        return QStringLiteral("?");
    // Example: "Anna Berta Clara" gives "ABC", cut to "AB"; "ß" alone gives "SS".
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), std::min<qsizetype>(2, points.size()));
}

AvatarWidget::AvatarWidget(const QString& name, int size, QWidget* parent) : QWidget(parent), _size(size)
{
    setFixedSize(size, size);
    set_name(name);
}

void AvatarWidget::set_name(const QString& name)
{
    _name = name;
    _initials = avatar_initials(name);
    _color = _color_for(name);
    update();
}

// A size of 40 gives 13 points, and a size of 20 gives the floor of 8.
int AvatarWidget::font_point_size() const { return std::max(8, _size / 3); }

void AvatarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(_color));
    painter.drawEllipse(QRectF(0, 0, _size, _size));
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(font_point_size());
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#ffffff")));
    painter.drawText(rect(), Qt::AlignCenter, _initials);
}

} // namespace ui
