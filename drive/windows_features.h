#pragma once
// Whether WSL2, which Docker Desktop runs on, looks usable on this PC.

#include <string_view>

namespace zelvin::drive {

// unknown: refused for lack of administrator rights; no_answer: didn't answer in time.
enum class Check { yes, no, unknown, no_answer };

// `dism.exe /online /get-featureinfo /featurename:<feature>`: yes when it reports the
// feature enabled (English or French wording), unknown when it was refused for lack of
// administrator rights, no_answer when it didn't answer in time, no otherwise (dism
// missing included).
Check dism_feature_enabled(std::string_view feature);

// yes when `wsl --version` answers with its versions or `wsl -l -v` succeeds; otherwise
// what dism says of both Windows features WSL2 needs (no as soon as one is off; else
// no_answer when one run didn't answer in time).
Check wsl2_ready();

}  // namespace zelvin::drive
