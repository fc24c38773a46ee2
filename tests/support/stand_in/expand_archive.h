#pragma once
// PowerShell's Expand-Archive as the system calls it, for the stand-in `powershell`:
// -NoProfile -NonInteractive -Command "Expand-Archive -Force -LiteralPath 'ZIP'
// -DestinationPath 'DEST'". It unpacks entries that are stored without compression
// (tests/support/stored_zip.h makes them) and answers like PowerShell: 0, or 1 with the
// reason on standard error.

#include <string>
#include <vector>

namespace zelvin::standin {

int expand_archive(const std::vector<std::string>& args);

}  // namespace zelvin::standin
