#!/usr/bin/env bash
# wine.sh PREFIX PROGRAM.exe [ARGS...]: runs a Windows program of the build under wine in the
# given prefix (ctest's emulator for the Windows build; ./run prepares the prefix).
set -euo pipefail
export WINEPREFIX="$1"
shift
. "$(dirname "${BASH_SOURCE[0]}")/ambiente.sh"
exec wine "$@"
