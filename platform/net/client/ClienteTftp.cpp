#include "platform/net/client/ClienteTftp.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/client/PacoteTftp.h"
#include "platform/net/client/Udp.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

constexpr int kFatia = 100;  // ms between looks at the cancel flag while nothing arrives
// A progress event that lasts this long has kept the client away (a question
// the user reads): longer than any drawing takes, and as long as a server
// waits before it sends a block again.
constexpr std::chrono::seconds kAusenciaLonga{1};

struct FechaArquivo {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

std::string TextoErroServidor(const tftp::Pacote& p) {
  if (!p.texto.empty()) return DeCp1252(p.texto);
  return "Erro TFTP " + std::to_string(p.codigo);
}

}  // namespace

ClienteTftp::ClienteTftp(std::chrono::milliseconds tempoEspera) : tempoEspera_(tempoEspera) {}

ResultadoTransferencia ClienteTftp::Baixa(const std::string& host, int porta, const std::string& nomeRemoto,
                                          const std::filesystem::path& destino,
                                          ObservadorTransferencia* observador,
                                          const LimitesTransferencia& limites) {
  cancelado_.store(false, std::memory_order_relaxed);
  ResultadoTransferencia resultado;
  if (nomeRemoto.find('\0') != std::string::npos) {
    throw ENetError("Nome inválido para o servidor TFTP: \"" + TextoVisivel(nomeRemoto) + "\"");
  }
  LimiteEscrita escrita(limites);

  // The file comes first: a server that answers with an error leaves it empty.
  Arquivo arquivo(std::fopen(destino.c_str(), "wb"));
  if (!arquivo) {
    throw EInOutError("Não foi possível criar o arquivo \"" + destino.string() +
                      "\": " + std::strerror(errno));
  }

  if (porta < 1 || porta > 65535) throw ENetError("Porta TFTP inválida: " + std::to_string(porta));
  const udp::Endereco servidor = udp::Resolve(host, porta);
  udp::Socket socket = udp::Socket::Abre(servidor.Familia());
  const std::string lugar = host + ":" + std::to_string(porta);
  ProgressoTransferencia progresso;
  progresso.host = host;
  // The waiting time is for the packet the transfer needs next: the answer
  // to the request, then each new block. Repeated, wrong-numbered or foreign
  // packets are dealt with but do not extend it, so a server cannot hold
  // the transfer by sending them.
  std::chrono::steady_clock::time_point limite;
  auto pede = [&] {
    socket.Envia(tftp::MontaPedido(tftp::kRRQ, ParaCp1252(nomeRemoto), kModo,
                                   {{"blksize", std::to_string(kTamanhoBloco)}}),
                 servidor);
    if (observador) observador->InicioTrabalho(progresso);
    limite = std::chrono::steady_clock::now() + tempoEspera_;
  };
  pede();

  // The server answers from a port of its own, its transfer identifier; the
  // first packet fixes it, and packets from any other are turned away without
  // disturbing the transfer.
  std::optional<udp::Endereco> tid;
  auto envia = [&](std::string_view pacote) { socket.Envia(pacote, tid ? *tid : servidor); };
  auto encerra = [&](std::uint16_t codigo, std::string_view texto) {
    socket.EnviaSemFalha(tftp::MontaErro(codigo, ParaCp1252(texto)), tid ? *tid : servidor);
  };

  int tamanhoBloco = tftp::kTamanhoBlocoPadrao;
  bool negociado = false;
  std::uint16_t esperado = 1;
  std::vector<char> buffer(tftp::kTamanhoBlocoMaximo + 4);

  // While a progress event keeps the client away (the cancel question open,
  // answered "Não"), the server sends its block again a few times and then
  // gives up. When the transfer then fails, it starts again from the first
  // block into the same file, on a new transfer identifier; once, so that a
  // server that fails for other reasons still ends the transfer.
  bool ausente = false;
  bool recomecou = false;
  auto recomeca = [&] {
    recomecou = true;
    std::FILE* f = arquivo.get();
    if (std::fflush(f) != 0 || ::ftruncate(::fileno(f), 0) != 0 || std::fseek(f, 0, SEEK_SET) != 0) {
      throw EInOutError("Não foi possível gravar o arquivo \"" + destino.string() +
                        "\": " + std::strerror(errno));
    }
    socket = udp::Socket::Abre(servidor.Familia());
    tid.reset();
    tamanhoBloco = tftp::kTamanhoBlocoPadrao;
    negociado = false;
    esperado = 1;
    resultado.recebidos = 0;
    progresso.recebidos = 0;
    pede();
  };

  for (;;) {
    if (Cancelado()) {
      encerra(tftp::kNaoDefinido, "Transferência cancelada");
      resultado.cancelado = true;
      break;
    }
    // One packet of this transfer, within what is left of the waiting time.
    std::optional<tftp::Pacote> pacote;
    while (!pacote) {
      const auto resta =
          std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now())
              .count();
      if (resta <= 0) {
        encerra(tftp::kNaoDefinido, "Tempo esgotado");
        if (ausente && !recomecou) {
          recomeca();
          continue;
        }
        throw ETimeoutError("Tempo esgotado aguardando resposta do servidor TFTP " + lugar + " (" +
                            std::to_string(tempoEspera_.count()) + " ms) para \"" + nomeRemoto + "\"");
      }
      udp::Endereco origem;
      const long n = socket.Recebe(buffer.data(), buffer.size(), origem);
      if (n < 0) {
        if (Cancelado()) break;
        socket.Espera(static_cast<int>(std::min<long>(resta, kFatia)));
        continue;
      }
      const bool daTransferencia = tid ? origem == *tid : origem.MesmoHost(servidor);
      if (!daTransferencia) {
        socket.EnviaSemFalha(tftp::MontaErro(tftp::kTidDesconhecido, "Unknown transfer ID"), origem);
        continue;
      }
      pacote = tftp::LePacote(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      if (!tid) tid = origem;
      if (!pacote) {
        encerra(tftp::kOperacaoIlegal, "Pacote inválido");
        throw ENetError("O servidor TFTP " + lugar + " enviou um pacote inválido");
      }
    }
    if (!pacote) continue;  // cancelled while waiting

    switch (pacote->op) {
      case tftp::kERROR:
        if (ausente && !recomecou) {
          recomeca();
          break;
        }
        throw ETftpServerError(pacote->codigo, TextoErroServidor(*pacote));

      case tftp::kOACK:
        if (esperado != 1 || resultado.recebidos > 0) break;  // late copy: the data has begun
        if (!negociado) {
          for (const auto& [nome, valor] : pacote->opcoes) {
            char* fim = nullptr;
            const long v = std::strtol(valor.c_str(), &fim, 10);
            const bool valido = strcasecmp(nome.c_str(), "blksize") == 0 && fim != valor.c_str() &&
                                *fim == '\0' && v >= tftp::kTamanhoBlocoMinimo && v <= kTamanhoBloco;
            if (!valido) {
              encerra(tftp::kOpcaoRecusada, "Opção recusada");
              throw ENetError("O servidor TFTP " + lugar + " respondeu a opção inválida \"" + nome + "\" \"" +
                              valor + "\"");
            }
            tamanhoBloco = static_cast<int>(v);
          }
          negociado = true;
          limite = std::chrono::steady_clock::now() + tempoEspera_;  // now for block 1
        }
        // Acknowledged again when repeated: our first acknowledgement was lost.
        envia(tftp::MontaAck(0));
        break;

      case tftp::kDATA: {
        if (pacote->bloco != esperado) {
          // A repeated block means our acknowledgement was lost: say it again.
          if (pacote->bloco == static_cast<std::uint16_t>(esperado - 1)) envia(tftp::MontaAck(pacote->bloco));
          break;
        }
        const auto& dados = pacote->dados;
        if (dados.size() > static_cast<std::size_t>(tamanhoBloco)) {
          encerra(tftp::kOperacaoIlegal, "Bloco maior que o combinado");
          throw ENetError("O servidor TFTP " + lugar + " enviou um bloco de " + std::to_string(dados.size()) +
                          " bytes, maior que " + std::to_string(tamanhoBloco));
        }
        switch (escrita.Verifica(fileno(arquivo.get()), resultado.recebidos, dados.size())) {
          case LimiteEscrita::Estado::Cabe:
            break;
          case LimiteEscrita::Estado::PassaDoTamanho:
            encerra(tftp::kNaoDefinido, "Arquivo maior que o anunciado");
            throw ETamanhoExcedido(lugar + " \"" + nomeRemoto + "\"", *limites.tamanhoMaximo);
          case LimiteEscrita::Estado::SemEspaco:
            encerra(tftp::kDiscoCheio, "Disco cheio");
            throw EEspacoInsuficiente(destino.string(), limites.reservaLivre);
        }
        if (!dados.empty() && std::fwrite(dados.data(), 1, dados.size(), arquivo.get()) != dados.size()) {
          const std::string motivo = std::strerror(errno);
          encerra(tftp::kNaoDefinido, "Falha ao gravar");
          throw EInOutError("Não foi possível gravar o arquivo \"" + destino.string() + "\": " + motivo);
        }
        resultado.recebidos += static_cast<std::int64_t>(dados.size());
        // Acknowledge before the event so that the server sends on while
        // the window draws.
        envia(tftp::MontaAck(esperado));
        const bool ultimo = dados.size() < static_cast<std::size_t>(tamanhoBloco);
        ++esperado;  // wraps to 0 after 65535, as servers that roll over expect
        if (observador) {
          progresso.recebidos = resultado.recebidos;
          const auto antes = std::chrono::steady_clock::now();
          observador->Trabalho(progresso);
          if (std::chrono::steady_clock::now() - antes >= kAusenciaLonga) ausente = true;
        }
        // The wait for the next block starts now that the client is ready
        // for it: the time spent in the event does not count.
        limite = std::chrono::steady_clock::now() + tempoEspera_;
        if (ultimo) {
          if (std::fclose(arquivo.release()) != 0) {
            throw EInOutError("Não foi possível gravar o arquivo \"" + destino.string() +
                              "\": " + std::strerror(errno));
          }
          return resultado;
        }
        break;
      }

      default:
        encerra(tftp::kOperacaoIlegal, "Operação ilegal");
        throw ENetError("O servidor TFTP " + lugar + " enviou um pacote fora de lugar numa leitura");
    }
  }
  return resultado;
}

}  // namespace tarvex
