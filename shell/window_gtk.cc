#include "shell/window_gtk.h"

#include <libsoup/soup.h>

#include <atomic>
#include <memory>
#include <utility>

#include "shell/app_icon.h"
#include "shell/web_data_folder.h"
#include "shell/window_state_gtk.h"

namespace zelvin::shell {
namespace {

constexpr const char* MESSAGE_HANDLER = "zelvin";
// Numbers and texts are what WebKit passes as arguments (not booleans).
constexpr const char* SETTLE_SCRIPT = "window.__zelvin_settle(id, ok !== 0, payload);";

bool web_address(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

// ---- Page files under the app's scheme ----

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto& files = *static_cast<const std::span<const EmbeddedFile>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> body;
  if (app_address(webkit_uri_scheme_request_get_uri(request)) && path != nullptr) {
    body = read_page_file(files, path);
  }
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string_view type = content_type_for(path);
  const std::string mime(type.substr(0, type.find(';')));
  const gsize size = body->size();
  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); },
                                             owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  // WebKit reports no Content-Type to fetch() unless it is among the headers too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(type).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- Answers, on the main thread ----

struct PendingAnswer {
  std::shared_ptr<GtkWindowBackend::State> state;
  double id;
  std::uint64_t generation;
  bool ok;
  std::string json_text;
};

struct DeliveredAnswer {
  std::shared_ptr<GtkWindowBackend::State> state;
  double id;
};

void on_answer_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DeliveredAnswer> delivered(static_cast<DeliveredAnswer*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) {
    g_error_free(error);
    return;
  }
  if (delivered->state->observer.answer_delivered) delivered->state->observer.answer_delivered(delivered->id);
}

// The arguments of the answers handed to WebKit that are still in memory.
std::atomic<std::size_t> held_answers{0};

// {id, ok, payload} laid out once in a buffer of our own: the answer's text goes into it
// with one copy, and WebKit reads the laid-out form without another.
GVariant* answer_arguments(PendingAnswer& answer) {
  auto* text = new std::string(std::move(answer.json_text));
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "id", "d", answer.id);
  g_variant_dict_insert(&dict, "ok", "d", answer.ok ? 1.0 : 0.0);
  g_variant_dict_insert_value(&dict, "payload",
                              g_variant_new_from_data(G_VARIANT_TYPE_STRING, text->c_str(), text->size() + 1, FALSE,
                                                      [](gpointer p) { delete static_cast<std::string*>(p); }, text));
  GVariant* built = g_variant_ref_sink(g_variant_dict_end(&dict));
  const gsize size = g_variant_get_size(built);
  gpointer data = g_malloc(size);
  g_variant_store(built, data);
  g_variant_unref(built);
  held_answers.fetch_add(1);
  return g_variant_new_from_data(
      G_VARIANT_TYPE_VARDICT, data, size, FALSE,
      [](gpointer p) {
        g_free(p);
        held_answers.fetch_sub(1);
      },
      data);
}

gboolean deliver_answer(gpointer data) {
  std::unique_ptr<PendingAnswer> answer(static_cast<PendingAnswer*>(data));
  if (answer->generation != answer->state->generation) return G_SOURCE_REMOVE;
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&answer->state->view));
  if (view == nullptr) return G_SOURCE_REMOVE;  // the window is gone

  // The answer travels as an argument, never as script text. WebKit reads the arguments
  // during the call and takes no reference: the floating one is ours to drop.
  GVariant* args = g_variant_ref_sink(answer_arguments(*answer));
  webkit_web_view_call_async_javascript_function(view, SETTLE_SCRIPT, -1, args, nullptr, nullptr, nullptr,
                                                 on_answer_evaluated, new DeliveredAnswer{answer->state, answer->id});
  g_variant_unref(args);
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

Reply reply_to(std::shared_ptr<GtkWindowBackend::State> state, double id) {
  const std::uint64_t generation = state->generation;
  return [state = std::move(state), id, generation](bool ok, std::string json_text) {
    g_idle_add(deliver_answer, new PendingAnswer{state, id, generation, ok, std::move(json_text)});
  };
}

// ---- Calls from the page ----

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* state = static_cast<GtkWindowBackend::State*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  JSCValue* id = jsc_value_object_get_property(message, "id");
  JSCValue* body = jsc_value_object_get_property(message, "body");
  if (jsc_value_is_number(id) && jsc_value_is_string(body)) {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&state->view));
    if (view != nullptr) {
      const char* uri = webkit_web_view_get_uri(view);
      const CallOrigin origin{state->label, uri != nullptr && app_address(uri)};
      char* text = jsc_value_to_string(body);
      state->channel->receive(text, origin, reply_to(state->shared_from_this(), jsc_value_to_double(id)));
      g_free(text);
      g_object_unref(view);
    }
  }
  g_object_unref(id);
  g_object_unref(body);
}

// ---- Keeping the window on the app's origin ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* state = static_cast<GtkWindowBackend::State*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* found = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = found != nullptr ? found : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && app_address(uri)) return FALSE;

  // Nothing opens a window, and the window leaves the app's origin for nothing: a web link
  // that the user follows opens in the default browser instead.
  webkit_policy_decision_ignore(decision);
  const bool followed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                        web_address(uri) && state->channel->open_followed_link(uri);
  if (!followed && state->observer.navigation_refused) state->observer.navigation_refused(uri);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<GtkWindowBackend::State*>(data)->generation;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  static_cast<GtkWindowBackend::State*>(data)->window = nullptr;
  if (gtk_main_level() > 0) gtk_main_quit();
}

WebKitWebContext* make_web_context(const AppContext& context) {
  const std::string data = web_data_folder().string();
  const std::string cache = web_cache_folder().string();
  WebKitWebsiteDataManager* storage = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(storage);
  g_object_unref(storage);

  // Not registered as "local": that would break loading the page's module script.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);
  webkit_web_context_register_uri_scheme(
      web, APP_SCHEME, serve_page_file, new std::span<const EmbeddedFile>(context.page_files),
      [](gpointer p) { delete static_cast<std::span<const EmbeddedFile>*>(p); });
  return web;
}

}  // namespace

GtkWindowBackend::GtkWindowBackend() : state_(std::make_shared<State>()) {}

GtkWindowBackend::~GtkWindowBackend() {
  if (state_->content != nullptr) {
    g_signal_handlers_disconnect_by_data(state_->content, state_.get());
    g_object_unref(state_->content);
  }
  drop_pending_close(*state_);
  if (state_->window != nullptr) {
    g_signal_handlers_disconnect_by_data(state_->window, state_.get());
    gtk_widget_destroy(state_->window);
    state_->window = nullptr;
  }
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&state_->view))) {
    g_signal_handlers_disconnect_by_data(view, state_.get());
    g_object_unref(view);
  }
}

Result<void> GtkWindowBackend::open(const AppContext& context, const CommandChannel& channel) {
  State& state = *state_;
  state.channel = &channel;
  state.label = context.window.label;

  state.content = webkit_user_content_manager_new();
  g_signal_connect(state.content, (std::string("script-message-received::") + MESSAGE_HANDLER).c_str(),
                   G_CALLBACK(on_script_message), &state);
  webkit_user_content_manager_register_script_message_handler(state.content, MESSAGE_HANDLER);
  const char* const app_pages[] = {"zelvin://localhost/*", nullptr};
  for (const std::string& source : context.scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, app_pages, nullptr);
    webkit_user_content_manager_add_script(state.content, script);
    webkit_user_script_unref(script);
  }

  WebKitWebContext* web = make_web_context(context);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", state.content, nullptr));
  g_object_unref(web);
  g_weak_ref_set(&state.view, view);
  // Without a GPU, WebKit's compositing runs on the software GL renderer and redraws the
  // whole window for every change, an endless pulse included: several cores at 60 frames
  // a second. Drawing without compositing repaints only what changed.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &state);

  const WindowConfig& config = context.window;
  state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(state.window);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (context.icon_rgba.size() == static_cast<std::size_t>(ICON_SIZE * ICON_SIZE * 4)) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(context.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, ICON_SIZE,
                                               ICON_SIZE, ICON_SIZE * 4, nullptr, nullptr);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  g_signal_connect(state.window, "delete-event", G_CALLBACK(on_delete_event), &state);
  g_signal_connect(state.window, "destroy", G_CALLBACK(on_window_destroyed), &state);
  gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(view));

  webkit_web_view_load_uri(view, (std::string(APP_ORIGIN) + config.page).c_str());
  gtk_widget_show_all(state.window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return {};
}

void GtkWindowBackend::run_event_loop() {
  if (state_->window != nullptr) gtk_main();
}

GtkWindow* GtkWindowBackend::window() const { return state_->window ? GTK_WINDOW(state_->window) : nullptr; }

WebKitWebView* GtkWindowBackend::view() const {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&state_->view));
  if (view != nullptr) g_object_unref(view);  // the window holds it
  return view;
}

void GtkWindowBackend::set_observer(Observer observer) { state_->observer = std::move(observer); }

void GtkWindowBackend::set_storage_settle_limit(std::chrono::milliseconds limit) {
  state_->storage_settle_limit_ms = static_cast<guint>(limit.count());
}

std::size_t GtkWindowBackend::answers_held() { return held_answers.load(); }

std::string_view backend_name() { return "WebKitGTK"; }

std::string_view backend_transport() {
  return "(function (handler) {\n"
         "  return function (id, body) { handler.postMessage({ id: id, body: body }); };\n"
         "})(window.webkit.messageHandlers.zelvin)";
}

// GTK has no way to reach the other program's window without an application bus.
void show_running_window() {}

// A claim on the root is held in another session only on Windows.
void tell_open_in_another_session() {}

Result<std::unique_ptr<WindowBackend>> start_backend() {
  if (!gtk_init_check(nullptr, nullptr)) return fail("aucun affichage n'a pu être ouvert");
  return std::unique_ptr<WindowBackend>(std::make_unique<GtkWindowBackend>());
}

}  // namespace zelvin::shell
