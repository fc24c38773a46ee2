#pragma once
// How SteamCMD's console lines become install progress. One state per SteamCMD attempt;
// each line may give one or two progress records to write.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvin::steam {

struct ProgressRecord {
  std::uint8_t step = 0;
  std::string msg;
  bool operator==(const ProgressRecord&) const = default;
};

// The step each attempt's progress starts from, and the text of SteamCMD getting ready.
inline constexpr std::uint8_t STEAMCMD_FIRST_STEP = 16;
std::string steamcmd_initialising_text(std::uint64_t attempt);

class SteamcmdProgress {
 public:
  // `label` names the download in the messages; `attempt` counts from 1.
  SteamcmdProgress(std::string label, std::uint64_t attempt) : label_(std::move(label)), attempt_(attempt) {}

  // The records that this line of output gives, in the order to write them.
  std::vector<ProgressRecord> on_line(std::string_view line);

  std::uint8_t step() const { return step_; }

 private:
  std::string label_;
  std::uint64_t attempt_;
  std::uint8_t step_ = STEAMCMD_FIRST_STEP;
  std::uint32_t lines_ = 0;
};

}  // namespace zelvin::steam
