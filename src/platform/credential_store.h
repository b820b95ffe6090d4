#pragma once

// The platform's credential store (Secret Service on Linux, the Keychain on macOS, the
// Credential Manager on Windows), reached through qtkeychain. The store's jobs are asynchronous;
// these functions wait for them in a local event loop with a time limit, so callers get a plain
// result or an exception. They need a QCoreApplication and are meant for the GUI thread.
//
// Secrets are never written anywhere else: qtkeychain's plain-text fallback is switched off.

#include <QString>

#include <optional>
#include <stdexcept>

namespace platform::credential_store {

/// No credential store answered, or it refused the request (none installed, no session bus,
/// locked and not unlocked, no answer in time). what() carries the store's own explanation.
class Unavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// How long a request may take before it counts as unanswered: long enough for a store that
/// starts on demand or asks the user to unlock it first.
inline constexpr int DEFAULT_TIMEOUT_MS = 30000;

/// The secret filed under (`service`, `key`); std::nullopt when the store holds none.
/// Throws Unavailable when no store answers; std::logic_error without a QCoreApplication.
std::optional<QString> read(const QString& service, const QString& key, int timeout_ms = DEFAULT_TIMEOUT_MS);

/// Files `secret` under (`service`, `key`), replacing what was there. Throws Unavailable when
/// the store did not confirm it; the secret has then been stored nowhere else.
void write(const QString& service, const QString& key, const QString& secret, int timeout_ms = DEFAULT_TIMEOUT_MS);

/// Removes the secret of (`service`, `key`); a key without a secret is no error.
/// Throws Unavailable when no store answers.
void remove(const QString& service, const QString& key, int timeout_ms = DEFAULT_TIMEOUT_MS);

} // namespace platform::credential_store
