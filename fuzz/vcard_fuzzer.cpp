// Feeds arbitrary bytes to the vCard reader of the contact import.

#include "import_fuzzer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    check_contacts(import_service::parse_vcard_data(bytes));
    return 0;
}
