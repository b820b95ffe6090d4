#pragma once

// The drop-down of every view, a field of the family of input_field.h: the wheel changes its
// entry only while it has the keyboard focus.

#include "ui/widgets/input_field.h"

#include <QComboBox>

namespace ui {

/// A drop-down that shows a long entry elided ("…") inside the box: the box takes the width its
/// layout gives it, and a long name does not widen the form it stands in. The open list shows the
/// entries in its own width.
class ChoiceBox : public QComboBox, public InputField {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);
    /// The current entry as the box shows it: elided to the width of its field.
    QString shown_text() const;
    /// A choice is always one of the entries.
    Reading take_typed() override { return Reading::Taken; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace ui
