#pragma once
// The measured windows, each run in a process of its own that the benchmark starts:
// the product's window (its start-up, page and dispatcher on an injected root) and a bare
// WebKitGTK window showing a one-line page. Each writes one line to stdout when its window
// is mapped ("shown") and when its page has been drawn ("drawn"); the product's window
// then runs each line read from stdin as the body of an async function in the page and
// answers "ok <json>" or "error <text>"; the lines "!hide" and "!show" hide and show the
// window instead.

#include <string>

namespace zelvin::bench {

// The root folder comes from ZELVIN_BENCH_ROOT; every public service points at a closed
// loopback port. `acceleration` overrides the window's hardware-acceleration policy
// ("always", "never", "on-demand"); empty keeps the product's.
[[noreturn]] void run_product_window(const std::string& acceleration);
// The bare window keeps WebKit's default policy unless `acceleration` names one.
[[noreturn]] void run_bare_window(const std::string& acceleration);

}  // namespace zelvin::bench
