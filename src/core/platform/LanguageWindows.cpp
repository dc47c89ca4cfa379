#include "Language.h"

#include <windows.h>

namespace padwright::platform {

unsigned UserDefaultUILanguage() {
    return GetUserDefaultUILanguage();
}

} // namespace padwright::platform
