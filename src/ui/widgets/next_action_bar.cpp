/*
 * Builds the next-action bar as one horizontal row and wires it up: ticking the due box enables
 * the date field, and both the save button and Return in the text go through request_save. That
 * method first has the family's fields take their typed text, then reads action() and emits
 * save_requested; done is passed straight on as done_requested. set_action and clear_action fill
 * the widgets from a stored record. use_two_rows can rebuild the layout later from the same
 * widgets, relying on the order the constructor adds them.
 */
#include "ui/widgets/next_action_bar.h"

#include "ui/widgets/blocks.h"
#include "ui/widgets/date_field.h"
#include "ui/widgets/input_field.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <vector>

namespace ui {

NextActionBar::NextActionBar(const Texts& texts, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("NextActionBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(6);

    auto* arrow = new QLabel(QStringLiteral("➤"), this);
    arrow->setStyleSheet(QStringLiteral("color:#f57f17; font-weight:bold; font-size:13px; background:transparent;"));
    row->addWidget(arrow);
    auto* label = new QLabel(texts.label, this);
    label->setStyleSheet(QStringLiteral("font-size:11px; font-weight:bold; background:transparent;"));
    row->addWidget(label);

    _text = new QLineEdit(this);
    _text->setObjectName(QStringLiteral("NextActionText"));
    _text->setPlaceholderText(texts.placeholder);
    row->addWidget(_text, 1);

    _due = new QCheckBox(escape_ampersands(texts.due_on), this);
    row->addWidget(_due);
    // The date starts at today and stays disabled until the due box is ticked through the
    // connection below.
    _date = new DateField(QDate::currentDate(), this);
    _date->setEnabled(false);
    _date->setFixedWidth(120);
    row->addWidget(_date);

    _save = new QPushButton(escape_ampersands(texts.save), this);
    _save->setObjectName(QStringLiteral("NextActionSave"));
    _save->setFixedHeight(26);
    _save->setCursor(Qt::PointingHandCursor);
    _save->setStyleSheet(QStringLiteral("QPushButton#NextActionSave { background:#f57f17; color:white; border:none;"
                                        " border-radius:4px; padding:0 10px; }"));
    row->addWidget(_save);
    // Some done texts carry their tick already.
    const QString tick = QStringLiteral("✓");
    // A done text of "Done" becomes "✓ Done"; one that already starts with the tick is used as it
    // is.
    _done = new QPushButton(escape_ampersands(texts.done.startsWith(tick) ? texts.done : tick + QLatin1Char(' ') + texts.done), this);
    _done->setObjectName(QStringLiteral("NextActionDone"));
    _done->setFixedHeight(26);
    _done->setCursor(Qt::PointingHandCursor);
    // The pale green comes from the theme's sheet, which has a dark counterpart.
    _done->setStyleSheet(QStringLiteral("QPushButton#NextActionDone { border:none; border-radius:4px; padding:0 10px; }"));
    row->addWidget(_done);

    // Only a toggle of the box changes the date's enabled state here; set_action blocks this
    // signal and sets the state by hand.
    connect(_due, &QCheckBox::toggled, _date, &QWidget::setEnabled);
    connect(_save, &QPushButton::clicked, this, &NextActionBar::request_save);
    connect(_text, &QLineEdit::returnPressed, this, &NextActionBar::request_save);
    connect(_done, &QPushButton::clicked, this, &NextActionBar::done_requested);
}

void NextActionBar::use_two_rows()
{
    QLayout* row = layout();
    // The indexes below depend on the constructor adding exactly these seven widgets in this
    // order; a widget added to the row shifts them.
    std::vector<QWidget*> widgets; // arrow, label, text, due box, date, save, done
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* w = row->itemAt(i)->widget())
            widgets.push_back(w);
    const QMargins margins = row->contentsMargins();
    // The old layout must go before a new one is set on the bar, because a widget holds only one
    // layout; deleting a layout leaves its widgets alive.
    delete row; // the widgets stay, children of the bar
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(margins);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(widgets[0]);
    first->addWidget(widgets[1]);
    first->addWidget(widgets[2], 1);
    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(widgets[3]);
    second->addWidget(widgets[4]);
    // The stretch pushes save and done to the right edge of the second row.
    second->addStretch();
    second->addWidget(widgets[5]);
    second->addWidget(widgets[6]);
    grid->addLayout(first, 0, 0);
    grid->addLayout(second, 1, 0);
}

void NextActionBar::set_action(const QString& text, std::optional<QDate> date)
{
    // The blockers make filling from a record emit nothing, not even the box's toggled, so the
    // date's enabled state is set directly on the next lines.
    const QSignalBlocker block_text(_text);
    const QSignalBlocker block_due(_due);
    _text->setText(text);
    _due->setChecked(date.has_value());
    _date->setEnabled(date.has_value());
    // Without a date the field keeps the date it already showed, disabled.
    if (date)
        _date->setDate(*date);
    // Another record's action: a date refused for the one before is gone with it.
    _date->show_value();
}

void NextActionBar::clear_action()
{
    _text->clear();
    _due->setChecked(false);
}

std::pair<QString, std::optional<QDate>> NextActionBar::action() const
{
    const QString text = _text->text().trimmed();
    std::optional<QDate> date;
    // The date counts only together with text: an empty text with the box ticked gives an empty
    // text and no date.
    if (!text.isEmpty() && _due->isChecked())
        date = _date->date();
    return {text, date};
}

void NextActionBar::request_save()
{
    // On a refused date the focus is already on the marked field, and nothing is emitted.
    if (!take_typed_values(this))
        return;
    const auto [text, date] = action();
    Q_EMIT save_requested(text, date);
}

} // namespace ui

