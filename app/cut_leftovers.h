#pragma once
// What a kill can leave half-done under the root, put right at start-up before any command
// runs: the temporary files of Zelvin's own writes and downloads, the folders of deletions
// cut short, and the game files of saves cut between the record and those files.

namespace zelvin::app {

void put_right_what_a_kill_left();

}  // namespace zelvin::app
