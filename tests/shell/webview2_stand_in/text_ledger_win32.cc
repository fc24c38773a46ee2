#include "tests/shell/webview2_stand_in/text_ledger_win32.h"

#include <objbase.h>

#include <mutex>
#include <set>

#include "shell/window_com_win32.h"

namespace zelvin::webview2_stand_in {
namespace {

struct Ledger {
  std::mutex mutex;
  std::set<const void*> held;   // handed out, not freed yet
  std::set<const void*> freed;  // handed out and freed, until the memory is handed out anew
  std::size_t handed_out = 0;
  std::size_t freed_count = 0;
  std::size_t freed_again = 0;
};

Ledger& ledger() {
  static Ledger* one = new Ledger;  // still there for the frees made at the process's end
  return *one;
}

// Sees every allocation and free of COM's task allocator; changes none of them.
class Spy final : public IMallocSpy {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override {
    std::lock_guard lock(ledger().mutex);
    ledger().freed.erase(actual);
    return actual;
  }
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
    Ledger& book = ledger();
    std::lock_guard lock(book.mutex);
    if (book.held.erase(request) != 0) {
      book.freed.insert(request);
      ++book.freed_count;
    } else if (book.freed.contains(request)) {
      ++book.freed_again;
    }
    return request;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** new_request, BOOL) override {
    *new_request = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

void watch_frees() {
  static const HRESULT registered = ::CoRegisterMallocSpy(new Spy);
  (void)registered;
}

}  // namespace

LPWSTR hand_out_text(const std::wstring& text) {
  watch_frees();
  LPWSTR copy = shell::win32::co_text(text);
  if (copy == nullptr) return nullptr;
  Ledger& book = ledger();
  std::lock_guard lock(book.mutex);
  book.held.insert(copy);
  book.freed.erase(copy);
  ++book.handed_out;
  return copy;
}

json text_counts() {
  Ledger& book = ledger();
  std::lock_guard lock(book.mutex);
  return {{"handed_out", book.handed_out}, {"freed", book.freed_count}, {"freed_again", book.freed_again}};
}

}  // namespace zelvin::webview2_stand_in
