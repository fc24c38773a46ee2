#include "testhost/invoke_call.h"

#include <future>
#include <memory>

#include "app/dispatcher.h"

namespace zelvin::testhost {

std::string invoke_and_wait(std::string name, json args) {
  auto answered = std::make_shared<std::promise<app::Answer>>();
  std::future<app::Answer> answer = answered->get_future();
  app::dispatch(app::CommandCall{std::move(name), std::move(args),
                                 [answered](app::Answer a) { answered->set_value(std::move(a)); }});
  app::Answer result = answer.get();
  // Written by hand so that "ok" comes first, as the page's tests read it. The value is
  // let go once rendered, so a large answer is held at most twice at any moment.
  std::string text = app::render_answer_value(result);
  const bool ok = result.ok;
  result.value = nullptr;
  text.insert(0, ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)");
  text += '}';
  return text;
}

}  // namespace zelvin::testhost
