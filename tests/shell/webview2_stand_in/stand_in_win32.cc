#include "tests/shell/webview2_stand_in/stand_in_win32.h"

#include <fstream>

#include "platform/handle_win32.h"

namespace zelvin::webview2_stand_in {
namespace {

std::unique_ptr<StandIn>& the_stand_in() {
  static std::unique_ptr<StandIn> instance;
  return instance;
}

json read_play(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  try {
    return json::parse(in);
  } catch (const json::exception&) {
    return json::object();
  }
}

}  // namespace

StandIn::StandIn(std::filesystem::path folder) : report(std::move(folder)), play(read_play(report.folder() / "play.json")) {}

StandIn* stand_in() { return the_stand_in().get(); }

StandIn& make_stand_in(std::filesystem::path folder) {
  auto& instance = the_stand_in();
  if (!instance) instance = std::make_unique<StandIn>(std::move(folder));
  return *instance;
}

std::optional<HRESULT> failure_asked(std::string_view what) {
  const StandIn* in = stand_in();
  if (in == nullptr || !in->play.contains("fails")) return std::nullopt;
  const json& fails = in->play["fails"];
  if (fails.value("what", "") != what) return std::nullopt;
  return static_cast<HRESULT>(fails.value("hresult", 0u));
}

HRESULT check_call(const char* method, bool closed) {
  StandIn* in = stand_in();
  if (in == nullptr) return E_UNEXPECTED;
  if (!in->stage.on_thread()) {
    in->report.note("wrong_thread", {{"method", method}});
    return RPC_E_WRONG_THREAD;
  }
  if (closed) {
    in->report.note("after_close", {{"method", method}});
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return S_OK;
}

HRESULT unplayed_method(const char* method) {
  if (StandIn* in = stand_in()) in->report.note("unplayed", {{"method", method}});
  return E_NOTIMPL;
}

Report& report() { return stand_in()->report; }

json rect_json(const RECT& rect) { return json::array({rect.left, rect.top, rect.right, rect.bottom}); }

std::string utf8(LPCWSTR text) { return text != nullptr ? platform::win32::narrow(text) : std::string(); }

std::wstring wide(std::string_view text) { return platform::win32::widen(text); }

}  // namespace zelvin::webview2_stand_in
