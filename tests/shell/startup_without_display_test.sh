#!/bin/sh
# Without a display the window cannot open: exit code 101 and the start-up failure line.
zelvin=$1
# A home and a runtime folder of its own: the start claims its root folder, ~/Zelvin, with a
# lock in the runtime folder, and makes nothing under the root.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir "$home/run"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home/run" "$zelvin" 2>&1 >/dev/null)
code=$?
expected="Erreur lancement application WebKitGTK: aucun affichage n'a pu être ouvert"
if [ "$code" -ne 101 ] || [ "$err" != "$expected" ]; then
  echo "exit $code, stderr: $err" >&2
  exit 1
fi
if [ -e "$home/Zelvin" ]; then
  echo "the start made the root folder: $(find "$home/Zelvin")" >&2
  exit 1
fi
if [ -z "$(find "$home/run" -name 'zelvin-*.lock')" ]; then
  echo "no lock in the runtime folder" >&2
  exit 1
fi
