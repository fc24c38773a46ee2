#pragma once
// What a kill can leave half-done under the root, put right at start-up: the temporary
// files of Zelvin's own writes and downloads, the folders of deletions cut short, and the
// game files of saves cut between the record and those files.

#include <future>

namespace zelvin::app {

// Puts right at once all that needs no program's answer; call it before any command can
// run. Minecraft's start.bat names a Java runtime that only programs of the machine can
// tell: it is made again on a thread of its own, so a program that never answers holds up
// nothing. The future is that thread's end (ready at once when there is nothing to do). A
// save mark stays until its files have been made from the record.
std::shared_future<void> put_right_what_a_kill_left();

}  // namespace zelvin::app
