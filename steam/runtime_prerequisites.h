#pragma once
// The two Microsoft runtimes that the ARK and Palworld servers need: the Visual C++ x64
// runtime and the legacy DirectX runtime of June 2010. Each is detected, else downloaded
// and installed silently. One run of each at a time in this process: they share their
// installer files under ROOT_DIR. The installs take an error as a warning and go on.

#include "platform/result.h"
#include "steam/installer_run.h"

namespace zelvin::steam {

inline constexpr const char* VCREDIST_PATH = "/vs/17/release/vc_redist.x64.exe";
inline constexpr const char* VCREDIST_SHOWN_ADDRESS = "aka.ms/vs/17/release/vc_redist.x64.exe";
inline constexpr const char* DIRECTX_REDIST_PATH =
    "/download/8/4/A/84A35BF1-DAFE-4AE8-82AF-AD2AE20B6B14/directx_Jun2010_redist.exe";
inline constexpr std::uintmax_t DIRECTX_MIN_PACKAGE_BYTES = 10000000;

// What an installer's exit code says.
enum class InstallerVerdict { success, success_after_reboot, failure };
// Visual C++: 0 and 1638 (a newer one is there) are success, 3010 and 1641 success once
// Windows restarts.
InstallerVerdict vcredist_verdict(int exit_code);
// DXSETUP: 0 and 1603 are success, 3010 success once Windows restarts.
InstallerVerdict dxsetup_verdict(int exit_code);

// Present when the registry says Installed = 1; else ROOT_DIR/vcredist_x64.exe is fetched
// and run.
Result<RuntimeReady> ensure_vcredist();

// Remembered in ROOT_DIR/dx_installed.marker once done; otherwise the d3dx libraries are
// looked for in the system folder, else the package is fetched, unpacked and its setup
// run. "ok" is written only once the libraries are there.
Result<RuntimeReady> ensure_directx();

}  // namespace zelvin::steam
