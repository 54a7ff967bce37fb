# Sourced by the scripts that run the Windows build under wine (needs WINEPREFIX set).
#
# The fonts wine shows Windows programs: the machine's font folders, except a folder that holds
# the colour emoji font, whose bitmap glyph tables crash Qt's Windows font engine under wine (a
# store's Windows has an emoji font of its own). Wine reads every font of a folder fontconfig
# names, whatever fontconfig rejects, so the file is a list of folders.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
if [ ! -f "$WINEPREFIX/fontes.conf" ]; then
  mkdir -p "$WINEPREFIX"
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "fonts.dtd">'
    echo '<fontconfig>'
    fc-list : file | sed 's/: *$//' | grep -v '/NotoColorEmoji\.ttf$' | xargs -r -d '\n' -n1 dirname | sort -u \
      | while IFS= read -r pasta; do
          [ -e "$pasta/NotoColorEmoji.ttf" ] || echo "  <dir>$pasta</dir>"
        done
    echo "  <cachedir>$WINEPREFIX/fontconfig</cachedir>"
    echo '</fontconfig>'
  } > "$WINEPREFIX/fontes.conf.tmp"
  mv "$WINEPREFIX/fontes.conf.tmp" "$WINEPREFIX/fontes.conf"
fi
export FONTCONFIG_FILE="$WINEPREFIX/fontes.conf"
