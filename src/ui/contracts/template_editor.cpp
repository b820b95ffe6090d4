#include "ui/contracts/template_editor.h"

#include "controllers/contract_controller.h"
#include "i18n.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

using i18n::_;
namespace cc = contract_controller;

namespace ui::contracts {
namespace {

/// The values a contract template can name, in the order the hint lists them. The phone numbers
/// and the contact's e-mail are rendered too but are left out to keep the hint short.
const QStringList& hint_variables()
{
    static const QStringList names{
        QStringLiteral("artist_name"),     QStringLiteral("artist_address"), QStringLiteral("artist_city"),
        QStringLiteral("artist_email"),    QStringLiteral("contact_name"),   QStringLiteral("contact_company"),
        QStringLiteral("contact_address"), QStringLiteral("contact_city"),   QStringLiteral("gig_title"),
        QStringLiteral("gig_date"),        QStringLiteral("gig_location"),   QStringLiteral("gig_city"),
        QStringLiteral("gig_start_time"),  QStringLiteral("fee_net"),        QStringLiteral("fee_gross"),
        QStringLiteral("tax_rate"),        QStringLiteral("travel_km"),      QStringLiteral("travel_rate"),
        QStringLiteral("travel_total"),    QStringLiteral("payment_due"),    QStringLiteral("today")};
    return names;
}

/// The hint's rich text: the bold heading, then "{{ name }}" for every value, two blanks apart.
/// Non-breaking blanks inside a name keep each one on one line; the blank after each pair of
/// them lets the label wrap between names.
QString hint_html()
{
    const QString two_blanks = QStringLiteral("&nbsp; ");
    QStringList names;
    for (const QString& name : hint_variables())
        names << QStringLiteral("{{&nbsp;%1&nbsp;}}").arg(name);
    return QStringLiteral("<b>%1</b>").arg(_("contr_available_vars").toHtmlEscaped()) + two_blanks +
           names.join(two_blanks);
}

} // namespace

// --- TemplateListPanel -------------------------------------------------------------------------

TemplateListPanel::TemplateListPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    _new_button = new QPushButton(QStringLiteral("＋ ") + _("contr_new_template"), this);
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("TemplateList"));
    // Rows with room around the name, like the other lists of the program.
    _list->setStyleSheet(QStringLiteral("QListWidget#TemplateList { padding:4px; }"
                                        "QListWidget#TemplateList::item { padding:6px 8px; border-radius:6px; }"));
    _delete_button = danger_button(QStringLiteral("🗑  ") + _("common_delete"), this);
    layout->addWidget(_new_button);
    layout->addWidget(_list, 1);
    layout->addWidget(_delete_button);

    // The current entry follows clicks and the arrow keys alike, so the editor always shows the
    // template that a delete would remove; a click on the current entry keeps the editor's edits.
    connect(_list, &QListWidget::currentRowChanged, this, [this] {
        if (TemplatePtr t = _current_template())
            Q_EMIT template_selected(t);
    });
    connect(_new_button, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_new(); }); });
    connect(_delete_button, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_delete(); }); });
    refresh();
}

TemplatePtr TemplateListPanel::_current_template() const
{
    const int row = _list->currentRow();
    if (row < 0 || row >= int(_templates.size()))
        return nullptr;
    return _templates[std::size_t(row)];
}

void TemplateListPanel::refresh()
{
    const TemplatePtr before = _current_template();
    cc::ensure_default_template();
    std::vector<TemplatePtr> templates;
    for (models::ContractTemplate& t : cc::get_all_templates())
        templates.push_back(std::make_shared<const models::ContractTemplate>(std::move(t)));
    _templates = std::move(templates);

    int current = 0;
    {
        const QSignalBlocker blocker(_list);
        _list->clear();
        for (std::size_t i = 0; i < _templates.size(); ++i) {
            const models::ContractTemplate& t = *_templates[i];
            auto* item =
                new QListWidgetItem(t.name + (t.is_default.value_or(false) ? QStringLiteral(" ★") : QString()));
            item->setData(Qt::UserRole, t.id);
            _list->addItem(item);
            if (before && t.id == before->id)
                current = int(i);
        }
        if (!_templates.empty())
            _list->setCurrentRow(current);
    }
    if (!_templates.empty())
        Q_EMIT template_selected(_templates[std::size_t(current)]);
}

void TemplateListPanel::_on_new()
{
    const std::optional<QString> name = prompter().get_text(this, _("contr_new_template"), _("contr_name"), QString());
    if (!name || name->trimmed().isEmpty())
        return;
    cc::create_template(name->trimmed(), cc::DEFAULT_TEMPLATE());
    refresh();
}

void TemplateListPanel::_on_delete()
{
    const TemplatePtr t = _current_template();
    if (!t)
        return;
    if (prompter().question(this, _("contr_delete_title"), _("contr_delete_template_q", {{"name", t->name}}),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    cc::delete_template(t->id);
    refresh();
}

// --- TemplateEditor ----------------------------------------------------------------------------

TemplateEditor::TemplateEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(_("contr_edit_template"), this);
    title->setStyleSheet(QStringLiteral("font-weight:bold;"));
    bar->addWidget(title);
    bar->addStretch();
    _save_button = new QPushButton(QStringLiteral("💾  ") + _("common_save"), this);
    bar->addWidget(_save_button);
    layout->addLayout(bar);

    auto* name_row = new QHBoxLayout;
    name_row->addWidget(new QLabel(_("contr_name"), this));
    _name = new QLineEdit(this);
    name_row->addWidget(_name, 1);
    layout->addLayout(name_row);

    _text = new PlainTextField(this);
    _text->setObjectName(QStringLiteral("TemplateText"));
    use_monospace_font(_text, 10);
    _text->setPlaceholderText(_("contr_template_placeholder"));
    layout->addWidget(_text, 1);

    _hint = new QLabel(hint_html(), this);
    _hint->setObjectName(QStringLiteral("VariableHint"));
    _hint->setTextFormat(Qt::RichText);
    _hint->setWordWrap(true);
    _hint->setStyleSheet(QStringLiteral("QLabel#VariableHint { color:#9aa0b4; font-size:10px; "
                                        "background:rgba(140,150,175,0.12); border-radius:4px; padding:6px; }"));
    layout->addWidget(_hint);

    connect(_save_button, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_save(); }); });
}

bool TemplateEditor::_edited() const
{
    if (!_template)
        return false;
    return _name->text() != _template->name || _text->toPlainText() != _template->content;
}

void TemplateEditor::load(TemplatePtr contract_template)
{
    // The list emits its current template again whenever it re-reads itself (a new template,
    // another one deleted, the tab shown again): typed but unsaved edits of that same template
    // stay. Choosing another template drops them.
    if (_template && contract_template && contract_template->id == _template->id && _edited()) {
        _template = std::move(contract_template);
        return;
    }
    _show(std::move(contract_template));
}

void TemplateEditor::_show(TemplatePtr contract_template)
{
    _template = std::move(contract_template);
    _name->setText(_template ? _template->name : QString());
    _text->setPlainText(_template ? _template->content : QString());
}

void TemplateEditor::_on_save()
{
    if (!_template)
        return;
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        prompter().warning(this, _("contr_missing_name_title"), _("contr_missing_name_text"));
        return;
    }
    // Stored as typed: a text the template language cannot render shows its error where a
    // contract is made from it.
    const qint64 id = _template->id;
    cc::update_template(id, name, _text->toPlainText());
    if (std::optional<models::ContractTemplate> saved = cc::get_template(id))
        _show(std::make_shared<const models::ContractTemplate>(std::move(*saved)));
    Q_EMIT changed();
    prompter().information(this, _("contr_saved_title"), _("contr_template_saved"));
}

} // namespace ui::contracts
