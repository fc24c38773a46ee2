#include <windows.h>

#include "platform/single_instance.h"

namespace zelvin::platform {
namespace {

std::wstring mutex_name(const wchar_t* space, const std::filesystem::path& root) {
  const std::string key = instance_key(root);
  return std::wstring(space) + L"\\Zelvin-" + std::wstring(key.begin(), key.end());
}

struct Opened {
  HANDLE handle = nullptr;
  bool taken = false;  // another process made it first
};

// Makes the mutex `name`, or opens the one another process made. One that another user
// made refuses to be opened: it is taken all the same.
Opened make_mutex(const std::wstring& name) {
  HANDLE handle = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (handle == nullptr) return {nullptr, ::GetLastError() == ERROR_ACCESS_DENIED};
  return {handle, ::GetLastError() == ERROR_ALREADY_EXISTS};
}

void close(const Opened& opened) {
  if (opened.handle != nullptr) ::CloseHandle(opened.handle);
}

}  // namespace

std::wstring pc_instance_mutex(const std::filesystem::path& root) { return mutex_name(L"Global", root); }

std::wstring session_instance_mutex(const std::filesystem::path& root) { return mutex_name(L"Local", root); }

InstanceClaim claim_single_instance(const std::filesystem::path& root, const InstanceLockFolders&) {
  // The session's name first: a start that finds it meets a Zelvin of its own session,
  // whichever of the two made the PC's name.
  const Opened session = make_mutex(session_instance_mutex(root));
  if (session.taken) {
    close(session);
    return InstanceClaim::held_here;
  }
  const Opened pc = make_mutex(pc_instance_mutex(root));
  if (pc.taken) {
    close(session);
    close(pc);
    return InstanceClaim::held_elsewhere;
  }
  // Both stay open until this process ends: the system then lets the names go.
  return InstanceClaim::claimed;
}

}  // namespace zelvin::platform
