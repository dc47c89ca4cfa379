#pragma once

#include "ExitStatus.h"

#include <string>
#include <vector>

namespace padwright::cli {

// padwright-cli serve [--listen ADDR:PORT] [--max-size N] [--jobs N]: an HTTP/1.1 service that makes
// the file a GET asks for (see ServeRequest.h) and sends it; HEAD sends its headers. Runs until
// SIGINT or SIGTERM, then takes no new request and returns Interrupted or Terminated.
ExitStatus RunServe(const std::vector<std::string>& args);

} // namespace padwright::cli
