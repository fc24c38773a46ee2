#pragma once
// What the stand-in program does as java.exe (its instruction "java VERSION [stdout]",
// tests/support/stand_in.h), for systems on which no Java runs (wine): it answers -version
// as a real JDK of VERSION does (on standard error, or on standard output with "stdout")
// and runs a "jar" whose bytes begin with one of the texts below as the Java stand-ins
// beside the Minecraft tests (tests/minecraft/stand_ins) run: a server that prints its
// start-up lines, its JVM options and arguments and "Done", answers each console line and
// ends on "stop" (after writing stopped.txt) or "crash" (code 3); a Forge installer that
// reads its mode and build from forge-standin.txt or STAND_IN_FORGE_SETUP. A maximum heap
// below the initial one fails the JVM's start, as it does in Java.

namespace zelvin::testkit {

inline constexpr const char* STAND_IN_SERVER_JAR_TEXT = "stand-in jar: Minecraft server\n";
inline constexpr const char* STAND_IN_FORGE_INSTALLER_JAR_TEXT = "stand-in jar: Forge installer\n";

}  // namespace zelvin::testkit
