#include "core/http.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/https_link.h"
#include "tests/core/https_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_files.h"
#include "tests/support/under_wine.h"

namespace zelvin::core {
namespace {

class HttpGet : public testkit::HttpsFixture {
 protected:
  Result<HttpResponse> get(const std::string& path, const HttpRequestOptions& options = {}) {
    Result<HttpClient> client = http_client();
    if (!client) return fail(client.error());
    return client->get(url(path), options);
  }
};

// Links that services name: https in any letter case, nothing else; the refusal names the link.
TEST(HttpsLink, OnlyHttpsIsFollowed) {
  for (const char* link : {"https://piston-data.mojang.com/v1/x.jar", "HTTPS://a", "Https://a"}) {
    EXPECT_TRUE(is_https_link(link)) << link;
    EXPECT_TRUE(require_https_link(link)) << link;
  }
  for (const char* link : {"http://piston-data.mojang.com/v1/x.jar", "https:/a", " https://a", "ftp://a", "x", ""}) {
    EXPECT_FALSE(is_https_link(link)) << link;
  }
  Result<void> refused = require_https_link("http://a.example/x.jar");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Adresse refusée (HTTPS requis): http://a.example/x.jar");
}

// An https link holding a control character is refused too, quoted without it.
TEST(HttpsLink, AControlCharacterIsRefused) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"https://a.example/x.jar\0.evil"s, "https://a.example/x.jar .evil"},
      {"https://a.example/\nx.jar", "https://a.example/ x.jar"},
      {"https://a.example/\tx.jar", "https://a.example/ x.jar"},
      {"https://a.example/x\x7f.jar", "https://a.example/x .jar"},
      {"https://a.example/x\x1f.jar", "https://a.example/x .jar"},
      {"https://a.example/x.jar\r", "https://a.example/x.jar "},
  };
  for (const auto& [link, quoted] : cases) {
    Result<void> refused = require_https_link(link);
    ASSERT_FALSE(refused) << quoted;
    EXPECT_EQ(refused.error(), "Adresse refusée (caractère de contrôle): " + quoted);
  }
  EXPECT_TRUE(require_https_link("https://a.example/x%00y.jar?é=~ !"));
}

TEST_F(HttpGet, StatusAndReason) {
  const std::pair<long, const char*> cases[] = {
      {200, "OK"}, {404, "Not Found"}, {500, "Internal Server Error"}, {418, "I'm a teapot"}, {299, "<unknown status code>"}};
  for (const auto& [status, reason] : cases) {
    Result<HttpResponse> response = get("/status/" + std::to_string(status));
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, status);
    EXPECT_EQ(response->reason, reason);
    EXPECT_EQ(response->body, "body of the status");
  }
}

TEST_F(HttpGet, BodyDecodedByCharset) {
  EXPECT_EQ(get("/latin1").value().body, "été");
  EXPECT_EQ(get("/bad-utf8").value().body, "a\xEF\xBF\xBD" "b");
}

TEST_F(HttpGet, UserAgentUnlessCallerSetsOne) {
  EXPECT_EQ(get("/ua").value().body, "Zelvin/1.0");
  HttpRequestOptions options;
  options.headers["User-Agent"] = "Zelvin/1.0 (contact@example.org)";
  EXPECT_EQ(get("/ua", options).value().body, "Zelvin/1.0 (contact@example.org)");
}

TEST_F(HttpGet, RedirectsOnlyToHttpsAndAtMostTen) {
  EXPECT_EQ(get("/hop/10").value().body, "arrived");
  EXPECT_FALSE(get("/hop/11").ok());
  Result<HttpResponse> to_http = get("/redirect-http");
  ASSERT_FALSE(to_http.ok());
  EXPECT_NE(to_http.error().find("http"), std::string::npos) << to_http.error();
  EXPECT_EQ(to_http.error().find("secret"), std::string::npos) << to_http.error();
  EXPECT_LE(to_http.error().size(), 320u) << to_http.error();
}

TEST_F(HttpGet, RequestTimeout) {
  HttpRequestOptions options;
  options.timeout = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(get("/slow", options).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
}

// The request's limit counts once, across its redirects: each of these hops is held over
// half the limit, so a request that shares it can't ask for a third hop, while one that
// gave each hop the whole limit again would follow them all to the last, which never
// answers.
TEST_F(HttpGet, TheRequestLimitCoversEveryRedirect) {
  const auto limit = std::chrono::milliseconds(testkit::under_wine() ? 3000 : 1000);
  slow_hop_hold_ = limit * 6 / 10;
  HttpRequestOptions options;
  options.timeout = limit;
  Result<HttpResponse> late = get("/slow-hop/4", options);
  ASSERT_FALSE(late.ok());
  EXPECT_LE(slow_hop_hits_.load(), 2);
#ifdef _WIN32
  EXPECT_EQ(late.error(), "délai de " + std::to_string(limit.count()) + " ms dépassé");
#endif
}

// A body is read up to REPLY_BYTES_LIMIT: one of that size is read and parsed; one sent
// past it without end, or declared longer and never sent, fails at once, naming the link.
TEST_F(HttpGet, AReplyPastTheLimitFailsAtOnce) {
  Result<HttpClient> client = http_client();
  ASSERT_TRUE(client.ok());
  Result<HttpClient::JsonReply> whole = client->get_json(url("/at-limit"));
  ASSERT_TRUE(whole.ok()) << whole.error();
  ASSERT_TRUE(whole->value.has_value()) << whole->parse_error;
  EXPECT_EQ((*whole->value)[0].get_ref<const std::string&>().size(), REPLY_BYTES_LIMIT - 4);

  for (const char* path : {"/endless", "/declared-big"}) {
    Result<HttpClient::JsonReply> refused = client->get_json(url(path));
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.error(), "Réponse trop grande (plus de 32 Mo) : " + url(path));
  }
}

TEST_F(HttpGet, TlsRefusedWithoutTheTestCa) {
  Environment env = environment();
  env.ca_bundle.clear();
  set_environment(env);
  EXPECT_FALSE(get("/file").ok());
}

// Only the bundle's CA vouches for a server.
TEST_F(HttpGet, TlsRefusedWithAnotherCa) {
  Environment env = environment();
  env.ca_bundle = server_.other_ca_bundle();
  set_environment(env);
  EXPECT_FALSE(get("/file").ok());
  EXPECT_FALSE(download_file(url("/file"), root_.root() / "f").ok());
  EXPECT_FALSE(std::filesystem::exists(root_.root() / "f"));
}

// A server that is not vouched for gets nothing, not even the request's headers.
TEST_F(HttpGet, NothingSentToAServerRefused) {
  if (testkit::under_wine()) {
    GTEST_SKIP() << "wine's WinHTTP still sends a request whose handle its status callback closed";
  }
  Environment env = environment();
  env.ca_bundle = server_.other_ca_bundle();
  set_environment(env);
  Result<HttpClient> client = http_client();
  ASSERT_TRUE(client.ok());
  HttpRequestOptions options;
  options.headers["Authorization"] = "Bearer s3cret";
  EXPECT_FALSE(client->post_json(url("/echo"), json::object(), options).ok());
  EXPECT_EQ(echo_hits_, 0);
}

// A proxy set in the environment is never used for loopback addresses.
TEST_F(HttpGet, NoProxyForLoopback) {
  std::vector<std::unique_ptr<testkit::ScopedEnv>> proxies;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy"}) {
    proxies.push_back(std::make_unique<testkit::ScopedEnv>(name, "http://127.0.0.1:9"));
  }
  proxies.push_back(std::make_unique<testkit::ScopedEnv>("no_proxy", "example.org"));
  Result<HttpResponse> response = get("/status/200");
  ASSERT_TRUE(response.ok()) << response.error();
}

TEST_F(HttpGet, Json) {
  Result<HttpClient> client = http_client();
  ASSERT_TRUE(client.ok());
  Result<HttpClient::JsonReply> reply = client->get_json(url("/json"));
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->value, json::parse(R"({"a": [1, "é"]})"));
  Result<HttpClient::JsonReply> html = client->get_json(url("/notjson"));
  ASSERT_TRUE(html.ok());
  EXPECT_FALSE(html->value.has_value());
  EXPECT_FALSE(html->parse_error.empty());
}

TEST_F(HttpGet, PostJsonSendsCompactJsonWithItsType) {
  Result<HttpClient> client = http_client();
  ASSERT_TRUE(client.ok());
  const json body = {{"b", {1, 2}}, {"a", "é \"x\""}};
  HttpRequestOptions options;
  options.headers["Authorization"] = "Bearer s3cret";
  Result<HttpClient::JsonReply> reply = client->post_json(url("/echo"), body, options);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 201);
  ASSERT_TRUE(reply->value.has_value()) << reply->parse_error;
  EXPECT_EQ((*reply->value)["body"], R"({"a":"é \"x\"","b":[1,2]})");
  EXPECT_EQ((*reply->value)["content_type"], "application/json");
  EXPECT_EQ((*reply->value)["user_agent"], "Zelvin/1.0");
  EXPECT_EQ((*reply->value)["auth"], "Bearer s3cret");
}

TEST_F(HttpGet, RedirectNotFollowedWhenAsked) {
  HttpRequestOptions stay;
  stay.follow_redirects = false;
  Result<HttpResponse> redirect = get("/hop/1", stay);
  ASSERT_TRUE(redirect.ok()) << redirect.error();
  EXPECT_EQ(redirect->status, 307);
  EXPECT_EQ(get("/hop/1").value().body, "arrived");  // followed by default

  Result<HttpClient> client = http_client();
  ASSERT_TRUE(client.ok());
  Result<HttpClient::JsonReply> post = client->post_json(url("/post-redirect"), json::object(), stay);
  ASSERT_TRUE(post.ok()) << post.error();
  EXPECT_EQ(post->status, 307);
  EXPECT_EQ(echo_hits_, 0);
  Result<HttpClient::JsonReply> followed = client->post_json(url("/post-redirect"), {{"k", 1}});
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(followed->status, 201);
  EXPECT_EQ(echo_hits_, 1);
}

// Under wine the server is a plain one behind the TLS relay, which can only pass on a kept
// connection's end after the server has closed it; wine's WinHTTP would send its next
// request on that connection and fail it. So no connection is kept there.
TEST_F(HttpGet, UnderWineEachRequestHasAConnectionOfItsOwn) {
  if (!testkit::under_wine()) GTEST_SKIP() << "the HTTPS server has a relay in front of it under wine only";
  const std::string first = get("/peer-port").value().body;
  const std::string second = get("/peer-port").value().body;
  const std::string third = get("/peer-port").value().body;
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
}

// Wine's WinHTTP keeps a connection whose answer was read to its end for the next request
// to the same server, across sessions. With a server that keeps its connections, a
// download and a request after the first go over the first one's connection, and are
// answered whole.
TEST_F(HttpGet, UnderWineAKeptConnectionCarriesTheNextRequests) {
  if (!testkit::under_wine()) GTEST_SKIP() << "curl keeps no connection from one request to the next";
  testkit::TlsTestServer kept;
  kept.keep_connections();
  kept.server().Get("/peer-port", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  kept.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(testkit::pattern(FILE_SIZE), "application/octet-stream");
  });
  kept.start();
  core::Environment env = core::environment();
  env.ca_bundle = kept.ca_bundle();
  core::set_environment(env);
  const auto fetch = [&](const std::string& path) {
    Result<HttpClient> client = http_client();
    if (!client) return "(" + client.error() + ")";
    Result<HttpResponse> got = client->get(kept.base_url() + path);
    return got ? got->body : "(" + got.error() + ")";
  };

  const std::string first = fetch("/peer-port");
  const std::filesystem::path file = root_.root() / "kept.bin";
  const Result<void> downloaded = download_file(kept.base_url() + "/file", file);
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_TRUE(testkit::read_bytes(file) == testkit::pattern(FILE_SIZE)) << "the file came whole";
  EXPECT_EQ(fetch("/peer-port"), first) << "the requests went over one connection";
}

}  // namespace
}  // namespace zelvin::core
