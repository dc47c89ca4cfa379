#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

// A file name with a size in bytes before its extension: "upload.pdf" and 10485759 give
// "upload-10485759.pdf"; a name without an extension gets the size at its end.
std::string SizedName(std::string_view name, std::int64_t size);

// A file name with "-" and tag before its extension, or at its end when it has none.
std::string TaggedName(std::string_view name, std::string_view tag);

// "1024", "10MB", "1GiB" ...: a whole number of bytes, KB/MB/GB and KiB/MiB/GiB 1024-based. Throws
// Error saying what is wrong with the text.
std::int64_t ParseByteSize(std::string_view text);

} // namespace padwright
