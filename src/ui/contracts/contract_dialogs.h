#pragma once

// The two dialogs of the contracts section: a new contract rendered from a gig and a template,
// with a live preview, and the e-mail that sends a contract's PDF.

#include "database/models.h"
#include "ui/widgets/choice_box.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui::contracts {

/// What an accepted new-contract dialog chose.
struct NewContractResult {
    qint64 gig_id = 0;
    qint64 template_id = 0;
    QString content; ///< the template rendered with the gig's values
};

/// Chooses a gig and a template; the preview shows the rendered contract or the render error.
class NewContractDialog : public QDialog {
    Q_OBJECT
  public:
    explicit NewContractDialog(qint64 profile_id, QWidget* parent = nullptr);
    /// The choice, after acceptance.
    const std::optional<NewContractResult>& get_result() const { return _result; }

    ChoiceBox* gig_box() const { return _gig_box; }
    ChoiceBox* template_box() const { return _template_box; }
    QPlainTextEdit* preview() const { return _preview; }
    QPushButton* create_button() const { return _create; }

    /// Renders the chosen template for the chosen gig into the preview.
    void _update_preview();
    /// Renders again and accepts; a failing render keeps the dialog open with the error shown.
    void _on_create();

  private:
    /// The rendered text, or the render error's text in `error`.
    std::optional<QString> _render(QString& error) const;

    qint64 _profile_id;
    std::vector<qint64> _gig_ids; ///< of the entries of the gig box, in its order
    std::vector<models::ContractTemplate> _templates;
    std::optional<NewContractResult> _result;
    ChoiceBox* _gig_box;
    ChoiceBox* _template_box;
    QPlainTextEdit* _preview;
    QPushButton* _create;
};

/// One e-mail with recipient, subject and message to edit and an attachment; accepted only when
/// the mail went out.
class EmailSendDialog : public QDialog {
    Q_OBJECT
  public:
    EmailSendDialog(const QString& to_addr, const QString& subject, const QString& body, const QString& attachment,
                    QWidget* parent = nullptr);

    QLineEdit* to_field() const { return _to; }
    QLineEdit* subject_field() const { return _subject; }
    QPlainTextEdit* body_field() const { return _body; }
    QLabel* attachment_label() const { return _attachment_label; }
    QPushButton* send_button() const { return _send; }

    /// Sends; success shows the service's message and accepts, any failure shows its text and
    /// keeps the dialog open for another try.
    void _on_send();

  private:
    QString _attachment;
    QLineEdit* _to;
    QLineEdit* _subject;
    QPlainTextEdit* _body;
    QLabel* _attachment_label;
    QPushButton* _send;
};

} // namespace ui::contracts
