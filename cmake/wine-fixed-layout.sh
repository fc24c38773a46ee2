#!/bin/sh
# Runs a Windows program under wine with Linux's address randomization off, for it and for
# every program it starts. Debian's wine comes without its preloader, the part that keeps
# free the addresses wine needs: a program's heap then lands anywhere in a gigabyte above
# wine's loader, now and then on the page wine maps its shared data at (0x7ffe0000), and
# that program ends at once with code 1, saying nothing (about one start in 8,000).
exec setarch "$(uname -m)" -R wine "$@"
