// core's HTTP on WinHTTP: whole-body requests and streamed downloads.

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "core/environment.h"
#include "core/http_backend.h"
#include "core/winhttp_exchange_win32.h"

namespace zelvin::core {

namespace {

using Clock = std::chrono::steady_clock;
using winhttp::Exchange;

constexpr std::size_t CHUNK_BYTES = 256 * 1024;

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// A body that ends before its declared length came is cut, not complete.
Result<void> check_length(const Exchange& exchange, unsigned long long received) {
  const std::optional<unsigned long long> declared = exchange.content_length();
  if (declared && received != *declared) {
    return fail("réponse incomplète : " + std::to_string(received) + " octets reçus sur " + std::to_string(*declared) +
                " annoncés");
  }
  return {};
}

}  // namespace

Result<void> http_library_ready() { return {}; }

Result<RawResponse> perform_request(const std::string& url, const HttpRequestOptions& options,
                                    const std::string* post_body) {
  const std::chrono::milliseconds limit = options.timeout.value_or(environment().waits.http_request_limit);
  const Clock::time_point deadline = Clock::now() + limit;
  const std::string late = "délai de " + std::to_string(limit.count()) + " ms dépassé";
  Result<Exchange> exchange = Exchange::open(options.headers);
  if (!exchange) return fail(exchange.error());
  // One limit for the whole request, redirects included.
  if (Result<void> sent = exchange->send(url, post_body, options.follow_redirects, {limit, limit}, deadline); !sent) {
    return fail(left_until(deadline).count() <= 0 ? late : sent.error());
  }
  RawResponse response;
  const std::optional<unsigned long long> declared = exchange->content_length();
  if (declared && *declared > REPLY_BYTES_LIMIT) {
    response.too_big = true;
    return response;
  }
  response.status = exchange->status();
  response.content_type = exchange->content_type();
  if (declared) response.bytes.reserve(static_cast<std::size_t>(*declared));
  std::vector<char> buffer(CHUNK_BYTES);
  for (;;) {
    const std::chrono::milliseconds left = left_until(deadline);
    if (left.count() <= 0) return fail(late);
    Result<std::size_t> got = exchange->read(buffer.data(), buffer.size(), left);
    if (!got) return fail(left_until(deadline).count() <= 0 ? late : got.error());
    if (*got == 0) break;
    if (*got > REPLY_BYTES_LIMIT - response.bytes.size()) {
      RawResponse refused;
      refused.too_big = true;
      return refused;
    }
    response.bytes.append(buffer.data(), *got);
  }
  if (Result<void> whole = check_length(*exchange, response.bytes.size()); !whole) return fail(whole.error());
  return response;
}

Result<void> fetch_into(const std::string& url, const std::map<std::string, std::string>& headers,
                        DownloadTarget& target) {
  const Waits& waits = environment().waits;
  // Fewer than `download_low_speed_bytes` per second over the window (whole seconds, at
  // least one) aborts; so does a window without any byte.
  const auto window = std::chrono::milliseconds(std::max<long long>(1, (waits.download_low_speed_window.count() + 999) / 1000) * 1000);
  Result<Exchange> exchange = Exchange::open(headers);
  if (!exchange) return fail(exchange.error());
  if (Result<void> sent = exchange->send(url, nullptr, true, {waits.download_connect_limit, window}); !sent) {
    return fail(sent.error());
  }
  if (!target.begin(exchange->status())) return fail("transfert arrêté");

  std::vector<char> buffer(CHUNK_BYTES);
  unsigned long long received = 0;
  Clock::time_point window_start = Clock::now();
  unsigned long long window_bytes = 0;
  const unsigned long long window_floor =
      static_cast<unsigned long long>(waits.download_low_speed_bytes) * static_cast<unsigned long long>(window.count() / 1000);
  for (;;) {
    Result<std::size_t> got = exchange->read(buffer.data(), buffer.size(), window);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    if (!target.write(buffer.data(), *got)) return fail("transfert arrêté");
    received += *got;
    window_bytes += *got;
    if (Clock::now() - window_start >= window) {
      if (window_bytes < window_floor) {
        return fail("transfert trop lent : moins de " + std::to_string(waits.download_low_speed_bytes) +
                    " octets par seconde pendant " + std::to_string(window.count() / 1000) + " s");
      }
      window_start = Clock::now();
      window_bytes = 0;
    }
  }
  return check_length(*exchange, received);
}

}  // namespace zelvin::core
