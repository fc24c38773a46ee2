#pragma once
// Internal to the Linux window: what the window, its web view and its close share.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "shell/window_gtk.h"

namespace zelvin::shell {

struct GtkWindowBackend::State : std::enable_shared_from_this<State> {
  State() { g_weak_ref_init(&view, nullptr); }
  ~State() { g_weak_ref_clear(&view); }

  GtkWidget* window = nullptr;
  WebKitUserContentManager* content = nullptr;  // a reference of our own
  GWeakRef view;
  // Counts the documents the view has shown: an answer goes only to the document that asked.
  std::uint64_t generation = 0;
  Observer observer;
  std::string label;
  const CommandChannel* channel = nullptr;
  // A close waits for the page's storage to settle (see on_delete_event): `closing` once it
  // was asked for, `settled` once the window may go.
  bool closing = false;
  bool settled = false;
  guint close_limit = 0;
  // The longest a close waits for the page: a page that never answers (a script stuck in a
  // loop) still lets the window go.
  guint storage_settle_limit_ms = 10000;
};

// The window's "delete-event": the window goes once the page's storage has settled, or at
// a bounded wait.
gboolean on_delete_event(GtkWidget* window, GdkEvent* event, gpointer state);
// Ends a close still waiting for the page, as the window goes with its backend: the page's
// answer may come later and finds no window.
void drop_pending_close(GtkWindowBackend::State& state);

}  // namespace zelvin::shell
