/*
 * Holds one process-wide theme flag and derives colours and style text from it. set_dark stores
 * the flag and has the one Switch announcer emit only when the value actually changes.
 * readable_text lightens a colour in steps until its contrast against a fixed dark ground reaches
 * 4.5, using relative luminance. styles_dir falls back to the configured folder whenever the
 * override string is empty.
 */
#include "ui/theme.h"

#include "config.h"

#include <algorithm>
#include <cmath>

namespace theme {
namespace {
// GUI thread only.
bool dark_flag = true;
// A function-local static, so the override exists on first use from any caller.
QString& styles_override()
{
    static QString dir;
    return dir;
}
} // namespace

Switch& theme_switch()
{
    static Switch announcer;
    return announcer;
}

void set_dark(bool dark)
{
    // Compared before storing, so repeating the current value emits nothing.
    const bool changed = dark != dark_flag;
    dark_flag = dark;
    if (changed)
        Q_EMIT theme_switch().switched(dark);
}
bool is_dark() { return dark_flag; }

namespace {
double luminance(const QColor& c)
{
    // Standard sRGB linearisation of each channel, then weighted into relative luminance.
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

QColor readable_text(const QColor& color)
{
    if (!dark_flag || !color.isValid())
        return color;
    // The lightest ground of the dark sheet that text stands on: today's cell of the calendar
    // (the accent's tint over a card); tables, tiles and buttons (#222739) are darker.
    const double background = luminance(QColor(0x29, 0x2c, 0x53));
    QColor out = color;
    // Each step mixes the original colour t of the way to white, not the previous result: a
    // channel of 0.5 becomes 0.65 at step 3. Step 10 is pure white, so the loop ends there at the
    // latest.
    for (int step = 1; step <= 10 && (luminance(out) + 0.05) / (background + 0.05) < 4.5; ++step) {
        const double t = step / 10.0;
        out = QColor::fromRgbF(float(color.redF() + (1 - color.redF()) * t), float(color.greenF() + (1 - color.greenF()) * t),
                               float(color.blueF() + (1 - color.blueF()) * t));
    }
    return out;
}

QString readable_text_name(const QString& color)
{
    return readable_text(QColor(color)).name();
}

QString popup_list_style()
{
    return dark_flag ? QStringLiteral("QListView { background: #222739; color: #e7e9f3; border: 1px solid #2a3044;"
                                      " outline: none; selection-background-color: rgba(99, 102, 241, 0.20);"
                                      " selection-color: #c7cbff; }")
                     : QStringLiteral("QListView { background: #ffffff; color: #1c2033; border: 1px solid #e1e4ee;"
                                      " outline: none; selection-background-color: rgba(99, 102, 241, 0.12);"
                                      " selection-color: #4338ca; }");
}

QString styles_dir() { return styles_override().isEmpty() ? config::STYLES_DIR() : styles_override(); }
void set_styles_dir(const QString& dir) { styles_override() = dir; }

} // namespace theme
