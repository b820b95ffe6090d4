// What both import fuzzers check on every result: a parsed contact always has a name, and no
// field is empty. Anything else (a crash, a sanitizer report, an exception other than the
// parsers' ValueError, a hang) is a finding as well.
#pragma once

#include "services/import_service.h"

inline void check_contacts(const import_service::ParsedContacts& contacts)
{
    for (const auto& contact : contacts) {
        if (contact.value(QStringLiteral("name")).isEmpty())
            __builtin_trap();
        for (const QString& value : contact)
            if (value.isEmpty())
                __builtin_trap();
    }
}
