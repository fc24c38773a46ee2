#pragma once
// Calls through the real dispatcher, answers waited for with a deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/dispatcher.h"

namespace zelvin::testkit {

inline std::future<app::Answer> start_command(const std::string& name, json args) {
  auto answered = std::make_shared<std::promise<app::Answer>>();
  std::future<app::Answer> answer = answered->get_future();
  app::dispatch(app::CommandCall{name, std::move(args), [answered](app::Answer a) { answered->set_value(std::move(a)); }});
  return answer;
}

inline app::Answer wait_answer(std::future<app::Answer>& answer, std::chrono::seconds limit = std::chrono::seconds(60)) {
  if (answer.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "no answer in time";
    return app::Answer{false, json("no answer")};
  }
  return answer.get();
}

inline app::Answer call_command(const std::string& name, json args) {
  auto answer = start_command(name, std::move(args));
  return wait_answer(answer);
}

}  // namespace zelvin::testkit
