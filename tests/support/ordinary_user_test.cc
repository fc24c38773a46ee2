// A child run as the ordinary user that ends without answering fails the test, saying how
// it ended and what it printed; only a machine that can't make an ordinary user skips.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/ordinary_user.h"

namespace zelvin::testkit {
namespace {

using ::testing::HasSubstr;

TEST(RunAsOrdinaryUser, AChildThatEndsWithoutAnsweringFailsTheTestWithWhatItPrinted) {
  const std::string uid = std::to_string(::geteuid() == 0 ? 65534 : ::geteuid());
  const auto answer = run_as_ordinary_user([] { return std::to_string(::geteuid()) + " répond"; });
  if (!answer) return;  // skipped
  EXPECT_EQ(*answer, uid + " répond");

  const struct {
    std::string (*body)();
    const char* how;
  } cases[] = {
      {[]() -> std::string {
         std::fputs("avant abort\n", stderr);
         std::abort();
       },
       "ended by signal 6"},
      {[]() -> std::string {
         std::fputs("avant SIGKILL\n", stderr);
         ::raise(SIGKILL);
         return "never";
       },
       "ended by signal 9"},
      // What a sanitizer does after its report.
      {[]() -> std::string {
         std::printf("avant exit 1\n");
         std::exit(1);
       },
       "exited with code 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ::testing::TestPartResultArray failures;
    {
      const ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      EXPECT_EQ(run_as_ordinary_user(c.body), std::nullopt);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    EXPECT_THAT(failures.GetTestPartResult(0).message(), HasSubstr(c.how));
    EXPECT_THAT(failures.GetTestPartResult(0).message(), HasSubstr("it printed:\navant "));
  }
}

}  // namespace
}  // namespace zelvin::testkit
