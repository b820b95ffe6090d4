#pragma once

// The process-wide theme flag: dark at start, set by the main window on every theme switch, read
// by the widgets that pick colours themselves (the search popup, self-painted charts).

#include <QColor>
#include <QObject>
#include <QString>

namespace theme {

/// Announces theme switches to the widgets that hold colours of their own.
class Switch : public QObject {
    Q_OBJECT
  Q_SIGNALS:
    void switched(bool dark);
};

/// The one announcer; it emits `switched` whenever set_dark changes the flag.
Switch& theme_switch();

/// Stores the theme flag.
void set_dark(bool dark);
/// True while the dark theme is asked for (also when its style sheet file is missing).
bool is_dark();

/// `color` as text on the current theme: itself in the light theme; in the dark theme, where a
/// colour fixed for the light background stands below 4.5:1 on the dark panels, the same hue
/// mixed with white until it reaches that contrast. Read at paint time, so a theme switch
/// follows at once.
QColor readable_text(const QColor& color);

/// The name ("#rrggbb") of readable_text(`color`), for a style sheet or rich text.
QString readable_text_name(const QString& color);

/// The style sheet of a list that pops up as a window of its own (a completer's suggestions):
/// such a window has no parent, so the main window's sheet does not reach it. In the colours of
/// the theme asked for now, like the drop-down lists of the sheets.
QString popup_list_style();

/// The folder holding dark.qss and light.qss: the assets' styles folder unless a test pointed it
/// at a folder of its own with set_styles_dir (an empty path restores the default).
QString styles_dir();
void set_styles_dir(const QString& dir);

} // namespace theme
