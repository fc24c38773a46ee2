#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/handle_win32.h"
#include "platform/pipe.h"
#include "platform/read_buffer.h"
#include "platform/utf8_path.h"

namespace zelvin::platform {

namespace win32 {

// Program paths and working folders come as path_utf8 wrote them: a lone surrogate in
// them is read back as it was.
std::wstring widen(std::string_view utf8) {
  const std::u16string wide = utf16_from_utf8(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                          nullptr);
  }
  return out;
}

std::string error_text(DWORD err) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
      0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf) text = narrow(std::wstring_view(buf, n));
  if (buf) ::LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "erreur " + std::to_string(err);
  return text;
}

bool make_pipe(bool parent_reads, PipeHandles& out, DWORD& err) {
  // Anonymous pipes cannot be overlapped: a named pipe with a name of its own stands in.
  static std::atomic<unsigned long> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\zelvin-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64());
  constexpr DWORD BUFFER_BYTES = 64 * 1024;
  UniqueHandle server(::CreateNamedPipeW(
      name.c_str(), (parent_reads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED |
                        FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, BUFFER_BYTES, BUFFER_BYTES, 0,
      nullptr));
  if (!server.valid()) {
    err = ::GetLastError();
    return false;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle client(::CreateFileW(name.c_str(), parent_reads ? GENERIC_WRITE : GENERIC_READ, 0, &inheritable,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!client.valid()) {
    err = ::GetLastError();
    return false;
  }
  out.parent = std::move(server);
  out.child = std::move(client);
  return true;
}

std::optional<DWORD> read_overlapped(HANDLE h, char* dst, DWORD size) {
  OVERLAPPED ov{};
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return std::nullopt;
  ov.hEvent = event.get();
  DWORD got = 0;
  if (!::ReadFile(h, dst, size, &got, &ov)) {
    DWORD err = ::GetLastError();
    if (err == ERROR_IO_PENDING) {
      if (::GetOverlappedResult(h, &ov, &got, TRUE)) return got;
      err = ::GetLastError();
    }
    // Every writer gone: the end of the stream.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF || err == ERROR_PIPE_NOT_CONNECTED) return 0;
    return std::nullopt;
  }
  return got;
}

std::optional<WriteFailure> write_overlapped(HANDLE h, std::string_view data,
                                             std::chrono::steady_clock::time_point deadline,
                                             std::chrono::milliseconds limit, const std::atomic<bool>* cancel,
                                             std::size_t* written) {
  // How often a write waiting for room looks at `cancel`.
  constexpr long long CANCEL_CHECK_MS = 10;
  std::size_t unused = 0;
  std::size_t& done = written ? *written : unused;
  done = 0;
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return WriteFailure{error_text(::GetLastError())};
  while (done < data.size()) {
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    ::ResetEvent(event.get());
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 64 * 1024));
    DWORD wrote = 0;
    if (!::WriteFile(h, data.data() + done, chunk, &wrote, &ov)) {
      const DWORD err = ::GetLastError();
      if (err != ERROR_IO_PENDING) return WriteFailure{error_text(err)};
      bool in_time = false;
      bool cancelled = false;
      for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        long long slice = std::clamp<long long>(left.count(), 0, INFINITE - 1);
        if (cancel) slice = std::min(slice, CANCEL_CHECK_MS);
        if (::WaitForSingleObject(event.get(), static_cast<DWORD>(slice)) == WAIT_OBJECT_0) {
          in_time = true;
          break;
        }
        if (cancel && cancel->load()) {
          cancelled = true;
          break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
      }
      if (!in_time) ::CancelIoEx(h, &ov);
      // After a cancel the result still tells how much went through; the write is done with
      // either way, so the buffer may go.
      if (!::GetOverlappedResult(h, &ov, &wrote, TRUE)) {
        const DWORD result_err = ::GetLastError();
        if (result_err != ERROR_OPERATION_ABORTED) return WriteFailure{error_text(result_err)};
      }
      done += wrote;
      if (!in_time && done < data.size()) {
        if (cancelled) return WriteFailure{"écriture interrompue"};
        return WriteFailure{"délai de " + std::to_string(limit.count()) +
                            " ms dépassé : le programme ne lit pas son entrée"};
      }
      continue;
    }
    done += wrote;
  }
  return std::nullopt;
}

}  // namespace win32

namespace {
std::optional<std::size_t> read_handle(HANDLE h, char* dst, std::size_t n) {
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(n, DWORD{1} << 30));
  auto got = win32::read_overlapped(h, dst, size);
  if (!got) return std::nullopt;
  return std::size_t{*got};
}
}  // namespace

struct PipeReader::State {
  win32::UniqueHandle h;
  ReadBuffer buffer;
};

struct PipeWriter::State {
  win32::UniqueHandle h;
};

PipeReader win32::make_pipe_reader(UniqueHandle h) {
  auto state = std::make_unique<PipeReader::State>();
  state->h = std::move(h);
  return PipeReader(std::move(state));
}

PipeWriter win32::make_pipe_writer(UniqueHandle h) {
  auto state = std::make_unique<PipeWriter::State>();
  state->h = std::move(h);
  return PipeWriter(std::move(state));
}

PipeReader::PipeReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeReader::PipeReader(PipeReader&&) noexcept = default;
PipeReader& PipeReader::operator=(PipeReader&&) noexcept = default;
PipeReader::~PipeReader() = default;

void PipeReader::close() {
  if (state_) state_->h.reset();
}

PipeReader::ReadStatus PipeReader::read_line(std::string& line, std::size_t max_line) {
  line.clear();
  if (!state_ || !state_->h.valid()) return ReadStatus::Failed;
  HANDLE h = state_->h.get();
  return state_->buffer.read_line(line, max_line, [h](char* dst, std::size_t n) { return read_handle(h, dst, n); });
}

PipeReader::ReadStatus PipeReader::read_some(std::string& chunk, std::size_t max) {
  chunk.clear();
  if (!state_ || !state_->h.valid()) return ReadStatus::Failed;
  HANDLE h = state_->h.get();
  return state_->buffer.read_some(chunk, max, [h](char* dst, std::size_t n) { return read_handle(h, dst, n); });
}

PipeWriter::PipeWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeWriter::PipeWriter(PipeWriter&&) noexcept = default;
PipeWriter& PipeWriter::operator=(PipeWriter&&) noexcept = default;
PipeWriter::~PipeWriter() = default;

void PipeWriter::close() {
  if (state_) state_->h.reset();
}

Result<void> PipeWriter::write_all(const std::string& data, std::chrono::milliseconds limit,
                                   const std::atomic<bool>* cancel, std::size_t* written) {
  if (written) *written = 0;
  if (!state_ || !state_->h.valid()) return fail("le tube d'entrée est fermé");
  if (auto failure = win32::write_overlapped(state_->h.get(), data, std::chrono::steady_clock::now() + limit, limit,
                                             cancel, written)) {
    return fail(failure->text);
  }
  return {};
}

}  // namespace zelvin::platform
