#pragma once
// ARK servers for the start tests: a record, and a stand-in server executable where ARK's
// start.bat looks for it.

#include <filesystem>
#include <string>

#include "tests/process/process_fixture.h"
#include "tests/support/fake_batch_cmd.h"
#include "tests/support/stand_in.h"

namespace zelvin::testkit {

class ArkLaunch : public ProcessTest {
 protected:
  ArkLaunch() {
#ifndef _WIN32
    programs_.write_program("cmd", FAKE_BATCH_CMD);
#endif
  }

  // An ARK server whose stand-in executable keeps its arguments, runs `on_start` (a
  // stand-in script, in the server folder, with the log's relative path for LOG) and ends
  // on "stop".
  std::filesystem::path make_ark(const std::string& name, std::string on_start) {
    const std::filesystem::path folder =
        make_server(name, json{{"name", name}, {"game", "ark"}, {"map", "Ragnarok"}}, std::nullopt);
    const std::filesystem::path exe = folder / "ShooterGame" / "Binaries" / "Win64" / "ShooterGameServer.exe";
    std::filesystem::create_directories(exe.parent_path());
    std::filesystem::create_directories(log_of(folder).parent_path());
    for (std::size_t at; (at = on_start.find("LOG")) != std::string::npos;) {
      on_start.replace(at, 3, "ShooterGame/Saved/Logs/ShooterGame.log");
    }
    write_stand_in(exe, "args ark_args\n" + on_start + "\nuntil stop");
    return folder;
  }
  std::filesystem::path log_of(const std::filesystem::path& folder) {
    return folder / "ShooterGame" / "Saved" / "Logs" / "ShooterGame.log";
  }
};

}  // namespace zelvin::testkit
