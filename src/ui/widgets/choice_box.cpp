#include "ui/widgets/choice_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

#include <algorithm>

namespace ui {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) { take_wheel_only_with_focus(this); }

QString ChoiceBox::shown_text() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The styles draw the text one pixel in from each side of the field.
    const int room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(0, room));
}

void ChoiceBox::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself (the frame and arrow, then the label), with the text elided:
    // the styles only clip it.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shown_text();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ChoiceBox::wheelEvent(QWheelEvent* event)
{
    if (!pass_wheel_on(this, event))
        QComboBox::wheelEvent(event);
}

} // namespace ui
