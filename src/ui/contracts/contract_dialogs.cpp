/*
 * Implements the two modal dialogs of the contracts section. NewContractDialog reads every
 * template and the profile's gig ids once, fills both boxes, renders a first preview and renders
 * again on each change of either box. The preview and the Create button both go through _render,
 * which loads the profile and the chosen gig, builds a context and renders the chosen template;
 * any exception becomes an error text instead. Create renders once more and stores a
 * NewContractResult before accepting. EmailSendDialog lets the user edit recipient, subject and
 * message, sends while its button shows a busy state, and accepts only when sending reported
 * success.
 */
#include "ui/contracts/contract_dialogs.h"

#include "controllers/contract_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "i18n.h"
#include "platform/errors.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/choice_model.h"
#include "ui/widgets/email_sender.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using i18n::_;
namespace cc = contract_controller;

namespace ui::contracts {
namespace {

/// The least width of the gig box, in characters.
constexpr int kGigLeastChars = 12;

} // namespace

// --- NewContractDialog -------------------------------------------------------------------------

NewContractDialog::NewContractDialog(qint64 profile_id, QWidget* parent) : QDialog(parent), _profile_id(profile_id)
{
    keep_on_screen(this);
    setWindowTitle(_("contr_new_contract_title"));
    setMinimumWidth(540);
    setModal(true);
    // Read once; the template box gets its entries in this vector's order, so a box index is also
    // an index into _templates.
    _templates = cc::get_all_templates();

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    _gig_box = new ChoiceBox(this);
    _template_box = new ChoiceBox(this);
    {
        // The blockers keep currentIndexChanged silent while the boxes are filled; the first
        // preview is rendered explicitly further down.
        const QSignalBlocker gig_blocker(_gig_box);
        const QSignalBlocker template_blocker(_template_box);
        // Its texts are read as they are shown; the box takes the width the form gives it.
        _gig_ids = gig_controller::get_gig_choice_ids(profile_id);
        set_keyed_choices(_gig_box, {}, _gig_ids, &gig_choice_texts, kGigLeastChars);
        for (const models::ContractTemplate& t : _templates)
            _template_box->addItem(t.name, t.id);
    }
    form->addRow(_("contr_gig_field"), _gig_box);
    form->addRow(_("contr_template_field"), _template_box);
    layout->addLayout(form);

    layout->addWidget(new QLabel(_("contr_preview_label"), this));
    _preview = new QPlainTextEdit(this);
    _preview->setReadOnly(true);
    _preview->setMinimumHeight(240);
    use_monospace_font(_preview, 9);
    layout->addWidget(_preview, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(_("common_cancel"), this);
    _create = new QPushButton(QStringLiteral("📄  ") + _("contr_create_contract"), this);
    _create->setObjectName(QStringLiteral("PrimaryButton"));
    _create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(_create);
    layout->addLayout(buttons);

    // The connections are made after the boxes already hold their first entries, so the initial
    // preview has to be rendered here.
    _update_preview();
    const auto preview = [this] { guarded(this, [this] { _update_preview(); }); };
    connect(_gig_box, &QComboBox::currentIndexChanged, this, preview);
    connect(_template_box, &QComboBox::currentIndexChanged, this, preview);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_create, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_create(); }); });
    _gig_box->setFocus(Qt::OtherFocusReason);
}

// Callers check that both indexes are not negative first, since they index _gig_ids and _templates
// directly.
std::optional<QString> NewContractDialog::_render(QString& error) const
{
    const int gig = _gig_box->currentIndex();
    const int tmpl = _template_box->currentIndex();
    try {
        const auto profile = settings_controller::get_profile(_profile_id);
        // Read when chosen: the box holds the titles and dates of every gig alone.
        const auto chosen = gig_controller::get_gig(_gig_ids[std::size_t(gig)]);
        // A gig removed since the dialog opened yields no value; the NotFoundError is caught below
        // and shown like any render failure.
        if (!chosen)
            throw platform::NotFoundError(_("gig_not_found", {{"nr", _gig_ids[std::size_t(gig)]}}));
        const QVariantMap context = cc::build_context(*chosen, profile);
        return cc::render_template(_templates[std::size_t(tmpl)].content, context);
    } catch (const std::exception& e) {
        // The engine's message names the line of the template it concerns.
        error = _("contr_render_error", {{"error", i18n::error_message(e)}});
        return std::nullopt;
    }
}

void NewContractDialog::_update_preview()
{
    // With no gig or no template to choose, the preview stays empty rather than showing an error.
    if (_gig_box->currentIndex() < 0 || _template_box->currentIndex() < 0) {
        _preview->clear();
        return;
    }
    QString error;
    const auto text = _render(error);
    // The preview shows every line, a long one in pieces; the contract is rendered anew.
    _preview->setPlainText(text ? with_bounded_lines(*text) : error);
}

void NewContractDialog::_on_create()
{
    const int gig = _gig_box->currentIndex();
    const int tmpl = _template_box->currentIndex();
    // With nothing chosen, Create does nothing and the dialog stays open with no result.
    if (gig < 0 || tmpl < 0)
        return;
    // Rendered again rather than taken from the preview: the preview may hold an error text.
    QString error;
    const auto text = _render(error);
    if (!text) {
        // A failed render leaves _result empty and the dialog open, with the error in the preview.
        _preview->setPlainText(error);
        return;
    }
    // Holds the ids and the text exactly as rendered at this moment, not the preview's text.
    _result = NewContractResult{_gig_ids[std::size_t(gig)], _templates[std::size_t(tmpl)].id, *text};
    accept();
}

// --- EmailSendDialog ---------------------------------------------------------------------------

EmailSendDialog::EmailSendDialog(const QString& to_addr, const QString& subject, const QString& body,
                                 const QString& attachment, QWidget* parent)
    : QDialog(parent), _attachment(attachment)
{
    keep_on_screen(this);
    setWindowTitle(_("contr_send_email_title"));
    setMinimumWidth(500);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setSpacing(10);
    _to = new QLineEdit(to_addr, this);
    _subject = new QLineEdit(subject, this);
    _body = new PlainTextField(this);
    _body->setPlainText(body);
    _body->setMinimumHeight(180);
    // An empty path shows a placeholder; plain-text format shows the path verbatim.
    _attachment_label = new QLabel(attachment.isEmpty() ? _("contr_no_attachment") : attachment, this);
    _attachment_label->setTextFormat(Qt::PlainText);
    _attachment_label->setWordWrap(true);
    set_themed_sheet(_attachment_label, QStringLiteral("color:%1; font-size:11px;"), {QStringLiteral("#666")});
    form->addRow(_("contr_email_to"), _to);
    form->addRow(_("contr_email_subject"), _subject);
    form->addRow(_("contr_email_message"), _body);
    form->addRow(_("contr_email_attachment"), _attachment_label);
    layout->addLayout(form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(_("common_cancel"), this);
    _send = new QPushButton(QStringLiteral("✉️  ") + _("contr_send"), this);
    _send->setObjectName(QStringLiteral("PrimaryButton"));
    _send->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(_send);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Not wrapped in guarded here because _on_send guards the send call itself.
    connect(_send, &QPushButton::clicked, this, [this] { _on_send(); });
}

void EmailSendDialog::_on_send()
{
    // The flag tells whether the mail went out; the text is the message shown in either case.
    std::pair<bool, QString> result;
    {
        // Sending blocks for up to the mail server's time limits; the button comes back in
        // every outcome, a thrown error included.
        const BusyButton busy(_send, QStringLiteral("⏳  ") + _("contr_send") + QStringLiteral(" …"), _send->text());
        // guarded returns false when the lambda did not complete; then the method stops and the
        // dialog stays open.
        const bool ran = guarded(
            this,
            [&] {
                result =
                    _send_email(_to->text().trimmed(), _subject->text().trimmed(), _body->toPlainText(), _attachment);
            },
            _("contr_error_title"));
        if (!ran)
            return;
    }
    // A false flag keeps the dialog open so the user can correct the fields and send again.
    if (!result.first) {
        prompter().critical(this, _("contr_error_title"), result.second);
        return;
    }
    prompter().information(this, _("contr_sent_title"), result.second);
    accept();
}

} // namespace ui::contracts
