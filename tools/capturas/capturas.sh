#!/usr/bin/env bash
# Screenshots of the updater's windows on a virtual display, for a person to
# look at before changing how they look: the access window, a check's box over
# it, the download window with a deep destination and a file past 2 GiB, and
# the cancel question over it. Runs the built updater against the built
# stand-in server; not part of the tests.
#
# Needs a release build and Xvfb, xdotool and ImageMagick
# (apt-get install xvfb xdotool imagemagick).
#
# Usage: tools/capturas/capturas.sh <folder for the PNG files>
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 <folder for the PNG files>" >&2; exit 2; }
saida=$(realpath -m "$1")
raiz=$(cd "$(dirname "$0")/../.." && pwd)
atualizador="$raiz/build/release/updater/atualizador"
appserver="$raiz/build/release/tools/appserver/tarvex-appserver"
for programa in xvfb-run xdotool import; do
  command -v "$programa" >/dev/null || { echo "$programa is missing: apt-get install xvfb xdotool imagemagick" >&2; exit 1; }
done
for binario in "$atualizador" "$appserver"; do
  [ -x "$binario" ] || { echo "$binario is missing: build the release preset first" >&2; exit 1; }
done

# Everything below runs on its own virtual display.
if [ -z "${CAPTURAS_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env CAPTURAS_DISPLAY=1 "$0" "$@"
fi

mkdir -p "$saida"
trabalho=$(mktemp -d /tmp/tarvex-capturas.XXXXXX)
pids=()
encerra() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$trabalho"
}
trap encerra EXIT

# The updater under a name of its own: the single-instance check counts every
# process of the updater's name on the machine.
nome="atualizador-capturas"
export TARVEX_UI=qt

# Waits (up to a minute) until a window with this title is shown; prints its
# id.
espera_janela() {
  for _ in $(seq 1200); do
    if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  echo "no window \"$1\" appeared" >&2
  return 1
}

captura() {
  sleep 0.3  # the window system settles
  import -window root "$saida/$1.png"
  echo "$saida/$1.png"
}

# Clicks at a point given relative to a window.
clica() {
  local janela=$1 x=$2 y=$3 X Y
  eval "$(xdotool getwindowgeometry --shell "$janela")"
  xdotool mousemove $((X + x)) $((Y + y)) click 1
}

# --- the access window: no address stored yet
cliente="$trabalho/acesso"
mkdir -p "$cliente"
cp "$atualizador" "$cliente/$nome"
( cd "$cliente" && exec "./$nome" 0 >"$trabalho/acesso.out" 2>&1 ) &
pids+=($!)
acesso=$(espera_janela "Acesso ao sistema")
captura 1-acesso
clica "$acesso" 75 276  # "Confirmar", both fields empty
espera_janela Erro >/dev/null
captura 2-acesso-preencha-o-ip
kill "${pids[-1]}"

# --- the download window: a deep client folder and a file past 2 GiB
servidor="$trabalho/servidor"
mkdir -p "$servidor/publicacao/Relatorios"
cp "$raiz/tools/appserver/demo/publicacao/Bibliote.exe" "$servidor/publicacao/"
# Past 2 GiB, yet quick enough for the stand-in's digest within the 10 s a
# remote call may take.
truncate -s 2200M "$servidor/publicacao/Relatorios/RelatorioAnualDoAcervo.ptb"
cp -p "$atualizador" "$servidor/publicacao/$nome"
cat >"$servidor/appserver.ini" <<INI
[servidor]
publicacao = publicacao
host = 127.0.0.1
porta = 0
log = chamadas.log
atualizador = $nome

[programa 0]
arquivos = Bibliote.exe, Relatorios/RelatorioAnualDoAcervo.ptb
INI
"$appserver" "$servidor/appserver.ini" >"$trabalho/servidor.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q 'listening on' "$trabalho/servidor.out" && break; sleep 0.05; done
porta=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$trabalho/servidor.out")
[ -n "$porta" ] || { cat "$trabalho/servidor.out" >&2; exit 1; }

cliente="$trabalho/Instalação do cliente Tarvex/Biblioteca Central da Universidade/Estação de atendimento 12"
mkdir -p "$cliente"
cp -p "$atualizador" "$cliente/$nome"
printf '[SrvTarvex]\r\nIP=127.0.0.1\r\nPORTA=%s\r\n' "$porta" >"$cliente/acesso.ini"
( cd "$cliente" && exec "./$nome" 0 >"$trabalho/download.out" 2>&1 ) &
atualizando=$!
pids+=("$atualizando")
# The small program file comes first; the report file is large enough to be
# seen mid-way. The question holds the transfer while it is open.
for _ in $(seq 1200); do
  [ -e "$cliente/Bibliote.exe" ] && break
  sleep 0.05
done
sleep 0.2  # the first file's window goes, the next one comes
janela=$(espera_janela "Atualizando o Tarvex")
xdotool windowfocus "$janela" key alt+c  # "&Cancelar"
espera_janela "Atenção" >/dev/null
captura 4-download-pergunta
xdotool key alt+n  # "&Não": the transfer goes on
captura 3-download
for _ in $(seq 600); do kill -0 "$atualizando" 2>/dev/null || break; sleep 0.1; done
echo "== the updater's output:"
sed 's/^/   /' "$trabalho/download.out"
echo "== the program's output:"
sed 's/^/   /' "$cliente/Bibliote.log" 2>/dev/null || echo "   (the program did not start)"
