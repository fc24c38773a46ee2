// Closing the window once the page's storage has settled.
#include <memory>

#include "shell/window_state_gtk.h"

namespace zelvin::shell {
namespace {

// What the page writes to local storage travels from the web process to the network process
// in messages of its own, sent after the script has gone on; a close that ends the program
// before they arrive loses them. The page's storage requests are served in the order they
// were made, so the answer to one made at the close comes after every earlier write.
constexpr const char* STORAGE_SETTLE_SCRIPT =
    "if (globalThis.indexedDB && indexedDB.databases) await indexedDB.databases(); return true;";

using SharedState = std::shared_ptr<GtkWindowBackend::State>;

void let_window_go(GtkWindowBackend::State& state) {
  if (state.settled) return;
  state.settled = true;
  if (state.close_limit != 0) g_source_remove(state.close_limit);
  state.close_limit = 0;
  if (state.window != nullptr) gtk_widget_destroy(state.window);
}

void on_storage_settled(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<SharedState> state(static_cast<SharedState*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  let_window_go(**state);
}

gboolean on_close_limit(gpointer data) {
  auto& state = **static_cast<SharedState*>(data);
  state.close_limit = 0;
  let_window_go(state);
  return G_SOURCE_REMOVE;
}

}  // namespace

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto& state = *static_cast<GtkWindowBackend::State*>(data);
  if (state.settled) return FALSE;
  if (state.closing) return TRUE;
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&state.view));
  if (view == nullptr) return FALSE;
  state.closing = true;
  webkit_web_view_call_async_javascript_function(view, STORAGE_SETTLE_SCRIPT, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_storage_settled, new SharedState(state.shared_from_this()));
  g_object_unref(view);
  state.close_limit = g_timeout_add_full(G_PRIORITY_DEFAULT, state.storage_settle_limit_ms, on_close_limit,
                                         new SharedState(state.shared_from_this()),
                                         [](gpointer p) { delete static_cast<SharedState*>(p); });
  return TRUE;
}

void drop_pending_close(GtkWindowBackend::State& state) {
  state.settled = true;
  if (state.close_limit != 0) g_source_remove(state.close_limit);
  state.close_limit = 0;
}

}  // namespace zelvin::shell
