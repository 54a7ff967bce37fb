#!/usr/bin/env bash
# prefixo_loja.sh MODEL PREFIX: a wine prefix of a store's own, copied once from the build's
# prepared one (Windows 10, no crash dialog), so that the store's wine server, and everything
# it runs, can be ended without touching the build's tests or another store. Copied again when
# the model was prepared anew.
set -euo pipefail
MODELO="$1"
PREFIXO="$2"
[ -f "$MODELO/.pronto" ] || { echo "Sem o prefixo preparado do wine em $MODELO (./run windows)" >&2; exit 1; }
marca="$(stat -c '%Y' "$MODELO/.pronto") $MODELO"
[ "$(cat "$PREFIXO/.modelo" 2>/dev/null)" = "$marca" ] && exit 0
# A server of an earlier copy would keep serving the removed files.
WINEPREFIX="$PREFIXO" wineserver -k 2>/dev/null || true
rm -rf "$PREFIXO" "$PREFIXO.tmp"
cp -a --reflink=auto "$MODELO" "$PREFIXO.tmp"
rm -f "$PREFIXO.tmp/fontes.conf"
mv "$PREFIXO.tmp" "$PREFIXO"
echo "$marca" > "$PREFIXO/.modelo"
