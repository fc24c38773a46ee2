#pragma once
// Stand-ins of docker.exe (its `info` and the compose commands the drive runs), `where`
// and the Docker Desktop program, answering as the real ones do, with their state in a
// folder of their own (the stand-in program's `docker` behaviour, the same on every
// system). The containers are kept per compose project: the project given with -p,
// otherwise the folder's name in lower case, as Compose picks it.

#include <filesystem>
#include <string>
#include <vector>

#include "core/environment.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_dir.h"

namespace zelvin::testkit {

class DockerStandIn {
 public:
  DockerStandIn();

  // For TempRoot: Docker Desktop's path, few engine checks, short pauses, and time limits
  // and an engine wait that calls which answer never come near (drive_answer_limit).
  void adjust(core::Environment& env) const;
  // adjust() on the installed environment.
  void readjust() const;

  // docker.exe and a `where` that prints its path (CR LF ends, as Windows' where); the
  // Docker Desktop program at the adjusted path when `desktop`.
  void install(FakePrograms& programs, bool docker_exe = true, bool desktop = true);

  std::filesystem::path docker_exe() const;

  // docker.exe is found as Docker Desktop's own copy (in the installed environment), and
  // the `where` stand-in is gone: a query that must reach its limit is then the only call
  // whose answer counts under the query limit, which `where` runs under too. install()
  // brings `where` back; adjust() forgets the own copy.
  void found_without_where() const;

  // `docker info` succeeds from its `check`-th call on (1: already running); never by default.
  void engine_up_at(int check);
  // The command ("info", "up", "stop", "ps", "logs") never answers (it runs until it is
  // ended) / ends with `code`.
  void hang(const std::string& command);
  // `docker info` never answers at its first `checks` calls (they count as calls).
  void info_hangs_through(int checks);
  void exit_code(const std::string& command, int code);

  // The running services of a project ("db app", "db", "").
  void set_running(const std::string& project, const std::string& services);
  std::string running(const std::string& project) const;
  // Lines of the project's app log, each stamped with a fresh, increasing time stamp.
  void log_app(const std::string& project, const std::vector<std::string>& lines);

  // At each docker.exe run, the file's content (one line, empty when there is none) is
  // noted: what an install had reported by then.
  void watch_progress(const std::filesystem::path& progress_file);
  std::vector<std::string> progress_seen() const;

  // Every docker.exe run: "<working folder>|<arg>|<arg>...".
  std::vector<std::string> calls() const;
  int info_calls() const;
  // How many `compose logs` calls have written their whole answer.
  int logs_answers() const;
  // Docker Desktop is started and let go, so a start is noted a moment after the call that
  // made it: once that call has returned, this counts the starts when every Docker Desktop
  // it started has ended (waiting at most drive_answer_limit()).
  int desktop_starts() const;

  const std::filesystem::path& state() const { return state_.path(); }

 private:
  TempDir state_;
  std::filesystem::path bin_;
  int stamps_ = 0;
};

}  // namespace zelvin::testkit
