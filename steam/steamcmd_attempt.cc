#include "steam/steamcmd_attempt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/environment.h"
#include "core/install_children.h"
#include "core/install_progress.h"
#include "core/server_paths.h"
#include "platform/detached_thread.h"
#include "platform/process.h"
#include "platform/text.h"
#include "steam/progress_file.h"
#include "steam/steamcmd.h"
#include "steam/steamcmd_progress.h"

namespace zelvin::steam {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Lines from both output streams, in the order their readers hand them over. Closed once
// every reader has ended.
class LineChannel {
 public:
  explicit LineChannel(int writers) : writers_(writers) {}

  void send(std::string line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    changed_.notify_one();
  }
  void writer_done() {
    {
      std::lock_guard lock(mutex_);
      --writers_;
    }
    changed_.notify_one();
  }

  enum class Got { line, closed, nothing_yet };
  Got receive_for(std::chrono::milliseconds wait, std::string& line) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return !lines_.empty() || writers_ == 0; });
    if (!lines_.empty()) {
      line = std::move(lines_.front());
      lines_.pop_front();
      return Got::line;
    }
    return writers_ == 0 ? Got::closed : Got::nothing_yet;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  int writers_;
};

// Reads one stream to its end. Bytes that are not UTF-8 are replaced, so one bad byte
// never ends the progress.
void pipe_line_reader(platform::PipeReader pipe, std::shared_ptr<LineChannel> channel) {
  std::string raw;
  while (pipe.read_line(raw) == platform::PipeReader::ReadStatus::Data) {
    std::string_view line = raw;
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    channel->send(platform::decode_program_output(line));
  }
  pipe.close();
  channel->writer_done();
}

// What the progress thread shares with the run.
struct RunWatch {
  platform::Child& child;
  std::atomic<bool> ended{false};
  std::atomic<bool> went_silent{false};
};

void progress_thread(std::shared_ptr<LineChannel> channel, RunWatch& watch, fs::path progress_file,
                     SteamcmdProgress progress) {
  const core::Millis silence_limit = core::environment().waits.steamcmd_silence_limit;
  // Output still held by a process that outlived SteamCMD is not waited for past this.
  constexpr core::Millis after_end{2000};
  const core::Millis poll = std::min<core::Millis>(core::Millis{200}, silence_limit);
  Clock::time_point last_line = Clock::now();
  std::optional<Clock::time_point> ended_at;
  std::string line;
  for (;;) {
    const LineChannel::Got got = channel->receive_for(poll, line);
    if (got == LineChannel::Got::closed) return;
    const Clock::time_point now = Clock::now();
    if (got == LineChannel::Got::line) {
      last_line = now;
      for (const ProgressRecord& record : progress.on_line(line)) {
        write_progress_file(progress_file, record.step, record.msg);
      }
      continue;
    }
    if (watch.ended.load()) {
      if (!ended_at) ended_at = now;
      if (now - *ended_at >= after_end) return;
    } else if (now - last_line >= silence_limit && !watch.went_silent.exchange(true)) {
      watch.child.end_tree();
    }
  }
}

}  // namespace

Result<AttemptEnd> run_steamcmd_attempt(const fs::path& install_folder, const std::string& label,
                                        std::uint32_t app_id, std::uint64_t attempt) {
  // Chosen, not reassigned: GCC 12 warns of an overlapping copy for `text = "."` (-Wrestrict) when optimising.
  const std::string install_text = core::path_text(install_folder);
  const std::string folder_text = platform::is_valid_utf8(install_text) ? install_text : std::string(".");

  platform::ProcessRequest request;
  request.program = core::path_text(steamcmd_exe_path());
  request.args = {"+force_install_dir", folder_text, "+login", "anonymous",
                  "+app_update", std::to_string(app_id), "validate", "+quit"};
  request.working_dir = steamcmd_folder();
  request.stdin_mode = platform::Stream::Null;
  request.stdout_mode = platform::Stream::Pipe;
  request.stderr_mode = platform::Stream::Pipe;
  core::for_install(request);
  Result<platform::Child> started = platform::start_process(request);
  if (!started) return fail("Erreur lancement SteamCMD: " + started.error());
  platform::Child& child = *started;

  auto channel = std::make_shared<LineChannel>(2);
  auto read_detached = [&](std::optional<platform::PipeReader> pipe) {
    if (pipe) {
      platform::run_detached(pipe_line_reader, std::move(*pipe), channel);
    } else {
      channel->writer_done();
    }
  };
  read_detached(child.take_stdout());
  read_detached(child.take_stderr());

  RunWatch watch{child};
  std::thread progress(progress_thread, channel, std::ref(watch), install_folder / core::PROGRESS_FILE,
                       SteamcmdProgress(label, attempt));
  const platform::ExitStatus status = child.wait();
  // What SteamCMD started ends with its run, as a server's tree does when it stops.
  child.end_tree();
  watch.ended.store(true);
  progress.join();
  return AttemptEnd{status.code, watch.went_silent.load()};
}

}  // namespace zelvin::steam
