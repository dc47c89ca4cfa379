/*
 * Checks, before anything is written, whether the file type behind each name can take the checksum
 * damage, password and exact size asked for. Names are taken in order and the first conflict is
 * returned, with a message built from the same predicates that made the decision, so the types it
 * lists are the ones that pass.
 */
#include "Variants.h"

#include "formats/FormatTable.h"
#include "names/NameList.h"

#include <algorithm>
#include <vector>

namespace padwright {
namespace {

template <typename Pass> std::string ExtensionsOf(const Pass& pass) {
    std::vector<std::string_view> listed;
    for (const FileFormat* format : FileFormats())
        if (pass(*format))
            listed.push_back(format->extension());
    std::string text;
    // The first item is tested before the last, so a single extension gets no " or ". Three give
    // ", " before the second and " or " before the third; two are joined by " or " alone.
    for (std::size_t i = 0; i < listed.size(); ++i)
        text += (i == 0 ? "" : i + 1 == listed.size() ? " or " : ", ") + std::string(listed[i]);
    return text;
}

bool HasChecksum(const FileFormat& f) {
    return f.breakChecksum != nullptr;
}
bool TakesPassword(const FileFormat& f) {
    return !f.encryptions.empty();
}

} // namespace

std::string ChecksumTypesText() {
    return ExtensionsOf(HasChecksum);
}

std::string PasswordTypesText() {
    return ExtensionsOf(TakesPassword);
}

std::optional<VariantProblem> CheckVariants(const NameRecords& names, const ContentSettings& content) {
    const bool checksum = content.damage.kind == Damage::Kind::Checksum;
    const bool password = bool(content.encryption);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const NameRecord item = names[i];
        if (IsBlankLine(item.name))
            continue;
        // The checks below judge the format this returns, not the one found by the name. It may be
        // null, which counts as a type that takes neither variant.
        const FileFormat* format = WrittenFormat(FindFormat(item.name), content);
        const std::string quoted = "\"" + std::string(item.name) + "\"";
        if (checksum && (!format || !HasChecksum(*format) || item.pastLimit))
            return VariantProblem{VariantProblem::Kind::NoChecksum,
                                  quoted + " is of a type without a checksum; the types with one are " +
                                      ChecksumTypesText()};
        // format is not null here: with checksum set, the test above has already returned for a
        // null one. This refuses the pair even though the type has a checksum when unencrypted.
        if (checksum && password && format->encryptFinished)
            return VariantProblem{VariantProblem::Kind::NoChecksum,
                                  quoted + " is encrypted into a compound file, which has no checksum to make wrong"};
        if (!password)
            continue;
        if (!format || !TakesPassword(*format) || item.pastLimit)
            return VariantProblem{VariantProblem::Kind::NoPassword,
                                  quoted + " is of a type that takes no password; the types that take one are " +
                                      PasswordTypesText()};
        const auto& methods = format->encryptions;
        // The method is worked out for each file's format, so one setting can suit one name and
        // fail for the next. The message reports this resolved method.
        const std::string own = EncryptionMethodOf(format, content.encryption);
        if (std::find(methods.begin(), methods.end(), own) == methods.end()) {
            std::string listed;
            for (const std::string_view m : methods)
                listed += (listed.empty() ? "" : ", ") + std::string(m);
            return VariantProblem{VariantProblem::Kind::NoMethod,
                                  std::string(format->extension()) + " takes " + listed + ", not " + own};
        }
        // Reached only with a password whose method the type takes; an exact size without one is
        // not refused here.
        if (content.exactSize && format->encryptFinished)
            return VariantProblem{VariantProblem::Kind::NoExactSize,
                                  quoted + " is encrypted once it is written, which changes its size: its type "
                                           "takes no exact size with a password"};
    }
    return std::nullopt;
}

} // namespace padwright
