// A Minecraft server as far as Zelvin can tell: start-up lines, "Done", console commands
// echoed, and on "stop" its world "saved" to stopped.txt before it exits.
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

public class StandInServer {
  public static void main(String[] args) throws Exception {
    System.out.println("[Server thread/INFO]: Starting minecraft server version stand-in");
    System.out.println("[Server thread/INFO]: JVM options: "
        + String.join(" ", ManagementFactory.getRuntimeMXBean().getInputArguments()));
    System.out.println("[Server thread/INFO]: Arguments: " + String.join(" ", args));
    System.out.println("[Server thread/INFO]: Done (0.042s)! For help, type \"help\"");
    System.out.flush();
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    String line;
    while ((line = in.readLine()) != null) {
      if (line.equals("stop")) {
        System.out.println("[Server thread/INFO]: Stopping the server");
        Files.write(Paths.get("stopped.txt"), "saved\n".getBytes(StandardCharsets.UTF_8));
        System.exit(0);
      }
      if (line.equals("crash")) System.exit(3);
      System.out.println("[Server thread/INFO]: Unknown command: " + line);
      System.out.flush();
    }
  }
}
