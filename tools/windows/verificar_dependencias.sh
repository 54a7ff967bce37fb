#!/usr/bin/env bash
# Checks under wine what tools/windows/dependencias.sh made:
#   - a small Qt program (sonda/) loads libsodium (hash, signature), lists Qt's SQL drivers and
#     runs a query through the MYSQL driver and Connector/C against a MariaDB on loopback;
#   - the IBASE driver loads with the Firebird client beside the program (fbclient.dll) and runs
#     a query against a Firebird 3 server on loopback, signed in with Srp and, as a Firebird 2.5
#     server would have it, with the legacy method;
#   - 7z.exe extracts a zip made by Debian's 7-Zip and makes an archive Debian's 7-Zip accepts.
# Usage: tools/windows/verificar_dependencias.sh --qt <Qt for Windows folder> <destination>
# The wine prefix is WINEPREFIX, or one of its own in the dependencies' cache.
set -euo pipefail

AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
CACHE="${MIRTANA_CACHE_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/vivivozoza-windows}"
ALVO=x86_64-w64-mingw32

falha() { echo "verificar_dependencias: $*" >&2; exit 1; }
log() { echo "[verificar $(date +%T)] $*" >&2; }

QT="" DESTINO=""
while [ $# -gt 0 ]; do
  case "$1" in
    --qt) QT=$2; shift 2 ;;
    *) DESTINO=$1; shift ;;
  esac
done
[ -n "$QT" ] && [ -f "$DESTINO/dependencias.cmake" ] || falha "uso: verificar_dependencias.sh --qt <Qt para Windows> <destino de dependencias.sh>"
QT=$(cd "$QT" && pwd)
DESTINO=$(cd "$DESTINO" && pwd)
faltam=()
for p in wine wine64 mariadb-server mariadb-client 7zip openssl firebird3.0-server firebird3.0-utils; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || faltam+=("$p")
done
if [ ${#faltam[@]} -gt 0 ]; then
  como_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
  como_root apt-get -o DPkg::Lock::Timeout=900 update
  como_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "${faltam[@]}"
fi

TMP=$(mktemp -d)
SERVIDOR="" SERVIDOR_FB=""
limpar() {
  local s
  for s in "$SERVIDOR" "$SERVIDOR_FB"; do
    [ -n "$s" ] || continue
    kill "$s" 2>/dev/null || true
    wait "$s" 2>/dev/null || true
  done
  rm -rf "$TMP"
}
trap limpar EXIT

export WINEPREFIX="${WINEPREFIX:-$CACHE/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/.pronto" ]; then
  log "preparando o prefixo do wine $WINEPREFIX (Windows 10)"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wine winecfg -v win10 >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.pronto"
fi

# --- the probe program
log "compilando a sonda"
cmake -G Ninja -S "$AQUI/sonda" -B "$TMP/obra" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$QT/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$DESTINO/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -C "$DESTINO/dependencias.cmake" >"$TMP/configure.log" 2>&1 || { cat "$TMP/configure.log" >&2; falha "sonda: configuração"; }
nice -n 10 cmake --build "$TMP/obra" >"$TMP/build.log" 2>&1 || { cat "$TMP/build.log" >&2; falha "sonda: compilação"; }

# What a program of the suite has beside it: Qt's DLLs, the runtime, the plug-ins.
P="$TMP/programa"
mkdir -p "$P/sqldrivers"
cp "$TMP/obra/sonda_dependencias.exe" "$P/"
cp "$QT"/bin/{Qt6Core.dll,Qt6Sql.dll,libstdc++-6.dll,libgcc_s_seh-1.dll,libwinpthread-1.dll} "$P/"
cp "$DESTINO"/bin/*.dll "$P/"
cp "$DESTINO"/plugins/sqldrivers/*.dll "$P/sqldrivers/"

# --- MariaDB on loopback, a user with a password over TCP
log "iniciando o MariaDB"
mkdir -p "$TMP/mariadb/tmp"
mariadb-install-db --no-defaults --datadir="$TMP/mariadb/dados" --tmpdir="$TMP/mariadb/tmp" \
  --auth-root-authentication-method=normal --skip-test-db --user="$(id -un)" >"$TMP/install-db.log" 2>&1 ||
  { cat "$TMP/install-db.log" >&2; falha "mariadb-install-db"; }
SOCKET="$TMP/mariadb/mysqld.sock"
# A certificate authority and the server's certificate, for a connection over TLS
C="$TMP/cert"
mkdir -p "$C"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=sonda-ca -keyout "$C/ca.key" -out "$C/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout "$C/servidor.key" -out "$C/servidor.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' > "$C/ext.cnf"
openssl x509 -req -in "$C/servidor.csr" -CA "$C/ca.pem" -CAkey "$C/ca.key" -CAcreateserial -days 2 \
  -extfile "$C/ext.cnf" -out "$C/servidor.pem" 2>/dev/null
for tentativa in 1 2 3; do
  PORTA=$((20000 + RANDOM % 30000))
  mariadbd --no-defaults --datadir="$TMP/mariadb/dados" --tmpdir="$TMP/mariadb/tmp" --socket="$SOCKET" \
    --pid-file="$TMP/mariadb/mysqld.pid" --port=$PORTA --bind-address=127.0.0.1 --skip-name-resolve \
    --innodb-buffer-pool-size=16M --innodb-log-file-size=8M --skip-log-bin --user="$(id -un)" \
    --ssl-ca="$C/ca.pem" --ssl-cert="$C/servidor.pem" --ssl-key="$C/servidor.key" \
    >"$TMP/mariadbd.log" 2>&1 &
  SERVIDOR=$!
  for _ in $(seq 300); do
    mariadb --no-defaults -uroot --socket="$SOCKET" -e 'SELECT 1' >/dev/null 2>&1 && break
    kill -0 "$SERVIDOR" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$SERVIDOR" 2>/dev/null && break
  wait "$SERVIDOR" 2>/dev/null || true
  SERVIDOR=""
done
[ -n "$SERVIDOR" ] || { cat "$TMP/mariadbd.log" >&2; falha "mariadbd não iniciou"; }
SENHA="sonda-$RANDOM$RANDOM"
mariadb --no-defaults -uroot --socket="$SOCKET" -e "
  CREATE DATABASE sonda;
  CREATE TABLE sonda.versoes (programa INT, nome VARCHAR(40), versao DOUBLE) CHARACTER SET utf8mb4;
  INSERT INTO sonda.versoes VALUES (7, 'açaí', 2.5), (7, 'maçã', 3), (8, 'caju', 1);
  CREATE USER 'sonda'@'127.0.0.1' IDENTIFIED BY '$SENHA';
  GRANT SELECT ON sonda.* TO 'sonda'@'127.0.0.1';" || falha "usuário de teste no MariaDB"

# --- a Firebird 3 server of its own on loopback (Debian's), signing in with Srp and with the
# legacy method a Firebird 2.5 server has; SYSDBA an Srp user, LEGADO a legacy one
log "iniciando o Firebird"
FB="$TMP/firebird"
BIBLIOTECA_FB=/usr/lib/x86_64-linux-gnu/firebird/3.0
mkdir -p "$FB/raiz" "$FB/trava" "$FB/tmp" "$FB/bd"
for parte in plugins intl firebird.msg plugins.conf lib UDF; do ln -s "$BIBLIOTECA_FB/$parte" "$FB/raiz/$parte"; done
: > "$FB/raiz/databases.conf"
SENHA_FB="fb$RANDOM$RANDOM"
SENHA_LEGADO="lg$RANDOM"
fb_conf() {
  printf '%s\n' "RemoteServicePort = $1" "RemoteBindAddress = 127.0.0.1" "SecurityDatabase = $FB/seguranca.fdb" \
    "ServerMode = Super" "UdfAccess = None" "AuthServer = Srp, Legacy_Auth" "UserManager = Srp, Legacy_UserManager" \
    "WireCrypt = Enabled" > "$FB/raiz/firebird.conf"
}
fb_conf 3050
# The legacy users' tables come from Debian's script for them, without its SYSDBA row (whose
# password is the well-known default).
{
  echo "CREATE DATABASE '$FB/seguranca.fdb' USER SYSDBA;"
  sed '/^INSERT INTO PLG\$USERS/,$d' /usr/share/firebird/3.0/security.sql
  printf '%s\n' "CREATE USER SYSDBA PASSWORD '$SENHA_FB' USING PLUGIN Srp;" \
    "CREATE USER LEGADO PASSWORD '$SENHA_LEGADO' USING PLUGIN Legacy_UserManager;" "COMMIT;"
} | FIREBIRD="$FB/raiz" FIREBIRD_LOCK="$FB/trava" isql-fb -q -bail >"$TMP/isql.log" 2>&1 ||
  { cat "$TMP/isql.log" >&2; falha "base de segurança do Firebird"; }
for tentativa in 1 2 3; do
  PORTA_FB=$((3100 + RANDOM % 6800))
  fb_conf "$PORTA_FB"
  FIREBIRD="$FB/raiz" FIREBIRD_LOCK="$FB/trava" FIREBIRD_TMP="$FB/tmp" /usr/sbin/firebird >"$TMP/firebird.log" 2>&1 &
  SERVIDOR_FB=$!
  for _ in $(seq 150); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PORTA_FB") 2>/dev/null && break
    kill -0 "$SERVIDOR_FB" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$SERVIDOR_FB" 2>/dev/null && (exec 3<>"/dev/tcp/127.0.0.1/$PORTA_FB") 2>/dev/null && break
  kill "$SERVIDOR_FB" 2>/dev/null || true
  wait "$SERVIDOR_FB" 2>/dev/null || true
  SERVIDOR_FB=""
done
[ -n "$SERVIDOR_FB" ] || { cat "$TMP/firebird.log" >&2; falha "o Firebird não iniciou"; }
BANCO_FB="127.0.0.1/$PORTA_FB:$FB/bd/sonda.fdb"
printf '%s\n' "CREATE DATABASE '$BANCO_FB' USER SYSDBA PASSWORD '$SENHA_FB' DEFAULT CHARACTER SET UTF8;" \
  "CREATE TABLE SONDA (ID INTEGER NOT NULL PRIMARY KEY, TEXTO VARCHAR(200));" "GRANT ALL ON SONDA TO LEGADO;" "COMMIT;" |
  isql-fb -q -bail >"$TMP/isql.log" 2>&1 || { cat "$TMP/isql.log" >&2; falha "banco de teste no Firebird"; }

# --- the probe under wine
# A 64-bit DLL named fbclient.dll that is no Firebird client, in the system folder (where a
# store's Firebird installer and the wizard put their 32-bit client): the driver must load the
# client beside the program, the first folder Windows searches. Without that one it takes this
# one, which shows the system folder is searched: Windows then refuses to load the driver
# (names it imports are missing); wine loads it, binding them to stubs.
SISTEMA="$WINEPREFIX/drive_c/windows/system32/fbclient.dll"
[ -e "$SISTEMA" ] && falha "$SISTEMA já existe: este prefixo não serve para a verificação"
cp "$QT/bin/libwinpthread-1.dll" "$SISTEMA"
trap 'rm -f "$SISTEMA"; limpar' EXIT
mv "$P/fbclient.dll" "$TMP/fbclient.dll"
log "sonda sob o wine sem o cliente ao lado"
(cd "$P" && timeout 300 wine sonda_dependencias.exe) >"$TMP/sonda-sem.txt" 2>&1 || true
tr -d '\r' < "$TMP/sonda-sem.txt" | grep '^[a-z]* QIBASE carregado'
tr -d '\r' < "$TMP/sonda-sem.txt" | grep -Eqi '^(falha QIBASE carregado|ok QIBASE carregado: C:\\windows\\system32\\fbclient\.dll)$' ||
  falha "sem fbclient.dll ao lado, o driver deveria ter procurado o cliente na pasta do sistema"
mv "$TMP/fbclient.dll" "$P/fbclient.dll"
log "sonda sob o wine"
rc=0
# Over TLS twice: without checking the server's certificate (a TLS version as "cipher" turns TLS
# on), and checking it against the CA. Wine 8.0's crypt32 refuses the chain engine Connector/C
# builds on the CA (CERT_CHAIN_ENGINE_CONFIG with hExclusiveRoot: "CertCreateCertificateChainEngine
# failed. Invalid parameter"), so the second only runs, and is reported, not required, here.
CA_WINDOWS=$(winepath -w "$C/ca.pem" 2>/dev/null)
(cd "$P" && timeout 300 wine sonda_dependencias.exe \
  "firebird=$BANCO_FB;SYSDBA;$SENHA_FB;Srp" "firebird=$BANCO_FB;LEGADO;$SENHA_LEGADO;Legacy_Auth" \
  127.0.0.1 "$PORTA" sonda "$SENHA" sonda \
  "SSL_CIPHER=TLSv1.2" "SSL_CA=$CA_WINDOWS") >"$TMP/sonda.txt" 2>&1 || rc=$?
tr -d '\r' < "$TMP/sonda.txt"
# The client beside the program, not another fbclient.dll of the system folders.
P_WIN=$(winepath -w "$P" 2>/dev/null | tr -d '\r')
grep -Fqix "ok QIBASE carregado: $P_WIN\\fbclient.dll" <(tr -d '\r' < "$TMP/sonda.txt") ||
  falha "QIBASE não carregou o fbclient.dll da pasta do programa ($P_WIN)"
grep -q '^ok QIBASE SYSDBA Srp: ' "$TMP/sonda.txt" || falha "QIBASE não consultou o Firebird com Srp"
grep -q '^ok QIBASE LEGADO Legacy_Auth: ' "$TMP/sonda.txt" || falha "QIBASE não consultou o Firebird com o acesso legado"
grep -q '^ok QMYSQL$\|^ok QMYSQL: ' "$TMP/sonda.txt" || falha "QMYSQL não conectou"
grep -q '^ok QMYSQL SSL_CIPHER=TLSv1.2: ' "$TMP/sonda.txt" || falha "QMYSQL não conectou por TLS"
[ "$(grep -c '^falha' "$TMP/sonda.txt")" = "$(grep -c '^falha QMYSQL SSL_CA=.*CertCreateCertificateChainEngine' "$TMP/sonda.txt")" ] ||
  falha "a sonda terminou com $rc"

# --- 7-Zip
log "7z.exe sob o wine"
Z="$TMP/7z"
mkdir -p "$Z/origem/sub" "$Z/extraido"
head -c 200000 /dev/urandom > "$Z/origem/dados.bin"
printf 'linha 1\r\nação\r\n' > "$Z/origem/sub/texto.txt"
(cd "$Z/origem" && 7z a -tzip ../linux.zip . >/dev/null)
cp "$DESTINO"/Ferramentas/{7z.exe,7z.dll} "$Z/"
(cd "$Z" && timeout 120 wine ./7z.exe x -y -oextraido linux.zip >/dev/null 2>&1) || falha "7z.exe não extraiu"
diff -r "$Z/origem" "$Z/extraido" || falha "7z.exe extraiu conteúdo diferente"
(cd "$Z/origem" && timeout 120 wine ../7z.exe a -tzip ../windows.zip dados.bin sub >/dev/null 2>&1) || falha "7z.exe não compactou"
7z t "$Z/windows.zip" >/dev/null || falha "o zip do 7z.exe não passa no teste do 7-Zip do Debian"
echo "ok 7z.exe extrai e compacta ($(tr -d '\r' < <(cd "$Z" && wine ./7z.exe 2>/dev/null | sed -n 2p)))"
echo "verificação concluída"
