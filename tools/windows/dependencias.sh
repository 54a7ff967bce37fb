#!/usr/bin/env bash
# The Windows libraries and tools the suite needs beyond Qt, cross-built with Debian 12's
# mingw-w64 (x86_64, posix threads) from Debian's own source packages:
#   sodium      libsodium (libsodium-23.dll)
#   mariadb     MariaDB Connector/C from Debian's mariadb source (libmariadb.dll, TLS by Schannel)
#   7zip        7-Zip's console program, "7z.exe" with its "7z.dll"
#   firebird    Firebird's client for Windows, "fbclient.dll" with its headers and import library,
#               from the kit ../shared/windows/firebird/fbclient-mingw.tar.xz beside the clone
#               (MIRTANA_FIREBIRD_WINDOWS names another), unpacked once
#   sqldrivers  Qt's MYSQL and IBASE drivers (qsqlmysql.dll, qsqlibase.dll) for the given Qt
# Each result is kept in a cache outside the work tree, in a folder named after the source
# version it was built from, so that a second run only copies.
#
# Usage: tools/windows/dependencias.sh --qt <Qt for Windows folder> <destination>
# The destination then holds bin/ (DLLs to place beside the programs), lib/ (import libraries,
# pkg-config files), include/, plugins/sqldrivers/, Ferramentas/ (7z.exe, 7z.dll), firebird/
# (the Firebird client's licences and build notes) and
# mingw-w64-x86_64.cmake and dependencias.cmake, a toolchain file and an initial cache with
# which a Windows configure finds all of it (see escrever_cmake).
# Settings: MIRTANA_CACHE_WINDOWS (default ${XDG_CACHE_HOME:-$HOME/.cache}/vivivozoza-windows),
# MIRTANA_FIREBIRD_WINDOWS (the Firebird client kit).
set -euo pipefail

CACHE="${MIRTANA_CACHE_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/vivivozoza-windows}"
FONTES="$CACHE/fontes"
OBRA="$CACHE/obra"
ALVO=x86_64-w64-mingw32
CLONE="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KIT_FIREBIRD="${MIRTANA_FIREBIRD_WINDOWS:-$CLONE/../shared/windows/firebird/fbclient-mingw.tar.xz}"
CC_W="$ALVO-gcc-posix"
CXX_W="$ALVO-g++-posix"
JOBS=2
N=(nice -n 10)

PACOTES=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  dpkg-dev patch make autoconf automake libtool cmake ninja-build pkgconf xz-utils
  qt6-base-dev qt6-base-dev-tools
)

log() { echo "[dependencias $(date +%T)] $*" >&2; }
falha() { echo "dependencias: $*" >&2; exit 1; }

como_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

instalar_pacotes() {
  local faltam=() p
  for p in "${PACOTES[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || faltam+=("$p")
  done
  [ ${#faltam[@]} -eq 0 ] && return
  log "instalando ${faltam[*]}"
  como_root apt-get -o DPkg::Lock::Timeout=900 update
  como_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "${faltam[@]}"
}

# Source lines (deb-src) for the suites already configured, when there are none.
garantir_deb_src() {
  tem_deb_src && return
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        como_root tee /etc/apt/sources.list.d/debsrc.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | como_root tee /etc/apt/sources.list.d/debsrc.list >/dev/null
    fi
  fi
  como_root apt-get -o DPkg::Lock::Timeout=900 update >/dev/null
  tem_deb_src || falha "sem linhas deb-src no apt"
}

tem_deb_src() {
  [ -n "$(apt-cache showsrc libsodium 2>/dev/null | sed -n 's/^Version: //p')" ]
}

# versoes PACOTE: the source versions apt knows for PACOTE, newest first.
versoes() {
  local lista=() v i j t
  mapfile -t lista < <(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  for ((i = 0; i < ${#lista[@]}; i++)); do
    for ((j = i + 1; j < ${#lista[@]}; j++)); do
      if dpkg --compare-versions "${lista[j]}" gt "${lista[i]}"; then
        t=${lista[i]}; lista[i]=${lista[j]}; lista[j]=$t
      fi
    done
  done
  for v in "${lista[@]}"; do echo "$v"; done
}

sem_epoca() { echo "${1#*:}"; }

# receita FUNCAO: a short digest of how a part is built, part of its cache folder's name, so that
# a changed build function never reuses what the old one made.
receita() { declare -f "$1" | sha256sum | cut -c1-8; }

# baixar PACOTE VERSAO: the source package's files in $FONTES/PACOTE (once); prints the .dsc.
baixar() {
  local pacote=$1 versao dsc
  versao=$(sem_epoca "$2")
  dsc="$FONTES/$pacote/${pacote}_${versao}.dsc"
  if [ ! -f "$dsc" ] || ! (cd "$FONTES/$pacote" && dscverify_local "$dsc"); then
    mkdir -p "$FONTES/$pacote"
    (cd "$FONTES/$pacote" && apt-get source --download-only "$pacote=$2" >/dev/null 2>&1) || return 1
  fi
  echo "$dsc"
}

# dscverify_local DSC: every file the .dsc lists is present with its SHA-256.
dscverify_local() {
  awk '/^Checksums-Sha256:/ {f = 1; next} /^[^ ]/ {f = 0} f && NF == 3 {print $1 "  " $3}' "$1" |
    sha256sum --quiet -c - >/dev/null 2>&1
}

# fonte_em_cache NOME PACOTE CONSTRUTOR [VERSAO]: for the newest version of PACOTE (or VERSAO
# only) whose result is cached, or whose source can be fetched, makes $CACHE/NOME-VERSION-RECIPE
# with CONSTRUTOR (called with the .dsc, the folder to fill and the version) and sets RESULTADO to
# that folder.
fonte_em_cache() {
  local nome=$1 pacote=$2 construtor=$3 v dsc pasta inicio
  local -a lista
  if [ -n "${4:-}" ]; then lista=("$4"); else mapfile -t lista < <(versoes "$pacote"); fi
  [ ${#lista[@]} -gt 0 ] || falha "apt não conhece o fonte de $pacote"
  for v in "${lista[@]}"; do
    pasta="$CACHE/$nome-$(sem_epoca "$v")-$(receita "$construtor")"
    if [ -f "$pasta/.pronto" ]; then
      RESULTADO=$pasta
      return
    fi
    if ! dsc=$(baixar "$pacote" "$v"); then
      log "fonte $pacote $v indisponível, tentando a versão anterior"
      continue
    fi
    inicio=$SECONDS
    log "construindo $nome a partir de $pacote $v"
    rm -rf "$pasta.novo" "$OBRA/$nome"
    mkdir -p "$pasta.novo" "$OBRA/$nome"
    "$construtor" "$dsc" "$pasta.novo" "$v"
    echo "$pacote $v" > "$pasta.novo/.fonte"
    touch "$pasta.novo/.pronto"
    rm -rf "$pasta"
    mv "$pasta.novo" "$pasta"
    rm -rf "${OBRA:?}/$nome"
    log "$nome pronto em $((SECONDS - inicio)) s: $pasta"
    RESULTADO=$pasta
    return
  done
  falha "nenhuma versão do fonte de $pacote pôde ser baixada"
}

# extrair DSC DESTINO [PARTE...]: unpacks the source package in DESTINO with Debian's patches.
# With PARTE (paths inside the upstream tree), only those are taken from the upstream tarball,
# and only the patches that touch them are applied (a patch touching them and more fails).
extrair() {
  local dsc=$1 destino=$2
  shift 2
  if [ $# -eq 0 ]; then
    dpkg-source --no-check -x "$dsc" "$destino" >/dev/null
    return
  fi
  local pasta orig deb raiz p alvos dentro fora parte
  pasta=$(dirname "$dsc")
  orig=$(awk '/^Files:/ {f = 1; next} /^[^ ]/ {f = 0} f {print $3}' "$dsc" | grep '\.orig\.tar\.' | grep -v '\.asc$')
  deb=$(awk '/^Files:/ {f = 1; next} /^[^ ]/ {f = 0} f {print $3}' "$dsc" | grep '\.debian\.tar\.')
  raiz=$( (tar tf "$pasta/$orig" 2>/dev/null || true) | head -1 | cut -d/ -f1)
  mkdir -p "$destino"
  local -a padroes=()
  for parte in "$@"; do padroes+=("$raiz/$parte"); done
  tar xf "$pasta/$orig" -C "$destino" --strip-components=1 "${padroes[@]}"
  tar xf "$pasta/$deb" -C "$destino"
  [ -f "$destino/debian/patches/series" ] || return 0
  while read -r p _; do
    case "$p" in '' | '#'*) continue ;; esac
    alvos=$(sed -n 's|^+++ [^/]*/\([^[:space:]]*\).*|\1|p' "$destino/debian/patches/$p")
    dentro=0 fora=0
    for a in $alvos; do
      local achou=0
      for parte in "$@"; do
        case "$a" in "$parte" | "$parte"/*) achou=1 ;; esac
      done
      if [ $achou = 1 ]; then dentro=1; else fora=1; fi
    done
    [ $dentro = 0 ] && continue
    [ $fora = 0 ] || falha "o patch $p toca partes não extraídas de $(basename "$dsc")"
    patch -d "$destino" -p1 -s < "$destino/debian/patches/$p"
  done < "$destino/debian/patches/series"
}

construir_sodium() {
  local dsc=$1 saida=$2 fonte="$OBRA/sodium/fonte"
  extrair "$dsc" "$fonte"
  # As the source's dist-build/msys2-win64.sh configures it, from this machine. Debian's
  # upstream tarball is the repository's, without configure: autoreconf as Debian's build does.
  (
    cd "$fonte"
    "${N[@]}" autoreconf -fi >/dev/null 2>&1
    export CFLAGS="-O3 -fomit-frame-pointer -m64 -mtune=westmere"
    # Fortified calls would need mingw's libssp at run time; configure adds them unless set.
    export CPPFLAGS="-D_FORTIFY_SOURCE=0"
    "${N[@]}" ./configure --host=$ALVO CC="$CC_W" --prefix="$saida" --disable-static --enable-shared \
      --disable-dependency-tracking >/dev/null
    "${N[@]}" make -j$JOBS >/dev/null
    make install >/dev/null
  )
  rm -f "$saida/lib/libsodium.la" "$saida"/bin/*.def
  "$ALVO-strip" --strip-unneeded "$saida"/bin/*.dll
}

construir_mariadb() {
  local dsc=$1 saida=$2 fonte="$OBRA/mariadb/fonte" obra="$OBRA/mariadb/obra"
  # Only the client library: libmariadb/ of the server's source (Connector/C).
  extrair "$dsc" "$fonte" libmariadb
  "${N[@]}" cmake -G Ninja -S "$fonte/libmariadb" -B "$obra" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$saida" \
    -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_EXTERNAL_ZLIB=OFF \
    -DWITH_ICONV=OFF -DWITH_MSI=OFF -DWITH_SIGNCODE=OFF -DWITH_DOCS=OFF \
    -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc" >"$OBRA/mariadb/configure.log"
  "${N[@]}" cmake --build "$obra" -j$JOBS --target libmariadb >"$OBRA/mariadb/build.log"
  mkdir -p "$saida/bin" "$saida/lib" "$saida/include"
  cp "$obra/libmariadb/libmariadb.dll" "$saida/bin/"
  cp "$obra/libmariadb/liblibmariadb.dll.a" "$saida/lib/libmariadb.dll.a"
  cp "$fonte"/libmariadb/include/{mysql.h,mariadb_com.h,mariadb_version.h,ma_list.h,mariadb_ctype.h,mariadb_stmt.h,ma_pvio.h,ma_tls.h,mysqld_error.h,errmsg.h,mariadb_dyncol.h} \
    "$saida/include/" 2>/dev/null || true
  cp "$obra"/include/mariadb_version.h "$saida/include/"
  cp -r "$fonte"/libmariadb/include/mysql "$saida/include/" 2>/dev/null || true
  "$ALVO-strip" --strip-unneeded "$saida/bin/libmariadb.dll"
}

construir_7zip() {
  local dsc=$1 saida=$2 fonte="$OBRA/7zip/fonte" parte
  extrair "$dsc" "$fonte"
  # The gcc makefiles' mingw mode (IS_MINGW): the console "7z.exe" and the format library
  # "7z.dll" it loads from its own folder, as 7-Zip installs them. Debian's source leaves the
  # RAR codecs out (non-free): DISABLE_RAR.
  for parte in UI/Console Bundles/Format7zF; do
    "${N[@]}" make -C "$fonte/CPP/7zip/$parte" -f makefile.gcc -j$JOBS \
      IS_MINGW=1 MSYSTEM=1 CROSS_COMPILE="$ALVO-" CC="$CC_W" CXX="$CXX_W" RC="$ALVO-windres" \
      DISABLE_RAR=1 DEB_7Z_LDFLAGS="-static" >"$OBRA/7zip/build-${parte//\//_}.log" 2>&1 ||
      { tail -n 30 "$OBRA/7zip/build-${parte//\//_}.log" >&2; falha "7-Zip ($parte) não compilou"; }
  done
  mkdir -p "$saida/Ferramentas"
  cp "$fonte/CPP/7zip/UI/Console/_o/7z.exe" "$saida/Ferramentas/7z.exe"
  cp "$fonte/CPP/7zip/Bundles/Format7zF/_o/7z.dll" "$saida/Ferramentas/7z.dll"
  "$ALVO-strip" --strip-unneeded "$saida"/Ferramentas/*
}

# The Firebird client for Windows is the kit cross-built from Firebird's own source with this
# mingw-w64 (../shared/windows/firebird/README.md): "fbclient.dll", which needs only Windows'
# own DLLs, its headers and its import library. The suite's programs bring it beside them (a
# 64-bit client, whatever the bitness of the store's Firebird).
construir_firebird() {
  local arquivo=$1 saida=$2 kit="$OBRA/firebird/fbclient-mingw" f
  tar -xJf "$arquivo" -C "$OBRA/firebird" || falha "$arquivo não pôde ser descompactado"
  for f in fbclient.dll include/ibase.h lib/libfbclient.dll.a; do
    [ -f "$kit/$f" ] || falha "$arquivo não tem fbclient-mingw/$f"
  done
  # A client that imports another client, or a runtime the programs do not carry, would not load.
  f=$("$ALVO-objdump" -p "$kit/fbclient.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' |
    grep -vx 'advapi32.dll\|kernel32.dll\|mpr.dll\|msvcrt.dll\|ole32.dll\|shell32.dll\|user32.dll\|ws2_32.dll' || true)
  [ -z "$f" ] || falha "fbclient.dll importa DLLs que não são do Windows: $f"
  mkdir -p "$saida/bin" "$saida/include" "$saida/lib" "$saida/firebird"
  cp "$kit/fbclient.dll" "$saida/bin/"
  cp -R "$kit/include/." "$saida/include/"
  cp "$kit/lib/libfbclient.dll.a" "$saida/lib/"
  # Its licences and how it was built travel with it.
  cp "$kit"/doc/* "$saida/firebird/"
}

# The kit's cache folder is named after a digest of the archive and of the recipe: another
# archive, or another recipe, is unpacked again.
firebird_em_cache() {
  local arquivo=$1 pasta inicio
  [ -f "$arquivo" ] || falha "sem o cliente Firebird para Windows $arquivo (MIRTANA_FIREBIRD_WINDOWS)"
  pasta="$CACHE/firebird-kit-$(sha256sum "$arquivo" | cut -c1-12)-$(receita construir_firebird)"
  if [ ! -f "$pasta/.pronto" ]; then
    inicio=$SECONDS
    log "descompactando o cliente Firebird $arquivo"
    rm -rf "$pasta.novo" "$OBRA/firebird"
    mkdir -p "$pasta.novo" "$OBRA/firebird"
    construir_firebird "$arquivo" "$pasta.novo"
    echo "$(basename "$arquivo") $(sed -n 1p "$OBRA/firebird/fbclient-mingw/doc/BUILD-INFO.txt" 2>/dev/null)" > "$pasta.novo/.fonte"
    touch "$pasta.novo/.pronto"
    rm -rf "$pasta"
    mv "$pasta.novo" "$pasta"
    rm -rf "${OBRA:?}/firebird"
    log "firebird pronto em $((SECONDS - inicio)) s: $pasta"
  fi
  FIREBIRD=$pasta
}

construir_sqldrivers() {
  local dsc=$1 saida=$2 fonte="$OBRA/sqldrivers/fonte" obra="$OBRA/sqldrivers/obra"
  extrair "$dsc" "$fonte" src/plugins/sqldrivers
  # The plug-in project on its own, against the Qt for Windows (Qt's documented way to add a
  # driver to an installed Qt).
  "${N[@]}" cmake -G Ninja -S "$fonte/src/plugins/sqldrivers" -B "$obra" \
    -DCMAKE_TOOLCHAIN_FILE="$QT/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$obra/instalado" \
    -DFEATURE_sql_mysql=ON -DFEATURE_sql_ibase=ON \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF \
    -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
    -DMySQL_INCLUDE_DIR="$MARIADB/include" -DMySQL_LIBRARY="$MARIADB/lib/libmariadb.dll.a" \
    -DInterbase_INCLUDE_DIR="$FIREBIRD/include" -DInterbase_LIBRARY="$FIREBIRD/lib/libfbclient.dll.a" \
    >"$OBRA/sqldrivers/configure.log" 2>&1 ||
    { tail -n 30 "$OBRA/sqldrivers/configure.log" >&2; falha "configuração dos drivers SQL falhou"; }
  "${N[@]}" cmake --build "$obra" -j$JOBS >"$OBRA/sqldrivers/build.log" 2>&1 ||
    { tail -n 30 "$OBRA/sqldrivers/build.log" >&2; falha "drivers SQL não compilaram"; }
  mkdir -p "$saida/plugins/sqldrivers"
  cp "$obra"/plugins/sqldrivers/qsqlmysql.dll "$obra"/plugins/sqldrivers/qsqlibase.dll "$saida/plugins/sqldrivers/"
  "$ALVO-strip" --strip-unneeded "$saida"/plugins/sqldrivers/*.dll
}

escrever_toolchain() {
  TOOLCHAIN="$CACHE/mingw-w64-x86_64.cmake"
  local novo
  novo=$(
    cat <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER $CC_W)
set(CMAKE_CXX_COMPILER $CXX_W)
set(CMAKE_RC_COMPILER $ALVO-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/$ALVO)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
EOF
  )
  [ "$(cat "$TOOLCHAIN" 2>/dev/null)" = "$novo" ] || printf '%s\n' "$novo" > "$TOOLCHAIN"
}

# The drivers depend on three things: Qt's source, the Qt they are built for, the client
# libraries. Their cache folder is named after all three.
sqldrivers_em_cache() {
  local marca v dsc pasta inicio
  marca=$( (cat "$QT/bin/Qt6Core.dll" "$QT/bin/Qt6Sql.dll"; basename "$MARIADB"; basename "$FIREBIRD") |
    sha256sum | cut -c1-8)
  v=$(versoes qt6-base | head -1)
  pasta="$CACHE/sqldrivers-$(sem_epoca "$v")-$(receita construir_sqldrivers)-$marca"
  if [ ! -f "$pasta/.pronto" ]; then
    dsc=$(baixar qt6-base "$v") || falha "fonte qt6-base $v indisponível"
    inicio=$SECONDS
    log "construindo os drivers SQL a partir de qt6-base $v"
    rm -rf "$pasta.novo" "$OBRA/sqldrivers"
    mkdir -p "$pasta.novo" "$OBRA/sqldrivers"
    construir_sqldrivers "$dsc" "$pasta.novo"
    echo "qt6-base $v" > "$pasta.novo/.fonte"
    touch "$pasta.novo/.pronto"
    rm -rf "$pasta"
    mv "$pasta.novo" "$pasta"
    rm -rf "${OBRA:?}/sqldrivers"
    log "sqldrivers pronto em $((SECONDS - inicio)) s: $pasta"
  fi
  SQLDRIVERS=$pasta
}

# The destination's own toolchain file and initial cache: a Windows configure with
#   -DCMAKE_TOOLCHAIN_FILE=<destination>/mingw-w64-x86_64.cmake -C <destination>/dependencias.cmake
# (or Qt's qt.toolchain.cmake chain-loading it) finds these libraries, and pkg-config reads only
# the destination's files, never the build machine's.
escrever_cmake() {
  local d=$1
  {
    cat "$TOOLCHAIN"
    cat <<EOF
list(APPEND CMAKE_FIND_ROOT_PATH "$d")
list(APPEND CMAKE_PREFIX_PATH "$d")
set(ENV{PKG_CONFIG_LIBDIR} "$d/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
EOF
  } > "$d/mingw-w64-x86_64.cmake"
  cat > "$d/dependencias.cmake" <<EOF
# Initial cache for the Windows configure (cmake -C): the libraries of $d.
set(MIRTANA_DEPENDENCIAS_WINDOWS "$d" CACHE PATH "")
set(FBCLIENT_BIBLIOTECA "$d/lib/libfbclient.dll.a" CACHE FILEPATH "")
set(FBCLIENT_INCLUDE "$d/include" CACHE PATH "")
set(MARIADB_BIBLIOTECA "$d/lib/libmariadb.dll.a" CACHE FILEPATH "")
EOF
}

main() {
  local destino="" inicio=$SECONDS
  QT=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --qt) QT=$2; shift 2 ;;
      -h | --help) sed -n '2,22p' "${BASH_SOURCE[0]}"; exit 0 ;;
      *) destino=$1; shift ;;
    esac
  done
  [ -n "$destino" ] && [ -n "$QT" ] || falha "uso: dependencias.sh --qt <Qt para Windows> <destino>"
  [ -f "$QT/lib/cmake/Qt6/qt.toolchain.cmake" ] || falha "$QT não é um Qt para Windows"
  QT=$(cd "$QT" && pwd)
  mkdir -p "$CACHE" "$FONTES" "$destino"
  destino=$(cd "$destino" && pwd)
  # One run at a time on a cache; what an interrupted run left half-built goes.
  exec 9>"$CACHE/.trava"
  flock 9
  rm -rf "$CACHE"/*.novo
  instalar_pacotes
  garantir_deb_src
  escrever_toolchain

  fonte_em_cache sodium libsodium construir_sodium; SODIUM=$RESULTADO
  fonte_em_cache mariadb mariadb construir_mariadb; MARIADB=$RESULTADO
  firebird_em_cache "$KIT_FIREBIRD"
  fonte_em_cache 7zip 7zip construir_7zip; SETEZIP=$RESULTADO
  sqldrivers_em_cache

  # The destination gets copies: cached folders stay as built.
  local d
  rm -rf "$destino"/{bin,lib,include,plugins,Ferramentas,firebird}
  mkdir -p "$destino/bin" "$destino/lib/pkgconfig" "$destino/include"
  for d in "$SODIUM" "$MARIADB" "$FIREBIRD" "$SETEZIP" "$SQLDRIVERS"; do
    cp -R "$d"/. "$destino/"
  done
  rm -f "$destino/.pronto" "$destino/.fonte"
  # pkg-config files that hold wherever the destination is
  sed -i "s|^prefix=.*|prefix=\${pcfiledir}/../..|" "$destino"/lib/pkgconfig/*.pc
  escrever_cmake "$destino"
  for d in "$SODIUM" "$MARIADB" "$FIREBIRD" "$SETEZIP" "$SQLDRIVERS"; do
    log "$(cat "$d/.fonte") -> $(basename "$d")"
  done
  log "dependências do Windows em $destino ($((SECONDS - inicio)) s)"
}

main "$@"
