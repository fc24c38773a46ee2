/*
 * Sends an HTTP request through synchronous WinHTTP and hands over its response in parts. open
 * makes the session and keeps the headers; send then runs send_hop once per address until a
 * response is final. That last hop stays open in hop_, where content_type, content_length and read
 * find it. When a certificate bundle is configured, on_status is called during WinHttpSendRequest
 * and reaches the hop through a raw context pointer, so a Hop must keep its address while its
 * request is open.
 */
#include "core/winhttp_exchange_win32.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/environment.h"
#include "core/http_backend.h"
#include "core/winhttp_trust_win32.h"
#include "platform/handle_win32.h"

namespace zelvin::core::winhttp {

using platform::win32::narrow;
using platform::win32::widen;

constexpr int MAX_REDIRECTS = 10;

std::string error_text(DWORD err) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast and the LocalFree below. The module is given because WinHTTP's own codes are described in
  // winhttp.dll, not in the system's table.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      ::GetModuleHandleW(L"winhttp.dll"), err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string described;
  if (length && text) {
    described = narrow(std::wstring_view(text, length));
    // System messages end with a line break, which would separate the text from the code appended
    // to it.
    while (!described.empty() && (described.back() == '\n' || described.back() == '\r' || described.back() == ' ')) {
      described.pop_back();
    }
  }
  if (text) ::LocalFree(text);
  if (described.empty()) described = "erreur WinHTTP";
  return described + " (" + std::to_string(err) + ")";
}

// What one request needs until its response is read. Members are destroyed in reverse order, so
// the request is closed before the connection it was opened on.
struct Exchange::Hop {
  Handle connection;
  Handle request;
  std::wstring host;
  std::filesystem::path bundle;  // empty: the system's store decides
  std::optional<std::string> refused;  // why the server's certificate was refused
};

namespace {

DWORD clamp_ms(std::chrono::milliseconds span) {
  // At least 1, because WinHTTP takes a timeout of 0 as no limit at all; at most INT_MAX, because
  // WinHttpSetTimeouts takes ints.
  return static_cast<DWORD>(std::clamp<long long>(span.count(), 1, INT_MAX));
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool is_loopback(const std::wstring& host) {
  const std::string name = lower(narrow(host));
  return name == "localhost" || name.ends_with(".localhost") || name.starts_with("127.") || name == "::1" ||
         name == "[::1]";
}

// Checks the server's certificate before the request leaves: a refused server gets
// nothing, not even the request's headers.
void CALLBACK on_status(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !context) return;
  auto& hop = *reinterpret_cast<Exchange::Hop*>(context);
  // The handle comparison ensures that only the request this hop still owns is checked, and only
  // until it has been refused.
  if (hop.refused || hop.request.get() != request) return;
  Result<void> trusted = check_server_certificate(request, hop.host, hop.bundle);
  if (trusted) return;
  // The reason is stored for send_hop, which reads it once WinHttpSendRequest returns and prefers
  // it to WinHTTP's own error. release() empties hop.request, so its destructor doesn't close the
  // handle a second time.
  hop.refused = trusted.error();
  ::WinHttpCloseHandle(hop.request.release());
}

bool has_scheme(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  // A colon further on is no scheme: in "a/b:c" the slash isn't allowed before it, so the value is
  // relative.
  return std::all_of(text.begin(), text.begin() + static_cast<long>(colon), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// A Location value made absolute against the address that answered with it.
std::string resolve_location(const std::string& base, const std::string& location) {
  if (has_scheme(location)) return location;
  const std::size_t scheme_end = base.find("://");
  // Keeps the scheme and its colon: "https:" followed by "//host/path".
  if (location.starts_with("//")) return base.substr(0, scheme_end + 1) + location;
  const std::size_t path_at = base.find('/', scheme_end + 3);
  const std::string origin = base.substr(0, path_at);
  if (location.starts_with("/")) return origin + location;
  std::string path = path_at == std::string::npos ? "/" : base.substr(path_at);
  path = path.substr(0, path.find_first_of("?#"));
  if (location.starts_with("?")) return origin + path + location;
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// The hop's limits, none past the deadline; nothing once it has passed.
std::optional<Exchange::Limits> limits_before(const Exchange::Limits& limits,
                                              const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  if (!deadline) return limits;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  // The cast drops fractions, so less than a millisecond left counts as passed. With 4 s left,
  // limits of 10 s and 30 s both become 4 s.
  if (left.count() <= 0) return std::nullopt;
  return Exchange::Limits{std::min(limits.connect, left), std::min(limits.receive, left)};
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

Exchange::Exchange(Exchange&&) noexcept = default;
Exchange& Exchange::operator=(Exchange&&) noexcept = default;
Exchange::~Exchange() {
  // Handles are closed child first: request, connection, then session_, which is destroyed after
  // this body. hop_ is null when nothing was sent or the object was moved from.
  if (hop_) {
    hop_->request.reset();
    hop_->connection.reset();
  }
}

Result<Exchange> Exchange::open(const std::map<std::string, std::string>& headers) {
  const std::string* agent = header_value(headers, "User-Agent");
  const std::wstring user_agent = widen(agent ? *agent : "Zelvin/1.0");
  // The system's proxy settings, automatic proxy configuration included.
  Handle session(::WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.get()) {  // a system without automatic proxy: its configured proxy
    session.reset(::WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session.get()) return fail(error_text(::GetLastError()));
  Exchange exchange;
  exchange.session_ = std::move(session);
  for (const auto& [name, value] : headers) {
    // WinHTTP adds the session's user agent to each request, so the header isn't kept for send_hop
    // to add again.
    if (lower(name) != "user-agent") exchange.headers_[name] = value;
  }
  return exchange;
}

Result<void> Exchange::send(const std::string& url, const std::string* post_body, bool follow_redirects,
                            Limits limits, std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::string current = url;
  std::string method = post_body ? "POST" : "GET";
  // Points into the caller's string, which must last for the whole call: a 307 or 308 sends it
  // again.
  const std::string* body = post_body;
  // Lets the same Exchange send to another host later, with that one as the first host.
  first_host_.clear();
  for (int redirects = 0;; ++redirects) {
    const std::optional<Limits> hop_limits = limits_before(limits, deadline);
    if (!hop_limits) return fail("délai dépassé");
    Result<void> sent = send_hop(current, method, body, *hop_limits);
    if (!sent) return sent;
    // A redirect that isn't followed, or that has no Location, is a success: the caller gets its
    // status and body.
    if (!follow_redirects || !is_redirect(status_)) return {};
    const std::optional<std::wstring> location = header(WINHTTP_QUERY_LOCATION);
    if (!location || location->empty()) return {};
    // Tested after the response, so up to 11 requests leave: the first and 10 redirects. A
    // redirect in answer to the eleventh fails.
    if (redirects == MAX_REDIRECTS) return fail("plus de " + std::to_string(MAX_REDIRECTS) + " redirections");
    const std::string next = resolve_location(current, narrow(*location));
    if (lower(next.substr(0, 8)) != "https://") return fail("redirection refusée vers " + next + " : https seulement");
    // As browsers do: a 303, or a 301/302 after a POST, is followed with a GET.
    if (status_ == 303 || ((status_ == 301 || status_ == 302) && method == "POST")) {
      method = "GET";
      body = nullptr;
    }
    current = next;
  }
}

Result<void> Exchange::send_hop(const std::string& url, const std::string& method, const std::string* body,
                                Limits limits) {
  // Closes the previous hop, and clears its status so that a failure below doesn't leave the old
  // one in place.
  hop_.reset();
  status_ = 0;
  std::wstring wide_url = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer makes WinHttpCrackUrl point into wide_url instead of
  // copying. The parts are therefore not null-terminated, are read with their lengths, and last
  // only as long as wide_url.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts)) {
    return fail("adresse invalide : " + error_text(::GetLastError()));
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return fail("adresse invalide : seuls http et https sont pris en charge");
  }
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  auto hop = std::make_unique<Hop>();
  hop->host.assign(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";
  // The extra info holds the query and the fragment, and a fragment is not sent to servers:
  // "/a?b=1#c" becomes "/a?b=1".
  const std::size_t fragment = target.find(L'#');
  if (fragment != std::wstring::npos) target.resize(fragment);
  const std::string host_name = lower(narrow(hop->host));
  if (first_host_.empty()) first_host_ = host_name;
  const bool first_host = host_name == first_host_;

  hop->connection.reset(::WinHttpConnect(session_.get(), hop->host.c_str(), parts.nPort, 0));
  if (!hop->connection.get()) return fail(error_text(::GetLastError()));
  const std::wstring verb = widen(method);
  hop->request.reset(::WinHttpOpenRequest(hop->connection.get(), verb.c_str(), target.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          secure ? WINHTTP_FLAG_SECURE : 0));
  HINTERNET request = hop->request.get();
  if (!request) return fail(error_text(::GetLastError()));

  const DWORD connect_ms = clamp_ms(limits.connect);
  DWORD receive_ms = clamp_ms(limits.receive);
  // Left to itself, WinHTTP would follow redirects inside the request, and send would not see them
  // to check for https or count them.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  // `set` turns false at the first call that fails and the later steps are then skipped, so
  // GetLastError below still describes that call.
  bool set = ::WinHttpSetTimeouts(request, static_cast<int>(connect_ms), static_cast<int>(connect_ms),
                                  static_cast<int>(receive_ms), static_cast<int>(receive_ms)) &&
             ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive_ms, sizeof receive_ms) &&
             ::WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  // A proxy would look for a loopback address on its own machine, so these hosts are reached
  // directly.
  if (set && is_loopback(hop->host)) {
    WINHTTP_PROXY_INFO direct{};
    direct.dwAccessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
    set = ::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &direct, sizeof direct);
  }
  const std::filesystem::path& bundle = environment().ca_bundle;
  if (set && secure && !bundle.empty()) {
    // The system's store is not asked; on_status checks the chain against the bundle
    // before anything is sent.
    hop->bundle = bundle;
    // Without this flag WinHTTP would itself refuse a chain whose root is known only to the
    // bundle. Its checks of the name and dates stay on.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    // The address of the Hop itself, which doesn't change when the unique_ptr is moved into hop_
    // below.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(hop.get());
    set = ::WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags) &&
          ::WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) &&
          ::WinHttpSetStatusCallback(request, on_status, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0) !=
              WINHTTP_INVALID_STATUS_CALLBACK;
  }
  for (const auto& [name, value] : headers_) {
    if (!set) break;
    const std::string key = lower(name);
    // The comparison is with the first host, not the previous one, so a redirect that comes back
    // to it gets both headers again.
    if (!first_host && (key == "authorization" || key == "cookie")) continue;
    const std::wstring line = widen(name + ": " + value);
    set = ::WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                     WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
  }
  if (!set) return fail(error_text(::GetLastError()));

  // Any return before this point destroys the new hop and leaves hop_ null, so that read answers
  // with an error.
  hop_ = std::move(hop);
  const DWORD length = body ? static_cast<DWORD>(body->size()) : 0;
  const BOOL sent = ::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                         body ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA, length,
                                         length, 0);
  // Taken at once, before another call can replace it.
  const DWORD send_error = ::GetLastError();
  // Comes first because on_status has then closed `request`, which must not be used again.
  if (hop_->refused) return fail(*hop_->refused);
  if (!sent) return fail(error_text(send_error));
  if (!::WinHttpReceiveResponse(request, nullptr)) return fail(error_text(::GetLastError()));

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return fail(error_text(::GetLastError()));
  }
  status_ = static_cast<long>(status);
  return {};
}

std::optional<std::wstring> Exchange::header(DWORD query) const {
  if (!hop_ || !hop_->request.get()) return std::nullopt;
  DWORD size = 0;
  ::WinHttpQueryHeaders(hop_->request.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
  // The call without a buffer is meant to fail, giving the size needed in bytes. Any other error,
  // such as a header that isn't there, means no value.
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(hop_->request.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  // The first size counts the terminator and the second doesn't: "text/html" asks for 20 bytes, so
  // 10 characters, then reports 18, which leaves 9.
  value.resize(size / sizeof(wchar_t));
  return value;
}

std::string Exchange::content_type() const {
  const std::optional<std::wstring> value = header(WINHTTP_QUERY_CONTENT_TYPE);
  return value ? narrow(*value) : std::string();
}

std::optional<unsigned long long> Exchange::content_length() const {
  // With a transfer coding, the length of the body isn't given by Content-Length.
  if (const auto coding = header(WINHTTP_QUERY_TRANSFER_ENCODING); coding && !coding->empty()) return std::nullopt;
  const std::optional<std::wstring> value = header(WINHTTP_QUERY_CONTENT_LENGTH);
  // stoull alone would accept a sign, leading blanks or trailing text. A number of digits too
  // large for it throws, and gives nothing as well.
  if (!value || value->empty() || value->find_first_not_of(L"0123456789") != std::wstring::npos) return std::nullopt;
  try {
    return std::stoull(narrow(*value));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Result<std::size_t> Exchange::read(char* buffer, std::size_t size, std::chrono::milliseconds limit) {
  if (!hop_ || !hop_->request.get()) return fail("requête fermée");
  HINTERNET request = hop_->request.get();
  // Set again at each call, so this read's limit replaces the one given to send or to an earlier
  // read.
  DWORD ms = clamp_ms(limit);
  ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
  DWORD available = 0;
  // This is where the wait takes place; 0 available bytes mean the end of the body.
  if (!::WinHttpQueryDataAvailable(request, &available)) return fail(error_text(::GetLastError()));
  if (available == 0) return std::size_t{0};
  DWORD got = 0;
  // Asks for no more than has arrived: with 8192 bytes available and room for 4096, 4096 are read
  // and the rest is left for the next call. `size` must be above 0, or the result would look like
  // the end.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>({size, available, INT_MAX}));
  if (!::WinHttpReadData(request, buffer, want, &got)) return fail(error_text(::GetLastError()));
  return static_cast<std::size_t>(got);
}

}  // namespace zelvin::core::winhttp
