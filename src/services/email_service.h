#pragma once

// Sending one plain-text e-mail with at most one attached file over SMTP with the server
// settings of the settings store, and the subject and body of the mail that accompanies a
// performance agreement. Sending is synchronous (at most 15 seconds of network wait per step)
// and reports its outcome as (success, message text) for the callers' message boxes.

#include "database/models.h"

#include <QString>

#include <utility>

namespace email_service {

/// The SMTP settings, read afresh on every call.
struct SmtpConfig {
    QString host;
    int port = 587;
    QString user;     ///< login name; the sender address when `from_addr` is empty
    QString password; ///< from the credential store (or a row an earlier version left)
    QString from_name;
    QString from_addr;
    bool use_tls = true; ///< true: STARTTLS, required; false: TLS from the first byte
};

/// The configuration from the settings `smtp_host`, `smtp_port` (default "587"), `smtp_user`,
/// `smtp_password`, `smtp_from_name`, `smtp_from_addr` and `smtp_use_tls` ("1", the default,
/// means STARTTLS). Throws platform::ValueError when the stored port is not a whole number.
SmtpConfig get_smtp_config();

/// Sends `body` with `subject` to `to_addr` (and a copy to `cc` when not empty) with the file at
/// `attachment_path` attached when a path is given. Returns (true, `mail_send_success`) or
/// (false, the reason): `mail_smtp_not_configured` without host or user, `mail_auth_failed` when
/// the login is refused, `mail_connect_failed` for an error greeting, a text of its own when the
/// server offers no login (nothing is sent then), for a line break in a header value and for a
/// given attachment path without a file, else the error's own text. The password appears in no
/// text.
/// Throws platform::ValueError, before any connection, for a stored port that is not a whole
/// number or an attachment that exists but cannot be read.
std::pair<bool, QString> send_email(const QString& to_addr, const QString& subject, const QString& body,
                                    const QString& attachment_path = {}, const QString& cc = {});

/// (subject, body) of the mail that accompanies `contract`, whose `gig` (when it has one) is
/// loaded with its `contact`. A contract whose gig was not loaded counts as one without gig.
std::pair<QString, QString> build_contract_email(const models::Contract& contract, const QString& profile_name = {});

// Test seams ----------------------------------------------------------------------------------

/// Trusts the certificates of this PEM file in place of the system's (empty restores them).
void set_ca_file_for_tests(const QString& path);

/// Replaces the 15-second limit of the connection and of each step (0 restores it).
void set_timeout_for_tests(int milliseconds);

} // namespace email_service
