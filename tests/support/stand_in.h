#pragma once
// Stand-ins of outside programs that run the same on every system: one small compiled
// program (tests/support/stand_in) copied under the needed name, which reads what to do
// from the file beside it with the same name and the extension ".stand-in".
//
// The script: one instruction a line, run in order; a line starting with # is skipped.
//   out TEXT          TEXT and a line feed on standard output
//   err TEXT          the same on standard error
//   put TEXT          TEXT alone on standard output (no line feed)
//   lines A B TEXT    TEXT and a line feed for each {i} from A up to B (B left out)
//   read              reads one line of standard input into {line} (empty at the end)
//   until TEXT        reads lines of standard input until one is TEXT, or the end
//   note FILE TEXT    from here on, each line read adds TEXT and a line feed to FILE
//   args FILE         writes the arguments into FILE, each followed by a line feed
//   log FILE          adds "{cwd}|arg|arg..." and a line feed to FILE
//   cat FILE          copies FILE to standard output
//   write FILE TEXT   FILE holds TEXT and a line feed (nothing when TEXT is empty)
//   append FILE TEXT  adds TEXT and a line feed to FILE
//   move FROM TO      renames the file FROM to TO (replacing TO)
//   wait FILE         waits until FILE exists (at most 60 s)
//   sleep MS          sleeps MS milliseconds
//   expand-archive    behaves as powershell running Expand-Archive, and ends
//                     (tests/support/stand_in/expand_archive.h)
//   end FILE          ends every other process started from the program file FILE
//   console FILE      FILE holds "console" when standard input and output are a console,
//                     else "no console"
//   spawn FILE        starts a process of its own that sleeps 60 s; its id goes into FILE
//   hold FILE         as spawn, but the process keeps this one's standard output and
//                     error open, and sleeps 10 minutes
//   docker STATE      behaves as docker.exe with its state in the folder STATE, and ends
//                     (tests/support/docker_stand_in.h)
//   java VERSION [stdout]  behaves as java.exe of a JDK of VERSION ("21.0.2"), and ends
//                     (tests/support/java_stand_in.h)
//   exit CODE         ends here with CODE (the end of the script ends with 0)
//   on WORD...        the lines after it run only when the arguments begin with these
//                     words (* matches any one); "on" alone: always again
//   onfile FILE       the lines after it run only when FILE exists (up to the next "on")
//   onrunning FILE    the lines after it run only when another process started from the
//                     program file FILE runs (up to the next "on")
// In TEXT and FILE: {line}, {len} (its length in bytes), {i}, {args} (joined by spaces), {cwd} (working folder),
// {dir} (its name), {pid}, {cr} (a carriage return), {xHH} (the byte HH). A FILE is a
// path as text (UTF-8); a relative one is taken from the working folder.

#include <filesystem>
#include <string>

namespace zelvin::testkit {

// `name` as a program file name of this system: "java" is "java.exe" on Windows; a name
// that has an extension already ("docker.exe") is kept.
std::string program_file_name(const std::string& name);

// Makes `program` a stand-in that runs `script` (both files replaced when they exist, the
// folder made when missing); returns `program`.
std::filesystem::path write_stand_in(const std::filesystem::path& program, const std::string& script);

}  // namespace zelvin::testkit
