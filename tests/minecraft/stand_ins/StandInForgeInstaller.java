// The Forge installer as far as Zelvin can tell. What it does is read from forge-standin.txt
// in its working folder: the mode (modern, legacy or fail) and the full build name. Without
// that file the same two lines come from STAND_IN_FORGE_SETUP, for installs into a folder
// that only the program under test creates.
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;

public class StandInForgeInstaller {
  static void write(Path file, String text) throws Exception {
    if (file.getParent() != null) Files.createDirectories(file.getParent());
    Files.write(file, text.getBytes(StandardCharsets.UTF_8));
  }

  public static void main(String[] args) throws Exception {
    if (args.length != 1 || !args[0].equals("--installServer")) System.exit(2);
    Path setupFile = Paths.get("forge-standin.txt");
    List<String> setup = Files.exists(setupFile) ? Files.readAllLines(setupFile, StandardCharsets.UTF_8)
                                                 : Arrays.asList(System.getenv("STAND_IN_FORGE_SETUP").split("\n"));
    String mode = setup.get(0);
    String full = setup.get(1);
    write(Paths.get("installer.log"), "installing " + full + "\n");
    write(Paths.get("forge-installer.jar.log"), "log\n");
    if (mode.equals("fail")) System.exit(1);
    write(Paths.get("libraries/net/minecraft/server/server.jar"), "vanilla");
    if (mode.equals("legacy")) {
      write(Paths.get("forge-" + full + ".jar"), "forge server jar");
      return;
    }
    write(Paths.get("run.bat"), "@echo off\r\njava @user_jvm_args.txt @libraries/net/minecraftforge/forge/" + full
        + "/win_args.txt %*\r\n");
    write(Paths.get("user_jvm_args.txt"), "# -Xmx4G\n");
    Path lib = Paths.get("libraries/net/minecraftforge/forge/" + full);
    write(lib.resolve("win_args.txt"), "-p libraries/a.jar;libraries/b.jar --launch-target forgeserver\n");
    write(lib.resolve("unix_args.txt"), "-p libraries/a.jar:libraries/b.jar --launch-target forgeserver\n");
  }
}
