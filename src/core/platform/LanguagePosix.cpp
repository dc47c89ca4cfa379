#include "Language.h"

#include <cstdlib>

namespace padwright::platform {

unsigned UserDefaultUILanguage() {
    // The order in which the C library chooses the language of messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return LanguageIdOfLocale(value);
    }
    return LanguageIdOfLocale("C");
}

} // namespace padwright::platform
