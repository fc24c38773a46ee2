#pragma once
// Links that a service's reply names (a version record, a server jar, a JDK package) are
// followed only over https: what they fetch is checked by a digest that came in a reply,
// and a digest read in clear, like code fetched in clear, can be anybody's. The services'
// own addresses are fixed in the environment and not looked at here.

#include <string_view>

#include "platform/result.h"

namespace zelvin::core {

// Whether `link` is an https address (the scheme in any letter case).
bool is_https_link(std::string_view link);

// Nothing for an https link; else the refusal that names it:
// "Adresse refusée (HTTPS requis): {link}", the link as quoted_text shows it. Nothing is to
// be fetched from a refused link.
Result<void> require_https_link(std::string_view link);

}  // namespace zelvin::core
