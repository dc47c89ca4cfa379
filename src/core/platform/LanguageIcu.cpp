#include "Language.h"

#include <string>
#include <unicode/uloc.h>

namespace padwright::platform {

unsigned LanguageIdOfLocale(std::string_view localeName) {
    constexpr unsigned kEnglishUnitedStates = 0x0409;
    const std::string name(localeName);
    // Canonical form drops what ICU does not read as part of the locale ("de_DE.UTF-8" becomes "de_DE").
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return 0;
    char language[ULOC_LANG_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_getLanguage(canonical, language, sizeof language, &status);
    if (U_FAILURE(status))
        return 0;
    const std::string lang(language);
    // The C locale speaks English.
    if (lang.empty() || lang == "c" || lang == "posix")
        return kEnglishUnitedStates;
    return uloc_getLCID(canonical);
}

std::string LocaleNameOfId(unsigned languageId) {
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(languageId, name, sizeof name, &status);
    if (U_FAILURE(status) || length <= 0 || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    std::string result(name, std::size_t(length));
    for (char& c : result)
        if (c == '_')
            c = '-';
    return result;
}

} // namespace padwright::platform
