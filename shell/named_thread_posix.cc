#include <pthread.h>

#include <cstring>
#include <string>

#include "shell/named_thread.h"

namespace zelvin::shell {
namespace {

void* trampoline(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

Result<void> run_on_named_thread(const char* name, std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr); error != 0) return fail(std::strerror(error));
  int error = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attr, trampoline, &body);
  pthread_attr_destroy(&attr);
  if (error != 0) return fail(std::strerror(error));
  // Linux keeps 15 bytes of a thread's name; a longer one is only cut in tools' views.
  char shown[16] = {};
  std::strncpy(shown, name, sizeof shown - 1);
  pthread_setname_np(thread, shown);
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace zelvin::shell
