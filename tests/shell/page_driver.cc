/*
 * Drives a live GTK window by turning the default main loop by hand on the calling thread.
 * run_in_page starts an asynchronous script call, then relies on spin_until to turn the loop until
 * the callback marks the call as done. click only sends X events and returns, so a caller that
 * wants to see its effect must turn the loop afterwards.
 */
#include "tests/shell/page_driver.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace zelvin::shelltest {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the loop now and then, so the deadline is seen even when nothing happens.
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Asked before the first turn, so a condition that already holds returns true without handling
  // any event.
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  // The tick returns G_SOURCE_CONTINUE and would go on firing after the wait if it were not
  // removed here.
  g_source_remove(tick);
  return held;
}

ScriptResult run_in_page(WebKitWebView* view, const std::string& body) {
  struct Pending {
    bool done = false;
    ScriptResult result;
  };
  // Shared with the callback, which may come after a time-out.
  auto pending = std::make_shared<Pending>();
  // The null world name picks the page's own script world, so a body can reach the page's globals.
  // The null cancellable means that a call which timed out here still runs on in the page.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        // Takes over the heap-allocated shared_ptr and frees it on return; the waiter's own copy
        // keeps the result alive.
        std::unique_ptr<std::shared_ptr<Pending>> holder(static_cast<std::shared_ptr<Pending>*>(data));
        Pending* pending = holder->get();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value == nullptr) {
          pending->result.error = error ? error->message : "no result";
          if (error) g_error_free(error);
        } else {
          pending->result.ok = true;
          // undefined has no JSON form, so such a result is ok with a null value.
          if (!jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            if (text) pending->result.value = json::parse(text);
            g_free(text);
          }
          g_object_unref(value);
        }
        pending->done = true;
      },
      new std::shared_ptr<Pending>(pending));
  if (!spin_until([&] { return pending->done; })) pending->result.error = "the page did not answer in time";
  return pending->result;
}

void click(WebKitWebView* view, int x, int y, unsigned button, GdkModifierType modifiers) {
  // Through the X server's test extension, so the events are as real as the user's.
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(view)));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &origin_x, &origin_y);
  std::vector<KeyCode> keys;
  if (modifiers & GDK_CONTROL_MASK) keys.push_back(XKeysymToKeycode(display, XK_Control_L));
  if (modifiers & GDK_SHIFT_MASK) keys.push_back(XKeysymToKeycode(display, XK_Shift_L));
  if (modifiers & GDK_MOD1_MASK) keys.push_back(XKeysymToKeycode(display, XK_Alt_L));
  XTestFakeMotionEvent(display, -1, origin_x + x, origin_y + y, CurrentTime);
  // Modifiers go down before the button and come up after it, so the press and the release both
  // carry them.
  for (KeyCode key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  for (KeyCode key : keys) XTestFakeKeyEvent(display, key, False, CurrentTime);
  XFlush(display);
}

}  // namespace zelvin::shelltest
