#include "tests/support/fake_batch_cmd.h"

namespace zelvin::testkit {

const char* const FAKE_BATCH_CMD = R"(printf '%s\n' "$@" > .cmd_args
[ "$#" -eq 3 ] && [ "$2" = call ] || exit 64
case "$1" in
  /C) ;;
  /K) visible=1 ;;
  *) exit 64 ;;
esac
case "$3" in
  '.\'*) script=./${3#??} ;;
  *) exit 64 ;;
esac
status=0
while IFS= read -r line <&3 || [ -n "$line" ]; do
  line=$(printf '%s' "$line" | tr -d '\r' | sed 's/%%/%/g')
  case "$line" in
    '@echo off'|'title '*) ;;
    'echo.') echo ;;
    'echo %cmdcmdline% | find /I "/K" >nul && pause') [ -n "$visible" ] && read -r _ ;;
    'echo '*) printf '%s\n' "${line#echo }" ;;
    pause) read -r _ ;;
    'start "'*'" /B /WAIT '*) eval "${line#start \"*\" /B /WAIT }"; status=$? ;;
    '"'*) eval "$line"; status=$? ;;
    *) echo "fake cmd: unknown line: $line" >&2; exit 65 ;;
  esac
done 3< "$script"
exit $status)";

}  // namespace zelvin::testkit
