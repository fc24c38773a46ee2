#pragma once
// Glue between a command's arguments and its owner's function: the arguments are checked
// in reading order (the first failure is the answer and the function does not run), then
// the function's result becomes the JSON answer.

#include <string>
#include <utility>
#include <vector>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::app {

inline Result<json> to_answer(Result<json> result) { return result; }
inline Result<json> to_answer(json value) { return value; }
inline Result<json> to_answer(Result<std::string> result) {
  if (!result) return fail(result.error());
  return json(std::move(result).value());
}
inline Result<json> to_answer(Result<std::vector<std::string>> result) {
  if (!result) return fail(result.error());
  return json(std::move(result).value());
}

namespace detail {
template <typename... Ts>
const std::string* first_failure(const Result<Ts>&... args) {
  const std::string* failure = nullptr;
  // A comma fold runs left to right: the first argument in reading order wins.
  ((failure == nullptr && !args.ok() ? (failure = &args.error(), 0) : 0), ...);
  return failure;
}
}  // namespace detail

// Runs `fn` with the argument values once every argument has been read.
template <typename Fn, typename... Ts>
Result<json> run_with_args(Fn&& fn, Result<Ts>... args) {
  if (const std::string* failure = detail::first_failure(args...)) return fail(*failure);
  return to_answer(fn(std::move(args).value()...));
}

}  // namespace zelvin::app
