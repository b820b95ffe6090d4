#pragma once

// Sending an e-mail from a view. Every view sends through _send_email(), whose default hands the
// message to the e-mail service (SMTP with the settings store's server); tests of views that do
// not talk to a mail server install a recording sender, so that no view test opens a network
// connection by accident.

#include <QString>

#include <deque>
#include <utility>
#include <vector>

namespace ui {

/// The sender in use.
class EmailSender {
  public:
    virtual ~EmailSender() = default;
    /// Sends `body` with `subject` to `to_addr`, attaching the file at `attachment_path` when it
    /// is not empty. Returns (success, message for the user); throws where the e-mail service
    /// throws (a stored port that is no whole number, an attachment that cannot be read).
    virtual std::pair<bool, QString> send(const QString& to_addr, const QString& subject, const QString& body,
                                          const QString& attachment_path) = 0;
};

/// Sends through the installed sender, by default email_service::send_email.
std::pair<bool, QString> _send_email(const QString& to_addr, const QString& subject, const QString& body,
                                     const QString& attachment_path = {});

/// Installs `replacement` (nullptr restores the e-mail service). The caller keeps ownership.
void set_email_sender(EmailSender* replacement);

/// A sender for tests: records every message, answers from `results` and sends nothing. It
/// installs itself while it lives.
class RecordingEmailSender : public EmailSender {
  public:
    struct Message {
        QString to_addr;
        QString subject;
        QString body;
        QString attachment_path;
    };

    RecordingEmailSender();
    ~RecordingEmailSender() override;
    RecordingEmailSender(const RecordingEmailSender&) = delete;
    RecordingEmailSender& operator=(const RecordingEmailSender&) = delete;

    std::pair<bool, QString> send(const QString& to_addr, const QString& subject, const QString& body,
                                  const QString& attachment_path) override;

    std::vector<Message> sent;
    /// Answers of the next sends; when empty a send succeeds with the service's success text.
    std::deque<std::pair<bool, QString>> results;
};

} // namespace ui
