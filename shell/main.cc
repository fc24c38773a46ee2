#include "shell/startup.h"

int main() {
  zelvin::shell::app_main();
  zelvin::shell::end_process();
}
