// What the document benchmarks share: the profile their documents are made for.
#pragma once

#include "database/engine.h"
#include "database/models.h"

namespace bench_support {

/// Stores the sender of the timed documents (a name, an email and an IBAN, as an invoice
/// shows them) in the open database and returns it with its id.
inline models::Profile add_document_profile()
{
    models::Profile profile;
    profile.name = QStringLiteral("DJ Mira Sandvik");
    profile.email = QStringLiteral("mira@example.org");
    profile.bank_iban = QStringLiteral("DE02 3705 0198 0000 1234 56");
    database::db_session([&](database::Session& s) { s.insert(profile); });
    return profile;
}

} // namespace bench_support
