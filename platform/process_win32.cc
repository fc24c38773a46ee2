#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <thread>

#include "platform/child_group.h"
#include "platform/handle_win32.h"
#include "platform/process.h"

namespace zelvin::platform {

using win32::UniqueHandle;

// The process handle stays open until the handle is released, so the child's id cannot be
// given to another process meanwhile. Each child runs in a job object of its own, which
// end_tree() ends with everything in it. The job ends its processes when its handle closes
// only when the request asks for it (ends_with_this_process): then the system ends the
// tree also when this process ends, however it ends.
struct Child::State {
  UniqueHandle process;
  UniqueHandle job;
  DWORD pid = 0;
  UniqueHandle in, out, err;

  std::mutex mu;
  bool ended_by_us = false;  // end_tree ended the child before it exited on its own
  // Last, so that it is let go first, while the handles are still open.
  std::optional<ChildGroup::Membership> membership;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

namespace {

std::string describe(const std::string& what, DWORD err) { return what + ": " + win32::error_text(err); }

std::optional<std::wstring> env_wide(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

std::vector<std::wstring> split_list(const std::wstring& list) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring part = list.substr(start, end - start);
    start = end + 1;
    std::erase(part, L'"');  // PATH entries may be quoted
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_absolute_dir(const std::wstring& dir) {
  return std::filesystem::path(dir).is_absolute();
}

bool has_separator(const std::string& program) {
  return program.find('/') != std::string::npos || program.find('\\') != std::string::npos;
}

// Looks a bare name up on PATH, trying it as it is (when it has an extension) and with each
// extension of PATHEXT. Relative entries are skipped: a program is never taken from the
// current folder.
std::optional<std::wstring> search_path(const std::string& name) {
  const std::wstring wide = win32::widen(name);
  const std::vector<std::wstring> dirs = split_list(env_wide(L"PATH").value_or(L""));
  const std::vector<std::wstring> exts = split_list(env_wide(L"PATHEXT").value_or(L".COM;.EXE;.BAT;.CMD"));
  const bool has_ext = std::filesystem::path(wide).has_extension();
  for (const auto& dir : dirs) {
    if (!is_absolute_dir(dir)) continue;
    const std::wstring base = dir.back() == L'\\' || dir.back() == L'/' ? dir + wide : dir + L"\\" + wide;
    if (has_ext && is_file(base)) return base;
    for (const auto& ext : exts) {
      if (is_file(base + ext)) return base + ext;
    }
  }
  return std::nullopt;
}

Result<std::wstring> resolve_program(const std::string& program) {
  if (program.empty()) return fail(describe("(programme vide)", ERROR_FILE_NOT_FOUND));
  if (!has_separator(program)) {
    if (auto found = search_path(program)) return *found;
    return fail(describe(program, ERROR_FILE_NOT_FOUND));
  }
  // A relative path is taken from the caller's folder, not from the child's working folder.
  std::error_code ec;
  const auto path = std::filesystem::absolute(std::filesystem::path(win32::widen(program)), ec);
  if (ec) return fail(describe(program, static_cast<DWORD>(ec.value())));
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(describe(program, ::GetLastError()));
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(describe(program, ERROR_ACCESS_DENIED));
  return path.wstring();
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds
// white space or a quote (or is empty), backslashes doubled only before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg, bool always) {
  if (!always && !arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// cmd reads its command line again by its own rules: inside quotes it still expands
// %variables% (and !variables! when delayed expansion is on) and a quote ends the quoting,
// so an argument holding one of those, or a line break, cannot be passed to it safely.
bool safe_for_cmd(const std::string& arg) { return arg.find_first_of("\"%!\r\n") == std::string::npos; }

// Characters that cmd treats as operators or separators outside quotes.
bool needs_cmd_quotes(const std::wstring& arg) {
  return arg.empty() || arg.find_first_of(L" \t,;=&|<>^()@") != std::wstring::npos;
}

std::wstring system_cmd() {
  std::wstring dir(MAX_PATH, L'\0');
  const UINT n = ::GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  dir.resize(n);
  return dir + L"\\cmd.exe";
}

struct CommandLine {
  std::wstring application;
  std::wstring line;
};

Result<CommandLine> command_line(const ProcessRequest& request, const std::wstring& program) {
  const std::wstring ext = lower(std::filesystem::path(program).extension().wstring());
  const std::wstring stem = lower(std::filesystem::path(program).stem().wstring());
  const bool batch = ext == L".bat" || ext == L".cmd";
  const bool cmd = batch || (stem == L"cmd" && ext == L".exe");
  if (cmd) {
    for (const auto& arg : request.args) {
      if (!safe_for_cmd(arg)) {
        return fail(describe(request.program + " (argument \"" + arg + "\")", ERROR_INVALID_PARAMETER));
      }
    }
  }
  CommandLine result;
  std::wstring args;
  for (const auto& arg : request.args) {
    const std::wstring wide = win32::widen(arg);
    args += L' ';
    if (cmd) {
      if (needs_cmd_quotes(wide)) args += L'"' + wide + L'"';
      else args += wide;
    } else {
      append_quoted(args, wide, false);
    }
  }
  if (batch) {
    // A batch file runs through the system's cmd; /s keeps the quotes inside the line.
    result.application = system_cmd();
    result.line = L"cmd.exe /d /s /c \"\"" + program + L"\"" + args + L"\"";
  } else {
    result.application = program;
    result.line = L"\"" + program + L"\"" + args;
  }
  return result;
}

// The child's environment block: this process's, with the request's variables put in
// (names compare without case, as Windows does).
Result<std::wstring> child_environment(const ProcessRequest& request) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) entries.emplace_back(p);
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : request.extra_env) {
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return fail(describe(request.program + " (variable \"" + name + "\")", ERROR_INVALID_PARAMETER));
    }
    const std::wstring prefix = lower(win32::widen(name)) + L"=";
    std::erase_if(entries, [&](const std::wstring& e) { return lower(e.substr(0, prefix.size())) == prefix; });
    entries.push_back(win32::widen(name) + L"=" + win32::widen(value));
  }
  std::wstring block;
  for (const auto& e : entries) block += e + L'\0';
  block += L'\0';
  return block;
}

// The child's end of one standard stream. `parent` receives the parent's end of a pipe.
Result<UniqueHandle> plan_stream(Stream mode, DWORD std_id, UniqueHandle& parent) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const bool input = std_id == STD_INPUT_HANDLE;
  auto null_device = [&]() -> Result<UniqueHandle> {
    UniqueHandle h(::CreateFileW(L"NUL", input ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return fail(describe("NUL", ::GetLastError()));
    return h;
  };
  switch (mode) {
    case Stream::Null:
      return null_device();
    case Stream::Inherit: {
      // A copy of our own stream that the child may inherit; NUL when we have none.
      HANDLE own = ::GetStdHandle(std_id);
      HANDLE copy = nullptr;
      if (own && own != INVALID_HANDLE_VALUE &&
          ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                            DUPLICATE_SAME_ACCESS)) {
        return UniqueHandle(copy);
      }
      return null_device();
    }
    case Stream::Pipe: {
      win32::PipeHandles pipe;
      DWORD err = 0;
      if (!win32::make_pipe(!input, pipe, err)) return fail(describe("pipe", err));
      parent = std::move(pipe.parent);
      return std::move(pipe.child);
    }
  }
  return fail(describe("stream", ERROR_INVALID_PARAMETER));
}

bool has_std_handle(DWORD std_id) {
  HANDLE own = ::GetStdHandle(std_id);
  return own && own != INVALID_HANDLE_VALUE;
}

// A console of its own whose streams are all inherited, and nothing to inherit (a window
// program has no standard streams): the child takes that console's own streams, so that its
// window shows its output and what is typed there reaches it, instead of both going to NUL.
bool uses_console_streams(const ProcessRequest& request) {
  return request.window == Window::new_console && request.stdin_mode == Stream::Inherit &&
         request.stdout_mode == Stream::Inherit && request.stderr_mode == Stream::Inherit &&
         !has_std_handle(STD_INPUT_HANDLE) && !has_std_handle(STD_OUTPUT_HANDLE) && !has_std_handle(STD_ERROR_HANDLE);
}

// The attribute list that limits what the child inherits to its three streams.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      err_ = ::GetLastError();
      list_ = nullptr;
      return;
    }
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      err_ = ::GetLastError();
    }
  }
  ~HandleList() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }
  DWORD error() const { return err_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  DWORD err_ = 0;
};

void end_tree_state(Child::State& s);

Result<std::unique_ptr<Child::State>> spawn(const ProcessRequest& request) {
  auto program = resolve_program(request.program);
  if (!program) return fail(program.error());
  auto line = command_line(request, *program);
  if (!line) return fail(line.error());

  std::wstring dir;
  if (!request.working_dir.empty()) {
    dir = std::filesystem::absolute(request.working_dir).wstring();
    const DWORD attributes = ::GetFileAttributesW(dir.c_str());
    const std::string shown = win32::narrow(dir);
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(describe(shown, ::GetLastError()));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(describe(shown, ERROR_DIRECTORY));
  }

  std::optional<std::wstring> env;
  if (!request.extra_env.empty()) {
    auto built = child_environment(request);
    if (!built) return fail(built.error());
    env = std::move(*built);
  }

  auto state = std::make_unique<Child::State>();
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof(info.StartupInfo);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  // Without standard handles to give, the child inherits none.
  const bool console_streams = uses_console_streams(request);
  std::optional<UniqueHandle> child_in, child_out, child_err;
  std::optional<HandleList> list;
  if (!console_streams) {
    auto in = plan_stream(request.stdin_mode, STD_INPUT_HANDLE, state->in);
    if (!in) return fail(in.error());
    auto out = plan_stream(request.stdout_mode, STD_OUTPUT_HANDLE, state->out);
    if (!out) return fail(out.error());
    auto err = plan_stream(request.stderr_mode, STD_ERROR_HANDLE, state->err);
    if (!err) return fail(err.error());
    child_in = std::move(*in);
    child_out = std::move(*out);
    child_err = std::move(*err);

    std::vector<HANDLE> inherited{child_in->get(), child_out->get()};
    if (child_err->get() != child_out->get()) inherited.push_back(child_err->get());
    list.emplace(inherited);
    if (!list->get() || list->error()) return fail(describe(request.program, list->error()));

    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = child_in->get();
    info.StartupInfo.hStdOutput = child_out->get();
    info.StartupInfo.hStdError = child_err->get();
    info.lpAttributeList = list->get();
    info.StartupInfo.cb = sizeof(info);
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  switch (request.window) {
    case Window::hidden:
      flags |= CREATE_NO_WINDOW;
      break;
    case Window::new_console:
      flags |= CREATE_NEW_CONSOLE;
      break;
  }

  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return fail(describe(request.program, ::GetLastError()));
  if (request.ends_with_this_process) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      return fail(describe(request.program, ::GetLastError()));
    }
  }

  std::wstring mutable_line = line->line;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(line->application.c_str(), mutable_line.data(), nullptr, nullptr, !console_streams, flags,
                        env ? env->data() : nullptr, dir.empty() ? nullptr : dir.c_str(), &info.StartupInfo, &pi)) {
    return fail(describe(request.program, ::GetLastError()));
  }
  state->process.reset(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  state->pid = pi.dwProcessId;
  // In the job before it runs, so that every process it starts is in there too.
  if (!::AssignProcessToJobObject(job.get(), pi.hProcess)) {
    const DWORD err = ::GetLastError();
    ::TerminateProcess(pi.hProcess, 1);
    return fail(describe(request.program, err));
  }
  state->job = std::move(job);
  // In its group before it runs, so that no end of the group passes it by.
  Child::State* member = state.get();
  if (!join_group(request.group, state->membership, [member] { end_tree_state(*member); })) {
    end_tree_state(*state);
    return fail(request.program + ": " + GROUP_ENDED_TEXT);
  }
  ::ResumeThread(thread.get());
  return state;
}

ExitStatus exit_status(Child::State& s) {
  DWORD code = 0;
  std::lock_guard lock(s.mu);
  if (s.ended_by_us || !::GetExitCodeProcess(s.process.get(), &code)) return ExitStatus{-1};
  return ExitStatus{static_cast<int>(code)};
}

std::optional<ExitStatus> wait_state(Child::State& s, DWORD timeout_ms) {
  const DWORD rc = ::WaitForSingleObject(s.process.get(), timeout_ms);
  if (rc == WAIT_TIMEOUT) return std::nullopt;
  if (rc != WAIT_OBJECT_0) return ExitStatus{-1};
  return exit_status(s);
}

void end_tree_state(Child::State& s) {
  std::lock_guard lock(s.mu);
  if (!s.process.valid()) return;
  if (::WaitForSingleObject(s.process.get(), 0) == WAIT_TIMEOUT) s.ended_by_us = true;
  if (s.job.valid()) ::TerminateJobObject(s.job.get(), 1);
  if (s.ended_by_us) ::TerminateProcess(s.process.get(), 1);
}

}  // namespace

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

std::uint32_t Child::pid() const { return state_ ? state_->pid : 0; }

std::optional<PipeWriter> Child::take_stdin() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  if (!state_->in.valid()) return std::nullopt;
  return win32::make_pipe_writer(std::move(state_->in));
}

std::optional<PipeReader> Child::take_stdout() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  if (!state_->out.valid()) return std::nullopt;
  return win32::make_pipe_reader(std::move(state_->out));
}

std::optional<PipeReader> Child::take_stderr() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  if (!state_->err.valid()) return std::nullopt;
  return win32::make_pipe_reader(std::move(state_->err));
}

ExitStatus Child::wait() {
  if (!state_) return ExitStatus{};
  return wait_state(*state_, INFINITE).value_or(ExitStatus{});
}

std::optional<ExitStatus> Child::try_wait() {
  if (!state_) return ExitStatus{};
  return wait_state(*state_, 0);
}

bool Child::has_ended() { return try_wait().has_value(); }

void Child::end_tree() {
  if (state_) end_tree_state(*state_);
}

Result<Child> start_process(const ProcessRequest& request) {
  auto state = spawn(request);
  if (!state) return fail(state.error());
  return Child(std::move(*state));
}

std::optional<std::filesystem::path> find_on_path(const std::string& program) {
  if (program.empty() || has_separator(program)) return std::nullopt;
  if (auto found = search_path(program)) return std::filesystem::path(*found);
  return std::nullopt;
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` as a wait time-out; INFINITE without one.
DWORD wait_ms(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// The pipes of one run, each read or written by a thread of its own, so that none of the
// three waits for another.
class RunStreams {
 public:
  RunStreams(UniqueHandle in, UniqueHandle out, UniqueHandle err, const std::string& input,
             std::optional<Clock::time_point> deadline)
      : in_(std::move(in)), out_(std::move(out)), err_(std::move(err)) {
    if (in_.valid()) {
      ++running_;
      threads_.emplace_back([this, &input, deadline] {
        if (!input.empty()) {
          const auto until = deadline.value_or(Clock::time_point::max());
          // A child that closes its input early simply does not get the rest.
          (void)win32::write_overlapped(in_.get(), input, until, std::chrono::milliseconds(0));
        }
        {
          std::lock_guard lock(mu_);
          in_.reset();  // the child sees the end of its input
        }
        finished();
      });
    }
    for (auto [handle, into] : {std::pair{&out_, &stdout_text}, std::pair{&err_, &stderr_text}}) {
      if (!handle->valid()) continue;
      ++running_;
      threads_.emplace_back([this, handle, into] {
        std::string buf(64 * 1024, '\0');
        while (!stopping_) {
          auto got = win32::read_overlapped(handle->get(), buf.data(), static_cast<DWORD>(buf.size()));
          if (!got || *got == 0) break;
          std::lock_guard lock(mu_);
          into->append(buf.data(), *got);
        }
        finished();
      });
    }
  }
  ~RunStreams() { stop(); }
  RunStreams(const RunStreams&) = delete;
  RunStreams& operator=(const RunStreams&) = delete;

  // True when every stream is done before `deadline`.
  bool wait_until(const std::optional<Clock::time_point>& deadline) {
    std::unique_lock lock(mu_);
    if (!deadline) {
      done_.wait(lock, [&] { return running_ == 0; });
      return true;
    }
    return done_.wait_until(lock, *deadline, [&] { return running_ == 0; });
  }

  // Cancels what is still pending and waits for the threads.
  // (A read that starts just after a cancel is cancelled on the next round.)
  void stop() {
    stopping_ = true;
    do {
      std::lock_guard lock(mu_);
      for (UniqueHandle* h : {&in_, &out_, &err_}) {
        if (h->valid()) ::CancelIoEx(h->get(), nullptr);
      }
    } while (!wait_until(Clock::now() + std::chrono::milliseconds(50)));
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  std::string stdout_text, stderr_text;

 private:
  void finished() {
    std::lock_guard lock(mu_);
    --running_;
    done_.notify_all();
  }

  UniqueHandle in_, out_, err_;
  std::mutex mu_;
  std::condition_variable done_;
  int running_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

Result<RunOutput> run_to_completion(const ProcessRequest& request, const std::string& input) {
  std::optional<Clock::time_point> deadline;
  if (request.time_limit) deadline = Clock::now() + *request.time_limit;
  auto spawned = spawn(request);
  if (!spawned) return fail(spawned.error());
  Child::State& s = **spawned;

  RunOutput result;
  {
    RunStreams streams(std::move(s.in), std::move(s.out), std::move(s.err), input, deadline);
    // The streams may close before the child ends, or the child may end while a process it
    // started keeps them open: the limit holds for both.
    if (!streams.wait_until(deadline) || !wait_state(s, wait_ms(deadline))) result.timed_out = true;
    if (result.timed_out) {
      end_tree_state(s);
      // Keep what the tree wrote before it was ended, but wait only briefly for the rest.
      streams.wait_until(Clock::now() + std::chrono::milliseconds(200));
    }
    streams.stop();
    result.stdout_text = std::move(streams.stdout_text);
    result.stderr_text = std::move(streams.stderr_text);
  }
  result.status = wait_state(s, INFINITE).value_or(ExitStatus{});
  return result;
}

}  // namespace zelvin::platform
