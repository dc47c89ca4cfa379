#pragma once

namespace padwright::cli {

// The exit statuses of padwright-cli.
enum class ExitStatus : int {
    Done = 0,          // every file written (with --limits: each as its side of the limit says), verify: all hold
    Failed = 1,        // a file, a manifest or standard output could not be written, a list read; verify: a file
                       // does not hold or the manifest cannot be read
    Usage = 2,         // wrong usage
    Interrupted = 130, // stopped by Ctrl-C
    Terminated = 143,  // stopped by SIGTERM
};

} // namespace padwright::cli
