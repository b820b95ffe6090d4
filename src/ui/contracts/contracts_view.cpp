/*
 * Builds the contracts page: one tab with the contract list beside a detail panel, another with
 * the template list beside the template editor. Contracts travel as shared const snapshots
 * (ContractPtr). The list emits the snapshot of the row made current, and the panel loads it. The
 * panel stores edited text when the editor loses focus and before another contract replaces it,
 * then swaps its snapshot for an edited copy; content_saved lets the list swap its own copy, so
 * selecting the row again shows the saved text without a reload. Status changes, PDF writing and
 * deletion go through the controller and then ask the list to refresh. Switching tabs reloads the
 * list of the tab now shown.
 */
#include "ui/contracts/contracts_view.h"

#include "config.h"
#include "controllers/contract_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "i18n.h"
#include "services/email_service.h"
#include "services/pdf_service.h"
#include "ui/contracts/contract_dialogs.h"
#include "ui/contracts/template_editor.h"
#include "ui/prompter.h"
#include "ui/widgets/background_work.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/record_views.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using i18n::_;
using models::Contract;
using models::ContractStatus;
namespace cc = contract_controller;

namespace ui::contracts {
namespace {

// Null when the gig relation was not loaded with the contract; callers then show a dash.
const models::Gig* gig_of(const Contract& contract)
{
    return contract.gig.is_loaded() ? &contract.gig.get() : nullptr;
}

// Null unless the gig is loaded, its contact relation is loaded and a contact is set.
const models::Contact* contact_of(const Contract& contract)
{
    const models::Gig* gig = gig_of(contract);
    if (!gig || !gig->contact.is_loaded() || !gig->contact.get())
        return nullptr;
    return &*gig->contact.get();
}

/// The status label and colour; the labels are the same German words in both languages.
std::pair<QString, QString> status_shown(const Contract& contract)
{
    const auto& meta = cc::CONTRACT_STATUS_META();
    // A contract without a status, or with one missing from the map, gets a dash in grey.
    const auto it = contract.status ? meta.find(*contract.status) : meta.end();
    if (it == meta.end())
        return {_("common_dash"), QStringLiteral("#666")};
    return {it->second.label, it->second.color};
}

// An invalid date gives the fallback; a valid one is written as day.month.year with two, two and
// four digits.
QString dmy_or(const QDate& date, const QString& fallback)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : fallback;
}

// Snapshots are shared and const, so a content change makes a new copy instead of editing one the
// list and the panel may both hold.
ContractPtr with_content(const Contract& contract, const QString& content)
{
    auto copy = std::make_shared<Contract>(contract);
    copy->content = content;
    return copy;
}

} // namespace

// For contract 17 of a gig titled Sommerfest this asks safe_file_name for Vertrag_Sommerfest with
// the ending _17.pdf, inside the PDF directory; without a loaded gig the title is Vertrag.
QString contract_pdf_path(const Contract& contract)
{
    const models::Gig* gig = gig_of(contract);
    const QString title = gig ? gig->title : QStringLiteral("Vertrag");
    // A long title is cut before the id, so that every contract keeps a file of its own.
    const QString ending = u'_' + QString::number(contract.id) + QStringLiteral(".pdf");
    return QDir(config::PDF_DIR()).filePath(safe_file_name(QStringLiteral("Vertrag_") + title, ending));
}

// --- ContractListTab ---------------------------------------------------------------------------

ContractListTab::ContractListTab(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    // Registered so that signals carrying a ContractPtr, such as contract_selected, can use it as
    // an argument type.
    qRegisterMetaType<ContractPtr>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* top = new QHBoxLayout;
    _new = new QPushButton(QStringLiteral("＋ ") + _("contr_new_contract_create"), this);
    _new->setObjectName(QStringLiteral("PrimaryButton"));
    _new->setCursor(Qt::PointingHandCursor);
    top->addWidget(_new);
    top->addStretch();
    layout->addLayout(top);

    _model = new RecordTableModel({_("contr_col_gig"), _("contr_col_date"), _("contr_col_contact"),
                                   _("contr_col_status"), _("contr_col_created")},
                                  this);
    _view = new QTableView(this);
    _view->setObjectName(QStringLiteral("ContractList"));
    _view->setModel(_model);
    setup_record_table(_view, {-1, 90, -1, 110, 90}, 0, 28);
    // Gig and contact share the free width.
    _view->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(_view, 1);

    refresh();
    connect(_new, &QPushButton::clicked, this, [this] { guarded(this, [this] { _new_contract(); }); });
    // Rows and _contracts are built in the same order in refresh, so row i is _contracts[i]; the
    // bound check skips a row with no snapshot.
    connect(_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        const int row = current.row();
        if (current.isValid() && row < int(_contracts.size()))
            Q_EMIT contract_selected(_contracts[std::size_t(row)]);
    });
}

void ContractListTab::refresh()
{
    std::vector<Contract> contracts = cc::get_all_contracts(_profile_id);
    std::vector<ContractPtr> snapshots;
    std::vector<RecordRow> rows;
    snapshots.reserve(contracts.size());
    rows.reserve(contracts.size());
    for (Contract& contract : contracts) {
        const models::Gig* gig = gig_of(contract);
        const models::Contact* contact = contact_of(contract);
        const auto [label, color] = status_shown(contract);
        // The time is converted to local time before its date is taken, so the day shown is the
        // local one.
        const QString created =
            contract.created_at.isValid() ? dmy_or(contract.created_at.toLocalTime().date(), {}) : QString();
        rows.push_back({contract.id,
                        {{gig ? gig->title : _("common_dash")},
                         {gig ? dmy_or(gig->date, _("common_dash")) : _("common_dash")},
                         {contact && !contact->name.isEmpty() ? contact->name : _("common_dash")},
                         {label, QColor(color)},
                         {created.isEmpty() ? _("common_dash") : created}}});
        // Moved only after its row was built, because the gig and contact pointers point into this
        // contract.
        snapshots.push_back(std::make_shared<const Contract>(std::move(contract)));
    }
    _contracts = std::move(snapshots);
    _model->set_rows(std::move(rows));
    // Clearing makes the current index invalid, which the currentRowChanged handler ignores; the
    // panel keeps what it shows.
    _view->selectionModel()->clear();
}

// Each snapshot with that id is replaced by a copy holding the new text; an unknown id changes
// nothing. The table shows no content, so the model is left untouched.
void ContractListTab::take_content(qint64 contract_id, const QString& content)
{
    for (ContractPtr& contract : _contracts)
        if (contract->id == contract_id)
            contract = with_content(*contract, content);
}

void ContractListTab::_new_contract()
{
    if (!gig_controller::has_gigs(_profile_id)) {
        prompter().information(this, _("contr_no_gig_title"), _("contr_no_gig_text"));
        return;
    }
    NewContractDialog dialog(_profile_id, this);
    // A cancelled dialog, or one with no result, creates nothing.
    if (prompter().exec_dialog(dialog) != QDialog::Accepted || !dialog.get_result())
        return;
    const NewContractResult& result = *dialog.get_result();
    cc::create_contract(result.gig_id, result.template_id, result.content);
    refresh();
}

// --- ContractDetailPanel -----------------------------------------------------------------------

ContractDetailPanel::ContractDetailPanel(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    _empty = new QLabel(_("contr_select_from_list"), this);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color:#aaa; font-size:14px;"));
    layout->addWidget(_empty, 1);

    _content = new QWidget(this);
    auto* content_layout = new QVBoxLayout(_content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(8);
    _header = new RecordHeader(_content);
    _header->title_label()->setStyleSheet(QStringLiteral("color:white; font-size:15px; font-weight:bold;"));
    _header->subtitle_label()->setStyleSheet(QStringLiteral("color:#c5cae9; font-size:11px;"));
    content_layout->addWidget(_header);
    _editor = new NotesEdit(_content);
    _editor->setObjectName(QStringLiteral("ContractText"));
    use_monospace_font(_editor, 9);
    content_layout->addWidget(_editor, 1);

    // Two rows, so that the five buttons fit beside a list that keeps its columns readable in a
    // 1280 px window: the document actions with delete at the far end, then the status marks.
    auto* document_row = new QHBoxLayout;
    auto* status_row = new QHBoxLayout;
    for (QHBoxLayout* row : {document_row, status_row})
        row->setSpacing(8);
    const auto button = [&](QHBoxLayout* row, const QString& text) {
        auto* b = new QPushButton(escape_ampersands(text), _content);
        b->setFixedHeight(30);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
        return b;
    };
    _pdf = button(document_row, QStringLiteral("📄 PDF"));
    _email = button(document_row, QStringLiteral("✉️ ") + _("contr_send_via_email"));
    document_row->addStretch();
    _sent = button(status_row, QStringLiteral("✓ ") + _("contr_mark_sent"));
    _signed = button(status_row, QStringLiteral("✍ ") + _("contr_signed"));
    status_row->addStretch();
    // Added to the document row after its stretch, which puts delete at the far end of that row.
    _delete = danger_button(QStringLiteral("🗑 ") + _("common_delete"), _content);
    _delete->setFixedHeight(30);
    _delete->setCursor(Qt::PointingHandCursor);
    document_row->addWidget(_delete);
    // The status row is placed above the document row.
    content_layout->addLayout(status_row);
    content_layout->addLayout(document_row);
    layout->addWidget(_content, 1);
    _content->hide();

    connect(_editor, &NotesEdit::focusLost, this, [this] { guarded(this, [this] { _save_text(); }); });
    // Every button goes through _act, which does nothing while no contract is loaded.
    connect(_pdf, &QPushButton::clicked, this, [this] { _act([this] { _write_pdf(); }, _("contr_pdf_error_title")); });
    connect(_email, &QPushButton::clicked, this, [this] { _act([this] { _send_by_email(); }); });
    connect(_sent, &QPushButton::clicked, this, [this] { _act([this] { _set_status(ContractStatus::SENT); }); });
    connect(_signed, &QPushButton::clicked, this, [this] { _act([this] { _set_status(ContractStatus::SIGNED); }); });
    connect(_delete, &QPushButton::clicked, this, [this] { _act([this] { _delete_contract(); }); });
}

void ContractDetailPanel::_act(const std::function<void()>& action, const QString& error_title)
{
    if (_contract)
        guarded(this, action, error_title);
}

// The old text is saved while _contract and the editor still belong to the previous contract;
// loading the same pointer again skips the save. A null contract shows the empty label.
void ContractDetailPanel::load(ContractPtr contract)
{
    // Text typed for the contract shown so far is stored before another takes the editor.
    if (_contract && contract != _contract)
        guarded(this, [this] { _save_text(); });
    _contract = std::move(contract);
    if (!_contract) {
        _content->hide();
        _empty->show();
        return;
    }
    const Contract& c = *_contract;
    const models::Gig* gig = gig_of(c);
    const models::Contact* contact = contact_of(c);
    const QString contact_name = contact && !contact->name.isEmpty() ? contact->name : _("common_dash");
    _header->set_lines(gig ? gig->title : _("common_dash"),
                       (gig ? dmy_or(gig->date, QStringLiteral("?")) : QStringLiteral("?")) + QStringLiteral("  ·  ") +
                           contact_name,
                       _("contr_status_prefix", {{"status", status_shown(c).first}}));
    set_wrapped_text(_editor, c.content.value_or(QString()));
    _empty->hide();
    _content->show();
}

void ContractDetailPanel::_save_text()
{
    if (!_contract)
        return;
    const QString text = _editor->toPlainText();
    // Unchanged text causes no write and no signal; a contract with no content compares as an
    // empty string.
    if (text == _contract->content.value_or(QString()))
        return;
    cc::update_contract_content(_contract->id, text);
    _contract = with_content(*_contract, text);
    Q_EMIT content_saved(_contract->id, text);
}

void ContractDetailPanel::_set_status(ContractStatus status)
{
    // Typed text is stored first because _reload puts the stored content back into the editor.
    _save_text();
    cc::set_contract_status(_contract->id, status);
    _reload();
}

void ContractDetailPanel::_reload()
{
    // If the contract can no longer be read, the panel keeps its old snapshot; the list is
    // refreshed either way.
    if (auto fresh = cc::get_contract(_contract->id))
        load(std::make_shared<const Contract>(std::move(*fresh)));
    Q_EMIT refresh_needed();
}

void ContractDetailPanel::_write_pdf()
{
    // The PDF is made from _contract, so pending editor text must be saved into it first.
    _save_text();
    const QString path = _write_contract_pdf();
    // The stored status is passed unchanged: only the path is new, no date is stamped.
    cc::set_contract_status(_contract->id, _contract->status.value_or(ContractStatus::DRAFT), path);
    _open_file(path);
}

QString ContractDetailPanel::_write_contract_pdf()
{
    const QString target = contract_pdf_path(*_contract);
    // The worker gets the shared snapshot, so it renders the contract as it was when writing
    // started, even if the panel loads another one meanwhile.
    return write_in_background(this, target, [contract = _contract, profile = _profile_id, &target] {
        return pdf_service::generate_contract_pdf(*contract, profile, target);
    });
}

void ContractDetailPanel::_send_by_email()
{
    _save_text();
    QString path;
    // A failed PDF ends the flow before the e-mail dialog opens.
    if (!guarded(
            this,
            [&] { path = _write_contract_pdf(); },
            _("contr_pdf_error_title")))
        return;
    const models::Contact* contact = contact_of(*_contract);
    // Without a contact or an e-mail address the recipient field starts empty, for the user to
    // fill in.
    const QString to_addr = contact ? contact->email.value_or(QString()) : QString();
    const auto profile = settings_controller::get_profile(_profile_id);
    const auto [subject, body] = email_service::build_contract_email(*_contract, profile ? profile->name : QString());
    EmailSendDialog dialog(to_addr, subject, body, path, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    // Only an accepted dialog, which means the mail went out, marks the contract as sent.
    _set_status(ContractStatus::SENT);
}

void ContractDetailPanel::_delete_contract()
{
    if (prompter().question(this, _("contr_delete_title"), _("contr_delete_contract_q")) != QMessageBox::Yes)
        return;
    cc::soft_delete_contract(_contract->id);
    // The panel returns to its empty state, and the refresh removes the deleted contract from the
    // list.
    _contract.reset();
    _content->hide();
    _empty->show();
    Q_EMIT refresh_needed();
}

// --- ContractsView -----------------------------------------------------------------------------

ContractsView::ContractsView(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _tabs = new QTabWidget(this);
    layout->addWidget(_tabs);

    _list = new ContractListTab(profile_id);
    _detail = new ContractDetailPanel(profile_id);
    _tabs->addTab(split_page(_list, _detail, 480, 520, _tabs), QStringLiteral("📄  ") + _("contr_tab_contracts"));
    _template_list = new TemplateListPanel;
    _template_editor = new TemplateEditor;
    _tabs->addTab(split_page(_template_list, _template_editor, 260, 740, _tabs),
                  QStringLiteral("📝  ") + _("contr_tab_templates"));

    connect(_list, &ContractListTab::contract_selected, _detail,
            [this](ContractPtr contract) { guarded(this, [&] { _detail->load(std::move(contract)); }); });
    connect(_detail, &ContractDetailPanel::refresh_needed, _list,
            [this] { guarded(this, [this] { _list->refresh(); }); });
    // Connected directly without guarded: take_content only swaps snapshots in memory and makes no
    // controller call.
    connect(_detail, &ContractDetailPanel::content_saved, _list, &ContractListTab::take_content);
    connect(_template_list, &TemplateListPanel::template_selected, _template_editor,
            [this](TemplatePtr contract_template) {
                guarded(this, [&] { _template_editor->load(std::move(contract_template)); });
            });
    connect(_template_editor, &TemplateEditor::changed, _template_list,
            [this] { guarded(this, [this] { _template_list->refresh(); }); });
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) { guarded(this, [&] { _on_tab(index); }); });
}

// Entering a tab reloads that tab's list, so changes made in the other tab show up.
void ContractsView::_on_tab(int index)
{
    if (index == IDX_CONTRACTS)
        _list->refresh();
    else if (index == IDX_TEMPLATES)
        _template_list->refresh();
}

} // namespace ui::contracts
