// The e-mail check of the feedback dialog.
#include "online/Feedback.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString address = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool valid = padwright::online::IsValidEmail(address);
    // An accepted address has an "@" and nothing outside ASCII.
    if (valid && !address.contains(QLatin1Char('@')))
        std::abort();
    for (const QChar c : address)
        if (valid && c.unicode() > 0x7F)
            std::abort();
    return 0;
}
