/*
 * Routes every outgoing e-mail through one process-wide pointer. When the pointer is null, a
 * function-local ServiceSender forwards the message to email_service::send_email; otherwise the
 * installed sender answers. RecordingEmailSender sets the pointer in its constructor and clears it
 * in its destructor, but only if it is still the one installed, so a sender installed after it
 * stays in place. Its send stores each message and answers with the next queued result, or with
 * success when the queue is empty.
 */
#include "ui/widgets/email_sender.h"

#include "i18n.h"
#include "services/email_service.h"

namespace ui {

namespace {

class ServiceSender : public EmailSender {
  public:
    std::pair<bool, QString> send(const QString& to_addr, const QString& subject, const QString& body,
                                  const QString& attachment_path) override
    {
        return email_service::send_email(to_addr, subject, body, attachment_path);
    }
};

EmailSender* g_replacement = nullptr;

} // namespace

std::pair<bool, QString> _send_email(const QString& to_addr, const QString& subject, const QString& body,
                                     const QString& attachment_path)
{
    static ServiceSender service;
    return (g_replacement ? *g_replacement : static_cast<EmailSender&>(service))
        .send(to_addr, subject, body, attachment_path);
}

void set_email_sender(EmailSender* replacement)
{
    g_replacement = replacement;
}

RecordingEmailSender::RecordingEmailSender()
{
    set_email_sender(this);
}

RecordingEmailSender::~RecordingEmailSender()
{
    if (g_replacement == this)
        set_email_sender(nullptr);
}

std::pair<bool, QString> RecordingEmailSender::send(const QString& to_addr, const QString& subject, const QString& body,
                                                    const QString& attachment_path)
{
    sent.push_back({to_addr, subject, body, attachment_path});
    if (results.empty())
        return {true, i18n::_("mail_send_success")};
    // Queued answers are used in order, one per send. For example, with two results queued, the
    // third send gets the success text.
    auto result = results.front();
    results.pop_front();
    return result;
}

} // namespace ui
