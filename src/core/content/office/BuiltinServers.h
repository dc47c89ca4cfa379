#pragma once

#include "Automation.h"

namespace padwright::office {

// The servers that stand in for the office applications on every machine: they implement the
// members the converters call and write the documents themselves.
inline constexpr std::string_view kWordProgId = "Word.Application";
inline constexpr std::string_view kExcelProgId = "Excel.Application";

// Each writes its documents as the conversion's context says.
DispatchPtr CreateWordApplication(ConversionContext& context);
DispatchPtr CreateExcelApplication(ConversionContext& context);

} // namespace padwright::office
