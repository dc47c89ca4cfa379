#include "content/Damage.h"
#include "content/FileFormat.h"
#include "content/PdfRendering.h"

namespace padwright {

namespace {
constexpr std::string_view kExtensions[] = {".pdf"};
constexpr std::string_view kEncryptions[] = {"aes256", "rc4-128"};
} // namespace

// Padded by a comment before the cross-reference table.
extern const FileFormat kPdfFormat = AppendingOnly(FileFormat{"PDF",
                                                              kExtensions,
                                                              "application/pdf",
                                                              Family::Office,
                                                              ConvertToPDF,
                                                              true,
                                                              PaddingRule{UINT64_MAX, 1},
                                                              {},
                                                              0,
                                                              BreakPdfXref,
                                                              kEncryptions});

} // namespace padwright
