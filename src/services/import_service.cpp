/*
 * Inserts parsed contacts into one profile inside a single database session. Each entry's trimmed
 * name decides whether it is stored or skipped, and the optional text fields are copied across
 * through a fixed table of member pointers. The progress callback is polled between entries and
 * can abort the whole session by throwing.
 */
#include "services/import_service.h"

#include "database/engine.h"
#include "database/models.h"

#include <array>

namespace import_service {

std::pair<int, int> import_contacts(qint64 profile_id, const ParsedContacts& contacts, const ImportProgress& progress)
{
    constexpr int kProgressEvery = 200;
    const int total = int(contacts.size());
    // Built once per process. Each pair ties a ParsedContact key to the optional member it fills,
    // so a missing key leaves that member unset.
    static const std::array<std::pair<const char*, std::optional<QString> models::Contact::*>, 9> fields{{
        {"company", &models::Contact::company},
        {"email", &models::Contact::email},
        {"phone", &models::Contact::phone},
        {"address", &models::Contact::address},
        {"city", &models::Contact::city},
        {"postal_code", &models::Contact::postal_code},
        {"country", &models::Contact::country},
        {"website", &models::Contact::website},
        {"notes", &models::Contact::notes},
    }};
    return database::db_session([&](database::Session& s) {
        int imported = 0;
        int skipped = 0;
        for (const ParsedContact& parsed : contacts) {
            // A cancel raises inside the unit of work, which then stores nothing.
            const int done = imported + skipped;
            // done counts skipped entries too. With 450 contacts the callback sees 0, 200 and 400,
            // but never 450.
            if (progress && done % kProgressEvery == 0 && !progress(done, total))
                throw ImportCancelled();
            const QString name = parsed.value(QStringLiteral("name")).trimmed();
            if (name.isEmpty()) {
                ++skipped;
                continue;
            }
            models::Contact contact; // country "Deutschland" and type "other" by default
            contact.profile_id = profile_id;
            contact.name = name;
            contact.contact_type = models::ContactType::OTHER;
            for (const auto& [key, member] : fields) {
                const auto it = parsed.constFind(QString::fromLatin1(key));
                if (it != parsed.constEnd())
                    contact.*member = it.value();
            }
            s.insert(contact);
            ++imported;
        }
        return std::pair{imported, skipped};
    });
}

} // namespace import_service
