#include "Error.h"
#include "VersionInfo.h"

#include <cstdio>
#include <vector>
#include <windows.h>

namespace padwright::platform {
namespace {

[[noreturn]] void FailWithLastError(const std::filesystem::path& file) {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (text) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        reason.resize(n > 0 ? n - 1 : 0);
        WideCharToMultiByte(CP_UTF8, 0, text, -1, reason.data(), n, nullptr, nullptr);
        LocalFree(text);
    }
    throw Error("System Error.  Code: " + std::to_string(code) + ".\r\n" + reason, file, reason);
}

} // namespace

void ReadVersionData(const std::filesystem::path& fileName, TEXEVersionData& data) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
    if (size == 0)
        FailWithLastError(fileName);
    std::vector<char> buffer(size);
    if (!GetFileVersionInfoW(fileName.c_str(), 0, size, buffer.data()))
        FailWithLastError(fileName);
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(buffer.data(), L"\\VarFileInfo\\Translation\\", reinterpret_cast<void**>(&translation),
                        &length))
        FailWithLastError(fileName);
    wchar_t key[16];
    swprintf(key, 16, L"%04x%04x", translation->language, translation->codePage);

    const std::pair<const wchar_t*, std::string TEXEVersionData::*> fields[] = {
        {L"CompanyName", &TEXEVersionData::CompanyName},
        {L"FileDescription", &TEXEVersionData::FileDescription},
        {L"FileVersion", &TEXEVersionData::FileVersion},
        {L"InternalName", &TEXEVersionData::InternalName},
        {L"LegalCopyright", &TEXEVersionData::LegalCopyright},
        {L"LegalTrademarks", &TEXEVersionData::LegalTrademarks},
        {L"OriginalFileName", &TEXEVersionData::OriginalFileName},
        {L"ProductName", &TEXEVersionData::ProductName},
        {L"ProductVersion", &TEXEVersionData::ProductVersion},
        {L"Comments", &TEXEVersionData::Comments},
        {L"PrivateBuild", &TEXEVersionData::PrivateBuild},
        {L"SpecialBuild", &TEXEVersionData::SpecialBuild},
    };
    for (const auto& [name, member] : fields) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\") + key + L"\\" + name;
        wchar_t* value = nullptr;
        if (VerQueryValueW(buffer.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value) {
            const int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
            std::string text(n > 0 ? n - 1 : 0, '\0');
            WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), n, nullptr, nullptr);
            data.*member = text;
        }
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    if (VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        data.FileVersionMS = fixed->dwFileVersionMS;
}

} // namespace padwright::platform
