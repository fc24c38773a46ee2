#!/bin/sh
# zelvin.exe from the Windows folder, with its loader beside it, on a machine without the
# WebView2 runtime (wine): exit code 101, the start-up failure line and where to get the
# runtime. Needs a display (the window opens first); skipped (77) without one.
emulator=$1
zelvin=$2
[ -n "$DISPLAY" ] || { echo "no display: skipped"; exit 77; }
[ -f "$(dirname "$zelvin")/WebView2Loader.dll" ] || { echo "no WebView2Loader.dll beside $zelvin" >&2; exit 1; }
err=$("$emulator" "$zelvin" 2>&1 >/dev/null)
code=$?
err=$(printf '%s' "$err" | tr -d '\r')
expected="Erreur lancement application WebView2: le runtime WebView2 est introuvable sur ce PC
Installe le runtime WebView2 de Microsoft (gratuit, « Evergreen ») : https://developer.microsoft.com/microsoft-edge/webview2/"
if [ "$code" -ne 101 ] || [ "$err" != "$expected" ]; then
  echo "exit $code, stderr: $err" >&2
  exit 1
fi
