// What every Sandglass tool says about itself, in one shape for all of them:
// --version prints "NAME (Sandglass) VERSION" and a line of purpose, --help
// starts with "Usage: NAME SYNOPSIS" and the same line of purpose. The man
// pages are made from these texts, so they must stay in this shape.
#pragma once

#include <cstdio>
#include <string_view>

#ifndef SANDGLASS_VERSION
#error "SANDGLASS_VERSION comes from the build (link the sg_tool_info target)"
#endif

namespace tools {

// The exit status after writing to stdout: 0, or 1 when it could not be
// written (a full disk, a closed pipe).
inline int FlushedStatus() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

struct ToolInfo {
    std::string_view name;     // the program's installed name
    std::string_view synopsis; // the arguments after the name on the usage line
    std::string_view purpose;  // one sentence, ending with a full stop
};

// Writes the --version text to stdout. Returns FlushedStatus().
inline int PrintVersion(const ToolInfo& tool) {
    std::printf("%.*s (Sandglass) %s\n%.*s\n", int(tool.name.size()), tool.name.data(),
                SANDGLASS_VERSION, int(tool.purpose.size()), tool.purpose.data());
    return FlushedStatus();
}

// Writes the --help text to stdout: the usage line, the purpose, then
// `details` (options, commands, exit status; ends with a newline). Returns
// FlushedStatus().
inline int PrintHelp(const ToolInfo& tool, std::string_view details) {
    std::printf("Usage: %.*s %.*s\n\n%.*s\n\n%.*s", int(tool.name.size()), tool.name.data(),
                int(tool.synopsis.size()), tool.synopsis.data(), int(tool.purpose.size()),
                tool.purpose.data(), int(details.size()), details.data());
    return FlushedStatus();
}

} // namespace tools
