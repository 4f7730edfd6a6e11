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

std::string TextoErroServidor(const tftp::Pacote& p) {
  if (!p.texto.empty()) return DeCp1252(p.texto);
  return "Erro TFTP " + std::to_string(p.codigo);
}

// One read of one file: the request, then the server's answers until the
// last block, on a socket of its own.
class SessaoLeitura {
 public:
  // Creates (or empties) the destination, then opens the socket towards the
  // server; nothing is sent yet.
  SessaoLeitura(const ClienteTftp& cliente, std::chrono::milliseconds tempoEspera, const std::string& host,
                int porta, const std::string& nomeRemoto, const std::filesystem::path& destino,
                ObservadorTransferencia* observador, const LimitesTransferencia& limites)
      : cliente_(cliente),
        tempoEspera_(tempoEspera),
        nomeRemoto_(nomeRemoto),
        destino_(destino),
        observador_(observador),
        limites_(limites),
        escrita_(limites),
        // The file comes first: a server that answers with an error leaves it empty.
        arquivo_(AbreDestino(destino)),
        lugar_(host + ":" + std::to_string(porta)),
        buffer_(tftp::kTamanhoBlocoMaximo + 4) {
    if (!arquivo_) {
      throw EInOutError("Não foi possível criar o arquivo \"" + destino.string() +
                        "\": " + std::strerror(errno));
    }
    if (porta < 1 || porta > 65535) throw ENetError("Porta TFTP inválida: " + std::to_string(porta));
    servidor_ = udp::Resolve(host, porta);
    socket_ = udp::Socket::Abre(servidor_.Familia());
    progresso_.host = host;
  }

  ResultadoTransferencia Executa() {
    Pede();
    for (;;) {
      if (cliente_.Cancelado()) {
        Encerra(tftp::kNaoDefinido, "Transferência cancelada");
        resultado_.cancelado = true;
        return resultado_;
      }
      const auto pacote = Recebe();
      if (!pacote) continue;  // cancelled while waiting
      switch (pacote->op) {
        case tftp::kERROR:
          if (PodeRecomecar()) {
            Recomeca();
            break;
          }
          throw ETftpServerError(pacote->codigo, TextoErroServidor(*pacote));
        case tftp::kOACK:
          TrataOack(*pacote);
          break;
        case tftp::kDATA:
          if (TrataDados(*pacote)) return resultado_;
          break;
        default:
          Encerra(tftp::kOperacaoIlegal, "Operação ilegal");
          throw ENetError("O servidor TFTP " + lugar_ + " enviou um pacote fora de lugar numa leitura");
      }
    }
  }

 private:
  // The waiting time is for the packet the transfer needs next: the answer
  // to the request, then each new block. Repeated, wrong-numbered or foreign
  // packets are dealt with but do not extend it, so a server cannot hold
  // the transfer by sending them.
  void EsperaDeNovo() { limite_ = std::chrono::steady_clock::now() + tempoEspera_; }

  void Pede() {
    socket_.Envia(tftp::MontaPedido(tftp::kRRQ, ParaCp1252(nomeRemoto_), ClienteTftp::kModo,
                                    {{"blksize", std::to_string(ClienteTftp::kTamanhoBloco)}}),
                  servidor_);
    if (observador_) observador_->InicioTrabalho(progresso_);
    EsperaDeNovo();
  }

  // The server answers from a port of its own, its transfer identifier; the
  // first packet fixes it, and packets from any other are turned away without
  // disturbing the transfer.
  const udp::Endereco& Destinatario() const { return tid_ ? *tid_ : servidor_; }
  void Envia(std::string_view pacote) { socket_.Envia(pacote, Destinatario()); }
  void Encerra(std::uint16_t codigo, std::string_view texto) {
    socket_.EnviaSemFalha(tftp::MontaErro(codigo, ParaCp1252(texto)), Destinatario());
  }

  // One packet of this transfer, within what is left of the waiting time;
  // nullopt when cancelled while waiting.
  std::optional<tftp::Pacote> Recebe() {
    for (;;) {
      const auto resta =
          std::chrono::duration_cast<std::chrono::milliseconds>(limite_ - std::chrono::steady_clock::now())
              .count();
      if (resta <= 0) {
        Encerra(tftp::kNaoDefinido, "Tempo esgotado");
        if (PodeRecomecar()) {
          Recomeca();
          continue;
        }
        throw ETimeoutError("Tempo esgotado aguardando resposta do servidor TFTP " + lugar_ + " (" +
                            std::to_string(tempoEspera_.count()) + " ms) para \"" + nomeRemoto_ + "\"");
      }
      udp::Endereco origem;
      const long n = socket_.Recebe(buffer_.data(), buffer_.size(), origem);
      if (n < 0) {
        if (cliente_.Cancelado()) return std::nullopt;
        socket_.Espera(static_cast<int>(std::min<long>(resta, kFatia)));
        continue;
      }
      const bool daTransferencia = tid_ ? origem == *tid_ : origem.MesmoHost(servidor_);
      if (!daTransferencia) {
        socket_.EnviaSemFalha(tftp::MontaErro(tftp::kTidDesconhecido, "Unknown transfer ID"), origem);
        continue;
      }
      auto pacote = tftp::LePacote(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
      if (!tid_) tid_ = origem;
      if (!pacote) {
        Encerra(tftp::kOperacaoIlegal, "Pacote inválido");
        throw ENetError("O servidor TFTP " + lugar_ + " enviou um pacote inválido");
      }
      return pacote;
    }
  }

  // While a progress event keeps the client away (the cancel question open,
  // answered "Não"), the server sends its block again a few times and then
  // gives up. When the transfer then fails, it starts again from the first
  // block into the same file, on a new transfer identifier; once, so that a
  // server that fails for other reasons still ends the transfer.
  bool PodeRecomecar() const { return ausente_ && !recomecou_; }

  void Recomeca() {
    recomecou_ = true;
    std::FILE* f = arquivo_.get();
    if (std::fflush(f) != 0 || ::ftruncate(::fileno(f), 0) != 0 || std::fseek(f, 0, SEEK_SET) != 0) {
      throw FalhaGravacao(std::strerror(errno));
    }
    socket_ = udp::Socket::Abre(servidor_.Familia());
    tid_.reset();
    tamanhoBloco_ = tftp::kTamanhoBlocoPadrao;
    negociado_ = false;
    esperado_ = 1;
    resultado_.recebidos = 0;
    progresso_.recebidos = 0;
    Pede();
  }

  void TrataOack(const tftp::Pacote& pacote) {
    if (esperado_ != 1 || resultado_.recebidos > 0) return;  // late copy: the data has begun
    if (!negociado_) {
      for (const auto& [nome, valor] : pacote.opcoes) AceitaOpcao(nome, valor);
      negociado_ = true;
      EsperaDeNovo();  // now for block 1
    }
    // Acknowledged again when repeated: our first acknowledgement was lost.
    Envia(tftp::MontaAck(0));
  }

  // Only the block size was asked for, and no larger than ours.
  void AceitaOpcao(const std::string& nome, const std::string& valor) {
    char* fim = nullptr;
    const long v = std::strtol(valor.c_str(), &fim, 10);
    const bool valido = strcasecmp(nome.c_str(), "blksize") == 0 && fim != valor.c_str() && *fim == '\0' &&
                        v >= tftp::kTamanhoBlocoMinimo && v <= ClienteTftp::kTamanhoBloco;
    if (!valido) {
      Encerra(tftp::kOpcaoRecusada, "Opção recusada");
      throw ENetError("O servidor TFTP " + lugar_ + " respondeu a opção inválida \"" + nome + "\" \"" +
                      valor + "\"");
    }
    tamanhoBloco_ = static_cast<int>(v);
  }

  // True once the last block is written and the file closed.
  bool TrataDados(const tftp::Pacote& pacote) {
    if (pacote.bloco != esperado_) {
      // A repeated block means our acknowledgement was lost: say it again.
      if (pacote.bloco == static_cast<std::uint16_t>(esperado_ - 1)) Envia(tftp::MontaAck(pacote.bloco));
      return false;
    }
    Grava(pacote.dados);
    // Acknowledge before the event so that the server sends on while the
    // window draws.
    Envia(tftp::MontaAck(esperado_));
    const bool ultimo = pacote.dados.size() < static_cast<std::size_t>(tamanhoBloco_);
    ++esperado_;  // wraps to 0 after 65535, as servers that roll over expect
    AvisaTrabalho();
    // The wait for the next block starts now that the client is ready for
    // it: the time spent in the event does not count.
    EsperaDeNovo();
    if (!ultimo) return false;
    if (std::fclose(arquivo_.release()) != 0) throw FalhaGravacao(std::strerror(errno));
    return true;
  }

  // A new block into the file, within the bounds of the transfer.
  void Grava(std::string_view dados) {
    if (dados.size() > static_cast<std::size_t>(tamanhoBloco_)) {
      Encerra(tftp::kOperacaoIlegal, "Bloco maior que o combinado");
      throw ENetError("O servidor TFTP " + lugar_ + " enviou um bloco de " + std::to_string(dados.size()) +
                      " bytes, maior que " + std::to_string(tamanhoBloco_));
    }
    switch (escrita_.Verifica(fileno(arquivo_.get()), resultado_.recebidos, dados.size())) {
      case LimiteEscrita::Estado::Cabe:
        break;
      case LimiteEscrita::Estado::PassaDoTamanho:
        Encerra(tftp::kNaoDefinido, "Arquivo maior que o anunciado");
        throw ETamanhoExcedido(lugar_ + " \"" + nomeRemoto_ + "\"", *limites_.tamanhoMaximo);
      case LimiteEscrita::Estado::SemEspaco:
        Encerra(tftp::kDiscoCheio, "Disco cheio");
        throw EEspacoInsuficiente(destino_.string(), limites_.reservaLivre);
    }
    if (!dados.empty() && std::fwrite(dados.data(), 1, dados.size(), arquivo_.get()) != dados.size()) {
      const std::string motivo = std::strerror(errno);
      Encerra(tftp::kNaoDefinido, "Falha ao gravar");
      throw FalhaGravacao(motivo);
    }
    resultado_.recebidos += static_cast<std::int64_t>(dados.size());
  }

  // The progress event; one that lasts long has kept the client away.
  void AvisaTrabalho() {
    if (!observador_) return;
    progresso_.recebidos = resultado_.recebidos;
    const auto antes = std::chrono::steady_clock::now();
    observador_->Trabalho(progresso_);
    if (std::chrono::steady_clock::now() - antes >= kAusenciaLonga) ausente_ = true;
  }

  EInOutError FalhaGravacao(const std::string& motivo) const {
    return EInOutError("Não foi possível gravar o arquivo \"" + destino_.string() + "\": " + motivo);
  }

  const ClienteTftp& cliente_;
  const std::chrono::milliseconds tempoEspera_;
  const std::string& nomeRemoto_;
  const std::filesystem::path& destino_;
  ObservadorTransferencia* const observador_;
  const LimitesTransferencia& limites_;
  LimiteEscrita escrita_;
  ArquivoDestino arquivo_;
  const std::string lugar_;
  udp::Endereco servidor_;
  udp::Socket socket_;
  std::optional<udp::Endereco> tid_;
  std::vector<char> buffer_;  // the packet received last; a packet's data is a view into it

  ProgressoTransferencia progresso_;
  ResultadoTransferencia resultado_;
  int tamanhoBloco_ = tftp::kTamanhoBlocoPadrao;
  bool negociado_ = false;
  std::uint16_t esperado_ = 1;
  std::chrono::steady_clock::time_point limite_;
  bool ausente_ = false;
  bool recomecou_ = false;
};

}  // namespace

ClienteTftp::ClienteTftp(std::chrono::milliseconds tempoEspera) : tempoEspera_(tempoEspera) {}

ResultadoTransferencia ClienteTftp::Baixa(const std::string& host, int porta, const std::string& nomeRemoto,
                                          const std::filesystem::path& destino,
                                          ObservadorTransferencia* observador,
                                          const LimitesTransferencia& limites) {
  cancelado_.store(false, std::memory_order_relaxed);
  if (nomeRemoto.find('\0') != std::string::npos) {
    throw ENetError("Nome inválido para o servidor TFTP: \"" + TextoVisivel(nomeRemoto) + "\"");
  }
  const LimitesTransferencia aplicados = LimitesDoDestino(destino, limites);
  SessaoLeitura sessao(*this, tempoEspera_, host, porta, nomeRemoto, destino, observador, aplicados);
  return sessao.Executa();
}

}  // namespace tarvex
