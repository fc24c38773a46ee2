#pragma once
// Where the tunnel agent stands, for the page's status blocks. Reads only: writes no file,
// starts or ends no agent, never asks the account interface.

#include "core/json_text.h"

namespace zelvin::tunnel {

// The object {configured, exe_present, port, running, tunnel_address}; never an error.
// `configured` only says whether a secret was found; the secret is never part of it.
json get_playit_status();

}  // namespace zelvin::tunnel
