#!/bin/sh
# Without a display the window cannot open: exit code 101 and the start-up failure line.
start=$1
# A home of its own, with the lock's folders in it: the start claims its root folder,
# ~/Zelvin, with a lock in the user's folder of the home, and makes nothing under the root.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$start" --start-child "$home" 2>&1 >/dev/null)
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
if [ -z "$(find "$home/.cache/zelvin" -name "zelvin-*.lock")" ]; then
  echo "no lock in the user's folder of the home" >&2
  exit 1
fi
