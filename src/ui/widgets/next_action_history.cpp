/*
 * Shows a toggle labelled with the count of one record's logged next actions. When the toggle is
 * checked, a body is rebuilt from next_action_controller::get_log, with at most MAX_ROWS rows and
 * a last line counting the rest. Each row's edit and delete buttons ask through prompter dialogs,
 * change the log through the controller and rebuild the body; a delete also recounts. set_entity
 * collapses the widget and recounts, and the body is filled only when the toggle is checked. The
 * toggle, edit and delete handlers run their controller calls inside guarded(window(), …).
 */
#include "ui/widgets/next_action_history.h"

#include "controllers/next_action_controller.h"
#include "i18n.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using i18n::_;

namespace ui {
namespace {

// The trailing space separates the clock from the label text it is prefixed to.
const QString CLOCK = QStringLiteral("🕓 ");

// %1 is the normal text colour and %2 the hover colour, from the pair of colours given where the
// toggle is built.
const char* const TOGGLE_STYLE = "QPushButton { text-align: left; border: none; background: transparent; color: %1;"
                                 " font-size: 11px; padding: 2px 4px; }"
                                 "QPushButton:hover { color: %2; }"
                                 "QPushButton:disabled { color: #bbb; }";

QLabel* small_label(const QString& text, const char* color, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text, so log texts and dates are shown literally and never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(QLatin1String(color)));
    return label;
}

QPushButton* row_button(const QString& glyph, const QString& tip, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(glyph, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFixedSize(20, 20);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; font-size: 11px; padding: 0; }"));
    return button;
}

} // namespace

InlineNextActionHistory::InlineNextActionHistory(const QString& entity_type, QWidget* parent)
    : QWidget(parent), _entity_type(entity_type)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // This label has no count yet; set_entity, through _recount, replaces it with the counted one.
    _toggle = new QPushButton(CLOCK + _("nah_history_plain"), this);
    _toggle->setObjectName(QStringLiteral("HistoryToggle"));
    _toggle->setCheckable(true);
    _toggle->setCursor(Qt::PointingHandCursor);
    set_themed_sheet(_toggle, QString::fromLatin1(TOGGLE_STYLE),
                     {QStringLiteral("#5c6bc0"), QStringLiteral("#1a237e")});
    layout->addWidget(_toggle, 0, Qt::AlignLeft);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("HistoryBody"));
    _body_layout = new QVBoxLayout(_body);
    _body_layout->setContentsMargins(8, 2, 8, 4);
    _body_layout->setSpacing(4);
    // The body stays hidden until the toggle is checked.
    _body->hide();
    layout->addWidget(_body);

    connect(_toggle, &QPushButton::toggled, this, &InlineNextActionHistory::_on_toggled);
}

void InlineNextActionHistory::set_entity(std::optional<qint64> entity_id)
{
    _entity_id = entity_id;
    {
        // Blocked, so unchecking does not run _on_toggled; the body is hidden directly below.
        const QSignalBlocker block(_toggle);
        _toggle->setChecked(false);
    }
    _body->hide();
    _recount();
}

void InlineNextActionHistory::_recount()
{
    // With no record (nullopt or id 0) the count is 0 without asking the controller, and a count
    // of 0 disables the toggle so an empty history cannot be opened. Errors here are not guarded
    // and rise to the caller.
    const auto count = _has_record() ? next_action_controller::get_log(_entity_type, *_entity_id).size() : 0;
    _toggle->setText(CLOCK + _("nah_history", {{"n", static_cast<long long>(count)}}));
    _toggle->setEnabled(count > 0);
}

void InlineNextActionHistory::_on_toggled(bool checked)
{
    // Unchecking only hides the rows; they are replaced at the next opening.
    if (!checked) {
        _body->hide();
        return;
    }
    // Rebuilt on each opening, so edits and deletes made since the last one show.
    guarded(window(), [&] {
        _rebuild_body();
        _body->show();
    });
}

void InlineNextActionHistory::_clear_body()
{
    // takeAt(0) returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = _body_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A row's own button may be the one whose click is being handled: detach it now
            // and delete it once control is back in the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // This frees only the layout item; the widget is freed by deleteLater above.
        delete item;
    }
}

void InlineNextActionHistory::_rebuild_body()
{
    _clear_body();
    // No record gives an empty list, which shows the empty line and no rows.
    const auto entries = _has_record() ? next_action_controller::get_log(_entity_type, *_entity_id)
                                       : std::vector<models::NextActionLog>{};
    if (entries.empty()) {
        _body_layout->addWidget(small_label(_("nah_empty"), "#aaa", QStringLiteral("HistoryEmpty"), _body));
        return;
    }
    // For 14 entries, the first 10 in the order get_log returns them become rows, and the last
    // line counts 4 more.
    const auto shown = std::min<std::size_t>(entries.size(), MAX_ROWS);
    for (std::size_t i = 0; i < shown; ++i) {
        const models::NextActionLog& entry = entries[i];
        // An entry without a valid done time shows a dash in its place.
        const QString done = entry.done_at.isValid()
                                 ? entry.done_at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                 : _("common_dash");
        QString meta = _("nah_done_at", {{"done", done}});
        // The due part is appended only for a valid date, so the meta line can be just the done
        // time.
        if (entry.action_date && entry.action_date->isValid())
            meta += _("nah_was_due", {{"date", entry.action_date->toString(QStringLiteral("dd.MM.yyyy"))}});
        _add_entry_row(entry.id, entry.text, meta);
    }
    if (entries.size() > MAX_ROWS)
        _body_layout->addWidget(small_label(_("nah_more", {{"n", static_cast<long long>(entries.size() - MAX_ROWS)}}),
                                            "#888", QStringLiteral("HistoryMore"), _body));
}

void InlineNextActionHistory::_add_entry_row(qint64 log_id, const QString& text, const QString& meta)
{
    auto* row = new QFrame(_body);
    row->setObjectName(QStringLiteral("HistoryEntry"));
    row->setStyleSheet(QStringLiteral("QFrame#HistoryEntry { background: rgba(140,150,175,0.12); border-radius: 5px; }"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(1);

    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("✓ ") + text, row);
    label->setObjectName(QStringLiteral("HistoryText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 11px;"));
    first->addWidget(label, 1);
    auto* edit = row_button(QStringLiteral("✏"), _("nah_edit_entry"), QStringLiteral("HistoryEdit"), row);
    auto* remove = row_button(QStringLiteral("🗑"), _("nah_delete_entry"), QStringLiteral("HistoryDelete"), row);
    first->addWidget(edit);
    first->addWidget(remove);
    layout->addLayout(first);
    layout->addWidget(small_label(meta, "#888", QStringLiteral("HistoryMeta"), row));

    // The text captured here is the one shown when the row was built; it pre-fills the edit
    // prompt.
    connect(edit, &QPushButton::clicked, this, [this, log_id, text] { _edit_entry(log_id, text); });
    connect(remove, &QPushButton::clicked, this, [this, log_id] { _delete_entry(log_id); });
    _body_layout->addWidget(row);
}

void InlineNextActionHistory::_edit_entry(qint64 log_id, const QString& text)
{
    guarded(window(), [&] {
        const auto value = prompter().get_text(window(), _("nah_edit_entry"), _("nah_text_label"), text);
        // A cancelled prompt or a blank text leaves the entry unchanged.
        if (!value || value->trimmed().isEmpty())
            return;
        next_action_controller::update_log(log_id, *value);
        // An edit keeps the number of entries, so only the body is rebuilt and the toggle's count
        // stays.
        _rebuild_body();
    });
}

void InlineNextActionHistory::_delete_entry(qint64 log_id)
{
    guarded(window(), [&] {
        const auto answer = prompter().question(window(), _("nah_delete_entry"), _("nah_delete_confirm"),
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        next_action_controller::delete_log(log_id);
        _rebuild_body();
        // Recounted after the rebuild. Deleting the last entry disables the toggle, while the
        // rebuilt body shows the empty line.
        _recount();
    });
}

} // namespace ui
