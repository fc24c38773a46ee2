#!/bin/sh
# Without a display the window cannot open: exit code 101 and the start-up failure line.
zelvin=$1
# A home of its own: the start claims its root folder there.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$zelvin" 2>&1 >/dev/null)
code=$?
expected="Erreur lancement application WebKitGTK: aucun affichage n'a pu être ouvert"
if [ "$code" -ne 101 ] || [ "$err" != "$expected" ]; then
  echo "exit $code, stderr: $err" >&2
  exit 1
fi
