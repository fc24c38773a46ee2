// Starting a child: its environment, its standard streams, its job.

#include <windows.h>

#include "platform/child_state_win32.h"
#include "platform/process_backend.h"

namespace zelvin::platform {
namespace win32 {
namespace {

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

}  // namespace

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

}  // namespace win32

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

Result<Child> start_process(const ProcessRequest& request) {
  auto state = win32::spawn(request);
  if (!state) return fail(state.error());
  return Child(std::move(*state));
}

namespace backend {

std::uint32_t pid(const Child::State& state) { return state.pid; }

}  // namespace backend
}  // namespace zelvin::platform
