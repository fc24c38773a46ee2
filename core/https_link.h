#pragma once
// Links that a service's reply names (a version record, a server jar, a JDK package) are
// followed only over https: what they fetch is checked by a digest that came in a reply,
// and a digest read in clear, like code fetched in clear, can be anybody's. Nor is a link
// that holds a control character: the HTTP library would fetch another address (one cut
// at a NUL, say). The services' own addresses are fixed in the environment and not looked
// at here.

#include <string_view>

#include "platform/result.h"

namespace zelvin::core {

// Whether `link` is an https address (the scheme in any letter case).
bool is_https_link(std::string_view link);

// Nothing for an https link without control characters (U+0000-U+001F, U+007F); else the
// refusal that names it: "Adresse refusée (HTTPS requis): {link}" for a link that is not
// https, "Adresse refusée (caractère de contrôle): {link}" for one that holds such a
// character, the link as quoted_text shows it. Nothing is to be fetched from a refused link.
Result<void> require_https_link(std::string_view link);

}  // namespace zelvin::core
