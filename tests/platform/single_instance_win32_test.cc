// The claim on a root on Windows: a mutex in the PC's namespace that every session shares,
// and one of the session's own. Wine has one session: a Zelvin of another session is played
// by a mutex that holds only the PC's name.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/single_instance.h"
#include "tests/support/temp_dir.h"

namespace zelvin::platform {
namespace {

TEST(SingleInstanceWin32, TheClaimIsNamedForThePcAndForTheSession) {
  testkit::TempDir dir;
  const auto root = dir.path() / "Zelvin";
  const std::string key = instance_key(root);
  EXPECT_EQ(pc_instance_mutex(root), L"Global\\Zelvin-" + std::wstring(key.begin(), key.end()));
  EXPECT_EQ(session_instance_mutex(root), L"Local\\Zelvin-" + std::wstring(key.begin(), key.end()));
}

TEST(SingleInstanceWin32, AClaimHeldOnlyUnderThePcsNameIsAnotherSessions) {
  testkit::TempDir dir;
  // Another user's mutex refuses to be opened: one that lets no one in plays it.
  SECURITY_DESCRIPTOR closed{};
  ::InitializeSecurityDescriptor(&closed, SECURITY_DESCRIPTOR_REVISION);
  ACL empty{};
  ::InitializeAcl(&empty, sizeof empty, ACL_REVISION);
  ::SetSecurityDescriptorDacl(&closed, TRUE, &empty, FALSE);
  SECURITY_ATTRIBUTES another_user{sizeof another_user, &closed, FALSE};
  struct Case {
    const char* holder;
    SECURITY_ATTRIBUTES* attributes;
  };
  for (const Case& c : {Case{"this user", nullptr}, Case{"another user", &another_user}}) {
    SCOPED_TRACE(c.holder);
    const auto root = dir.path() / c.holder;
    HANDLE other_session = ::CreateMutexW(c.attributes, FALSE, pc_instance_mutex(root).c_str());
    ASSERT_NE(other_session, nullptr);
    EXPECT_EQ(claim_single_instance(root), InstanceClaim::held_elsewhere);
    EXPECT_EQ(claim_single_instance(root), InstanceClaim::held_elsewhere) << "a refused claim kept a name";
    ::CloseHandle(other_session);
    EXPECT_EQ(claim_single_instance(root), InstanceClaim::claimed);
    EXPECT_EQ(claim_single_instance(root), InstanceClaim::held_here);
  }
}

}  // namespace
}  // namespace zelvin::platform
