#!/usr/bin/env bash
# Screenshots of the updater's windows on a virtual display, for a person to
# look at before changing how they look: the access window, a check's box over
# it, the download window with a deep destination, the cancel question over
# it, the window after "Minimizar" (no tray on a virtual display: minimised,
# not hidden), and an error box with a server message of some 8 KB. Runs the
# built updater against the built stand-in server, whose rate limit makes a
# small file last long enough to be seen; not part of the tests.
#
# Needs a release build and Xvfb, xdotool and ImageMagick, and openbox for a
# window manager (apt-get install xvfb xdotool imagemagick openbox).
#
# Usage: tools/capturas/capturas.sh <folder for the PNG files> [openbox]
# With "openbox" the windows get a window manager's frames, as on a desktop;
# without it they are bare. When something fails, the work folder (outputs of
# the updater and the server) is kept and named.
set -euo pipefail

[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: $0 <folder for the PNG files> [openbox]" >&2; exit 2; }
gerenciador=${2:-}
# The second argument is started as a program: only a window manager this
# script knows may be named there.
case "$gerenciador" in
  "" | openbox) ;;
  *) echo "$0: unknown window manager \"$gerenciador\" (known: openbox)" >&2; exit 2 ;;
esac
saida=$(realpath -m "$1")
raiz=$(cd "$(dirname "$0")/../.." && pwd)
atualizador="$raiz/build/release/updater/atualizador"
appserver="$raiz/build/release/tools/appserver/tarvex-appserver"
for programa in xvfb-run xdotool import $gerenciador; do
  command -v "$programa" >/dev/null || { echo "$programa is missing: apt-get install xvfb xdotool imagemagick openbox" >&2; exit 1; }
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
  local codigo=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$codigo" -eq 0 ]; then
    rm -rf "$trabalho"
  else
    echo "failed; the work folder is kept: $trabalho" >&2
  fi
}
trap encerra EXIT

if [ -n "$gerenciador" ]; then
  "$gerenciador" >"$trabalho/gerenciador.out" 2>&1 &
  pids+=($!)
  sleep 1
fi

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

# Starts the stand-in on the publish folder of $1 with the extra settings of
# $2; sets $porta.
inicia_servidor() {
  local servidor=$1 extra=$2
  cp -p "$atualizador" "$servidor/publicacao/$nome"
  cat >"$servidor/appserver.ini" <<INI
[servidor]
publicacao = publicacao
host = 127.0.0.1
porta = 0
log = chamadas.log
atualizador = $nome
$extra
INI
  "$appserver" "$servidor/appserver.ini" >"$servidor/servidor.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q 'listening on' "$servidor/servidor.out" && break; sleep 0.05; done
  porta=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$servidor/servidor.out")
  [ -n "$porta" ] || { cat "$servidor/servidor.out" >&2; return 1; }
}

# --- the download window: a deep client folder, and a file of 4 MB paced to
# 256 KB/s, some sixteen seconds to watch
servidor="$trabalho/servidor"
mkdir -p "$servidor/publicacao/Relatorios"
cp "$raiz/tools/appserver/demo/publicacao/Bibliote.exe" "$servidor/publicacao/"
head -c 4000000 /dev/urandom >"$servidor/publicacao/Relatorios/RelatorioAnualDoAcervo.ptb"
inicia_servidor "$servidor" "bytes_por_segundo = 262144
[programa 0]
arquivos = Bibliote.exe, Relatorios/RelatorioAnualDoAcervo.ptb"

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
sleep 1
captura 3-download
# No tray on a virtual display: "Minimizar" minimises the window (with a
# window manager it leaves the screen; bare, nothing minimises it).
xdotool windowfocus "$janela" key alt+m
captura 5-download-minimizado
echo "   visible after \"Minimizar\": $(xdotool search --onlyvisible --name '^Atualizando o Tarvex$' | wc -l) window(s)"
for _ in $(seq 600); do kill -0 "$atualizando" 2>/dev/null || break; sleep 0.1; done
echo "== the updater's output:"
sed 's/^/   /' "$trabalho/download.out"
echo "== the program's output:"
sed 's/^/   /' "$cliente/Bibliote.log" 2>/dev/null || echo "   (the program did not start)"

# --- an error box with a server message of some 8 KB: it fits the screen,
# the text scrolls and "OK" stays in sight
servidor="$trabalho/servidor-mensagem"
mkdir -p "$servidor/publicacao"
mensagem=$(for i in $(seq 120); do printf 'Parte %s da mensagem do servidor de aplicação, longa demais para uma caixa. ' "$i"; done)
inicia_servidor "$servidor" "[falhas AutoAtualiza]
mensagem_erro = $mensagem"
cliente="$trabalho/mensagem"
mkdir -p "$cliente"
cp -p "$atualizador" "$cliente/$nome"
printf '[SrvTarvex]\r\nIP=127.0.0.1\r\nPORTA=%s\r\n' "$porta" >"$cliente/acesso.ini"
( cd "$cliente" && exec "./$nome" 0 >"$trabalho/mensagem.out" 2>&1 ) &
pids+=($!)
espera_janela Erro >/dev/null
captura 6-caixa-mensagem-longa
kill "${pids[-1]}"
