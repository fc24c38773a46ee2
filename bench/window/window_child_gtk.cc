#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/window/window_child.h"
#include "core/environment.h"
#include "platform/system.h"
#include "platform/utf8_path.h"
#include "shell/startup.h"
#include "shell/window_gtk.h"

namespace zelvin::bench {
namespace {

// Resolves once `ready` finds the element and the next two frames have been rendered.
constexpr const char* DRAWN_SCRIPT = R"js(
  const found = () => document.querySelector(selector);
  await new Promise((resolve) => {
    if (found()) return resolve();
    new MutationObserver((_, watch) => { if (found()) { watch.disconnect(); resolve(); } })
      .observe(document, { childList: true, subtree: true });
  });
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  return true;
)js";

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  static bool once = false;
  if (!once) say("shown");
  once = true;
  return FALSE;
}

// The page's answer goes out as one line; a failure as its message.
void answer(GObject* source, GAsyncResult* result, gpointer prefix) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  const std::string label = static_cast<const char*>(prefix);
  if (value == nullptr) {
    std::string text = error ? error->message : "no result";
    for (char& c : text) c = c == '\n' ? ' ' : c;
    say("error " + text);
  } else {
    char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
    say(label + (json ? json : "null"));
    g_free(json);
    g_object_unref(value);
  }
  if (error) g_error_free(error);
}

void run_in_page(WebKitWebView* view, const char* body, GVariant* args, const char* prefix) {
  webkit_web_view_call_async_javascript_function(view, body, -1, args, nullptr, nullptr, nullptr, answer,
                                                 const_cast<char*>(prefix));
}

// Once the page's document is there, waits for `selector` to be drawn.
void watch_drawn(WebKitWebView* view, const char* selector) {
  struct Watch {
    std::string selector;
    bool done = false;
  };
  auto* watch = new Watch{selector};
  g_signal_connect_data(
      view, "load-changed",
      G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        if (event != WEBKIT_LOAD_COMMITTED || watch->done) return;
        watch->done = true;
        GVariantDict args;
        g_variant_dict_init(&args, nullptr);
        g_variant_dict_insert(&args, "selector", "s", watch->selector.c_str());
        GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&args));
        webkit_web_view_call_async_javascript_function(
            view, DRAWN_SCRIPT, -1, arguments, nullptr, nullptr, nullptr,
            [](GObject*, GAsyncResult*, gpointer) { say("drawn"); }, nullptr);
        g_variant_unref(arguments);
      }),
      watch, [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }, GConnectFlags(0));
}

gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = (condition & G_IO_IN) ? g_io_channel_read_line(channel, &line, &length, nullptr, nullptr)
                                                 : G_IO_STATUS_EOF;
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) std::_Exit(0);
  const std::string text = line != nullptr ? line : "";
  if (text.starts_with("!hide")) {
    gtk_widget_hide(window);
    say("ok null");
  } else if (text.starts_with("!show")) {
    gtk_widget_show(window);
    say("ok null");
  } else if (line != nullptr) {
    run_in_page(view, line, nullptr, "ok ");
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

WebKitHardwareAccelerationPolicy policy_named(const std::string& name) {
  if (name == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (name == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (name == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  std::fprintf(stderr, "unknown acceleration policy %s\n", name.c_str());
  std::_Exit(2);
}

void install_root() {
  const auto root = platform::env_var("ZELVIN_BENCH_ROOT");
  if (!root || !platform::utf8_path(*root).is_absolute()) {
    std::fputs("ZELVIN_BENCH_ROOT must name the benchmark's root folder\n", stderr);
    std::_Exit(2);
  }
  core::Environment env = core::product_environment();
  env.root = platform::utf8_path(*root);
  env.use_services_base("https://127.0.0.1:9");
  core::set_environment(std::move(env));
}

}  // namespace

void run_product_window(const std::string& acceleration) {
  install_root();
  static std::string policy;
  policy = acceleration;
  shell::run_with({nullptr, [](shell::App& app) {
                     auto& backend = static_cast<shell::GtkWindowBackend&>(app.backend());
                     WebKitWebView* view = backend.view();
                     if (!policy.empty()) {
                       webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                                        policy_named(policy));
                     }
                     g_signal_connect(backend.window(), "map-event", G_CALLBACK(on_mapped), nullptr);
                     watch_drawn(view, "#dashboard-server-list .server-card");
                     GIOChannel* input = g_io_channel_unix_new(0);
                     g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, view);
                   }});
  std::_Exit(0);
}

void run_bare_window(const std::string& acceleration) {
  if (!gtk_init_check(nullptr, nullptr)) std::_Exit(2);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 760);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  if (!acceleration.empty()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view), policy_named(acceleration));
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  watch_drawn(view, "p");
  webkit_web_view_load_html(view, "<p>Zelvin</p>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  std::_Exit(0);
}

}  // namespace zelvin::bench
