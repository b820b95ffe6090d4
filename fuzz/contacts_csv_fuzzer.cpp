// Feeds arbitrary bytes to the CSV reader of the contact import. Its German ValueErrors (format
// not recognised, no known columns) are answers, not findings.

#include "import_fuzzer.h"

#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        check_contacts(import_service::parse_contacts_csv_data(bytes));
    } catch (const platform::ValueError& error) {
        if (error.message().isEmpty())
            __builtin_trap();
    }
    return 0;
}
