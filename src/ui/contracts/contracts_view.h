#pragma once

// The contracts section: the contracts of the profile beside the detail of one, and the contract
// templates beside their editor. A contract is made for one gig from one template and from then
// on is its own text, which the user edits, turns into a PDF, e-mails and marks sent or signed.

#include "database/models.h"

#include <QMetaType>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace ui {
class NotesEdit;
class RecordHeader;
class RecordTableModel;
} // namespace ui

namespace ui::contracts {

class TemplateEditor;
class TemplateListPanel;

using ContractPtr = std::shared_ptr<const models::Contract>;

/// "Vertrag_", the gig's title ("Vertrag" without gig), "_", the id and ".pdf", with every
/// character a file system cannot hold replaced; the file lies in the PDF folder.
QString contract_pdf_path(const models::Contract& contract);

/// The profile's contracts, newest first, with the new-contract button.
class ContractListTab : public QWidget {
    Q_OBJECT
  public:
    explicit ContractListTab(qint64 profile_id, QWidget* parent = nullptr);
    /// Reads the contracts again and rebuilds the rows; no row is selected afterwards.
    void refresh();
    /// The listed copy of the contract takes `content`, the text just stored for it.
    void take_content(qint64 contract_id, const QString& content);
    /// The new-contract flow: the no-gig notice, or the dialog and the stored contract.
    void _new_contract();

    const std::vector<ContractPtr>& contracts() const { return _contracts; }
    QPushButton* new_button() const { return _new; }
    QTableView* view() const { return _view; }
    RecordTableModel* model() const { return _model; }

  Q_SIGNALS:
    void contract_selected(ui::contracts::ContractPtr contract);

  private:
    qint64 _profile_id;
    std::vector<ContractPtr> _contracts;
    QPushButton* _new;
    QTableView* _view;
    RecordTableModel* _model;
};

/// One contract: header, its text (stored when the field loses the focus) and the actions.
class ContractDetailPanel : public QWidget {
    Q_OBJECT
  public:
    explicit ContractDetailPanel(qint64 profile_id, QWidget* parent = nullptr);
    /// Shows a contract; text typed for the contract shown before is stored first.
    void load(ui::contracts::ContractPtr contract);

    const ContractPtr& contract() const { return _contract; }
    QLabel* empty_label() const { return _empty; }
    QWidget* content() const { return _content; }
    RecordHeader* header() const { return _header; }
    NotesEdit* editor() const { return _editor; }
    QPushButton* pdf_button() const { return _pdf; }
    QPushButton* email_button() const { return _email; }
    QPushButton* sent_button() const { return _sent; }
    QPushButton* signed_button() const { return _signed; }
    QPushButton* delete_button() const { return _delete; }

    /// Stores the editor's text when it differs from the stored one.
    void _save_text();
    void _set_status(models::ContractStatus status);
    void _write_pdf();
    /// Writes the contract's PDF off the window's thread and returns its path.
    QString _write_contract_pdf();
    void _send_by_email();
    void _delete_contract();

  Q_SIGNALS:
    void refresh_needed();
    /// The text of the contract was stored; the list's copy takes it.
    void content_saved(qint64 contract_id, const QString& content);

  private:
    /// Reads the contract again and shows it (when it still exists), then asks for a refresh.
    void _reload();
    /// Runs an action on the shown contract; a failure is shown in a box titled `error_title`.
    void _act(const std::function<void()>& action, const QString& error_title = {});

    qint64 _profile_id;
    ContractPtr _contract;
    QLabel* _empty;
    QWidget* _content;
    RecordHeader* _header;
    NotesEdit* _editor;
    QPushButton* _pdf;
    QPushButton* _email;
    QPushButton* _sent;
    QPushButton* _signed;
    QPushButton* _delete;
};

class ContractsView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int IDX_CONTRACTS = 0;
    static constexpr int IDX_TEMPLATES = 1;

    explicit ContractsView(qint64 profile_id, QWidget* parent = nullptr);

    /// Tab 0 current: the contract list is read again; tab 1: the template list.
    void _on_tab(int index);

    ContractListTab* list() const { return _list; }
    ContractDetailPanel* detail() const { return _detail; }
    TemplateListPanel* template_list() const { return _template_list; }
    TemplateEditor* template_editor() const { return _template_editor; }

    QTabWidget* _tabs = nullptr;

  private:
    qint64 _profile_id;
    ContractListTab* _list;
    ContractDetailPanel* _detail;
    TemplateListPanel* _template_list;
    TemplateEditor* _template_editor;
};

} // namespace ui::contracts

Q_DECLARE_METATYPE(ui::contracts::ContractPtr)
