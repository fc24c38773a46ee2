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
  const app::Answer result = answer.get();
  // Written by hand so that "ok" comes first, as the page's tests read it.
  return std::string(result.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") +
         app::render_answer_value(result) + "}";
}

}  // namespace zelvin::testhost
