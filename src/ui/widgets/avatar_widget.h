#pragma once

// A fixed-size coloured circle with the initials of a name (contact rows and contact header).

#include <QString>
#include <QWidget>

#include <array>

namespace ui {

/// The avatar colours; a name's first letter picks one.
inline const std::array<const char*, 12> AVATAR_PALETTE{"#c62828", "#ad1457", "#6a1b9a", "#4527a0",
                                                        "#1565c0", "#00695c", "#2e7d32", "#f57f17",
                                                        "#e65100", "#4e342e", "#37474f", "#1a237e"};

/// The colour of a name: "#9e9e9e" for an empty name, else the palette entry of the upper-cased
/// first character's code point modulo 12 (so case does not matter).
QString _color_for(const QString& name);

/// Up to two initials (first letters of the first words, upper-cased); "?" when there is none.
QString avatar_initials(const QString& name);

class AvatarWidget : public QWidget {
    Q_OBJECT
public:
    explicit AvatarWidget(const QString& name = {}, int size = 40, QWidget* parent = nullptr);

    /// Stores the name, derives initials and colour and repaints.
    void set_name(const QString& name);

    const QString& name() const { return _name; }
    const QString& initials() const { return _initials; }
    const QString& color() const { return _color; }
    int avatar_size() const { return _size; }
    /// The point size the initials are drawn at: max(8, size / 3).
    int font_point_size() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _size;
    QString _name;
    QString _initials;
    QString _color;
};

} // namespace ui
