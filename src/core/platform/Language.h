#pragma once

#include <string>
#include <string_view>

namespace padwright::platform {

// The user's default user-interface language as a 16-bit Windows language identifier
// (German (Germany) is 1031). Windows asks the system; elsewhere the locale named by
// LC_ALL, then LC_MESSAGES, then LANG (the first that is set and not empty) is mapped
// to its identifier.
unsigned UserDefaultUILanguage();

// The Windows language identifier of a locale name such as "de_DE.UTF-8" or "pt_BR".
// The C and POSIX locales (and an empty name) are English (United States), 1033;
// a name that has no identifier gives 0.
unsigned LanguageIdOfLocale(std::string_view localeName);

// The locale name of a Windows language identifier in language-region form ("de-DE" for 1031),
// or an empty text when the identifier names no locale.
std::string LocaleNameOfId(unsigned languageId);

} // namespace padwright::platform
