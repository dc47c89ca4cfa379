#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>

namespace padwright {

// The seconds since 1970 (UTC) that the environment variable SOURCE_DATE_EPOCH names, so that the
// same settings give byte-identical files on any machine and day; nothing when it is unset or
// empty. A value that is not a whole number of seconds from 1970 on is refused with an Error
// rather than silently ignored, as it would make every file differ from the next.
std::optional<std::int64_t> SourceDateEpoch();

// The time written into a file as its own time stamp: SOURCE_DATE_EPOCH as a UTC time when it is
// set, otherwise the local time now.
QDateTime StampTime();

} // namespace padwright
