#include "platform/net/server/ServidorArquivos.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/client/PacoteTftp.h"
#include "platform/net/client/Transferencia.h"
#include "platform/net/client/Udp.h"
#include "platform/system/core/Descritor.h"
#include "platform/system/core/Texto.h"

namespace fs = std::filesystem;

namespace tarvex {
namespace {

bool Utf8Valido(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t extra = c < 0x80             ? 0
                              : (c & 0xE0) == 0xC0 ? 1
                              : (c & 0xF0) == 0xE0 ? 2
                              : (c & 0xF8) == 0xF0 ? 3
                                                   : 4;
    if (extra > 3 || i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// A file open for reading by offset, shared by the chunks of one answer.
class ArquivoLeitura {
 public:
  explicit ArquivoLeitura(const fs::path& caminho) : fd_(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC)) {}

  bool Aberto() const { return fd_.fd() >= 0; }
  // Reads up to n bytes at offset (fewer at the end of the file); -1 on failure.
  long Le(char* destino, std::size_t n, std::uint64_t offset) const {
    return static_cast<long>(LeAte(fd_.fd(), destino, n, offset));
  }
  std::int64_t Tamanho() const {
    struct stat st {};
    return ::fstat(fd_.fd(), &st) == 0 ? st.st_size : -1;
  }

 private:
  Descritor fd_;
};

// Paces one answer to a number of bytes per second (0: as fast as it goes):
// the bytes from an offset on go out no sooner than that offset's share of
// the time since the answer began, so that a person can watch a small file
// arrive.
class Ritmo {
 public:
  Ritmo(std::int64_t bytesPorSegundo, const std::atomic<bool>& parar)
      : taxa_(bytesPorSegundo), parar_(parar), inicio_(std::chrono::steady_clock::now()) {}

  // The largest piece worth sending at once: a tenth of a second's worth.
  std::size_t Pedaco(std::size_t maximo) const {
    return taxa_ > 0 ? static_cast<std::size_t>(
                           std::clamp<std::int64_t>(taxa_ / 10, 1, static_cast<std::int64_t>(maximo)))
                     : maximo;
  }
  // Waits until the bytes from `offset` on may go; false when the server is
  // stopping meanwhile.
  bool Espera(std::uint64_t offset) const {
    if (taxa_ <= 0) return !parar_;
    const auto quando =
        inicio_ + std::chrono::microseconds(static_cast<std::int64_t>(offset) * 1000000 / taxa_);
    for (;;) {
      if (parar_) return false;
      const auto agora = std::chrono::steady_clock::now();
      if (agora >= quando) return true;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(quando - agora, std::chrono::milliseconds(50)));
    }
  }

 private:
  const std::int64_t taxa_;
  const std::atomic<bool>& parar_;
  const std::chrono::steady_clock::time_point inicio_;
};

int PortaValida(int porta) {
  if (porta < 0 || porta > 65535) throw ENetError("Porta inválida: " + std::to_string(porta));
  return porta;
}

}  // namespace

std::optional<fs::path> CaminhoSobRaiz(const fs::path& raiz, const std::string& nomeRecebido) {
  std::string nome = Utf8Valido(nomeRecebido) ? nomeRecebido : DeCp1252(nomeRecebido);
  std::replace(nome.begin(), nome.end(), '\\', '/');
  if (nome.empty() || nome.front() == '/' || nome.find('\0') != std::string::npos) return std::nullopt;
  fs::path relativo;
  std::size_t inicio = 0;
  bool primeiro = true;
  while (inicio <= nome.size()) {
    auto fim = nome.find('/', inicio);
    if (fim == std::string::npos) fim = nome.size();
    const std::string parte = nome.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (parte == "..") return std::nullopt;
    // "C:" as the first component is a Windows drive: an absolute name.
    if (primeiro && parte.size() == 2 && parte[1] == ':') return std::nullopt;
    primeiro = false;
    if (parte.empty() || parte == ".") continue;
    relativo /= parte;
  }
  if (relativo.empty()) return std::nullopt;
  std::error_code ec;
  fs::path base = fs::weakly_canonical(raiz, ec);
  if (ec) return std::nullopt;
  if (base.filename().empty()) base = base.parent_path();
  const fs::path caminho = fs::weakly_canonical(base / relativo, ec);
  if (ec) return std::nullopt;
  // A symbolic link under the root may still lead out of it.
  const auto [fimBase, fimCaminho] = std::mismatch(base.begin(), base.end(), caminho.begin(), caminho.end());
  if (fimBase != base.end() || fimCaminho == caminho.end()) return std::nullopt;
  return caminho;
}

// ---------------------------------------------------------------------------
// HTTP

struct ServidorHttpArquivos::Impl {
  fs::path raiz;
  std::atomic<std::int64_t> bytesPorSegundo{0};
  std::atomic<bool> parando{false};
  httplib::Server servidor;
  std::thread linha;
  int porta = 0;
  std::once_flag parado;
};

ServidorHttpArquivos::ServidorHttpArquivos(fs::path raiz, int porta, const std::string& host)
    : impl_(std::make_unique<Impl>()) {
  impl_->raiz = std::move(raiz);
  auto& srv = impl_->servidor;
  // An idle kept-alive connection holds Para() back for this long.
  srv.set_keep_alive_timeout(1);
  // A client that stops reading for a while (the updater while its cancel
  // question is open) is waited for as a server's socket would, for minutes,
  // not the library's 5 s.
  srv.set_write_timeout(std::chrono::minutes(5));
  // The library's default shares the port (SO_REUSEPORT) with any other
  // server on it; a port in use must fail instead. Address reuse alone lets
  // a stopped server's port be taken again at once.
  srv.set_socket_options([](int socket) {
    int sim = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    // An answer goes out as two writes (head, then body). With Nagle's rule
    // the body waits for the head's acknowledgement, which a client delays
    // by some 40 ms once its connection is past its first exchanges: every
    // request on a kept-alive connection would stall that long. The accepted
    // connections inherit the setting.
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
  });
  srv.Get(".*", [impl = impl_.get()](const httplib::Request& pedido, httplib::Response& resposta) {
    // The name exactly as the request line carries it: no %xx is decoded,
    // so "a%20b.txt" names the file of that name.
    std::string nome = pedido.target;
    if (!nome.empty() && nome.front() == '/') nome.erase(0, 1);
    const auto caminho = CaminhoSobRaiz(impl->raiz, nome);
    if (!caminho) {
      resposta.status = 403;
      resposta.set_content("403 Forbidden\n", "text/plain");
      return;
    }
    std::error_code ec;
    auto arquivo = std::make_shared<ArquivoLeitura>(*caminho);
    if (!fs::is_regular_file(*caminho, ec) || !arquivo->Aberto()) {
      resposta.status = 404;
      resposta.set_content("404 Not Found\n", "text/plain");
      return;
    }
    const auto tamanho = arquivo->Tamanho();
    if (tamanho <= 0) {
      resposta.set_content("", "application/octet-stream");
      return;
    }
    auto ritmo = std::make_shared<Ritmo>(impl->bytesPorSegundo.load(), impl->parando);
    resposta.set_content_provider(
        static_cast<std::size_t>(tamanho), "application/octet-stream",
        [arquivo, ritmo, buffer = std::make_shared<std::vector<char>>(256 * 1024)](
            std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (!ritmo->Espera(offset)) return false;
          const auto n = arquivo->Le(buffer->data(), std::min(length, ritmo->Pedaco(buffer->size())), offset);
          if (n <= 0) return false;
          return sink.write(buffer->data(), static_cast<std::size_t>(n));
        });
  });
  if (PortaValida(porta) == 0) {
    impl_->porta = srv.bind_to_any_port(host);
  } else {
    impl_->porta = srv.bind_to_port(host, porta) ? porta : -1;
  }
  if (impl_->porta < 0) {
    throw ENetError("Não foi possível servir HTTP em " + host + ":" + std::to_string(porta));
  }
  impl_->linha = std::thread([&srv] { srv.listen_after_bind(); });
  // stop() only works once the loop runs; wait for it so that an early
  // Para() cannot leave the thread listening for ever.
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServidorHttpArquivos::~ServidorHttpArquivos() {
  Para();
}

int ServidorHttpArquivos::Porta() const noexcept {
  return impl_->porta;
}

void ServidorHttpArquivos::DefineTaxaMaxima(std::int64_t bytesPorSegundo) {
  impl_->bytesPorSegundo = bytesPorSegundo;
}

void ServidorHttpArquivos::Para() {
  std::call_once(impl_->parado, [this] {
    impl_->parando = true;  // a paced answer stops waiting
    impl_->servidor.stop();
    if (impl_->linha.joinable()) impl_->linha.join();
  });
}

// ---------------------------------------------------------------------------
// TFTP

namespace {

constexpr int kFatia = 50;  // ms between looks at the stop flag

// One transfer, on its own socket (its own transfer identifier).
class SessaoTftp {
 public:
  SessaoTftp(const fs::path& raiz, udp::Endereco cliente, tftp::Pacote pedido, FalhasTftp falhas,
             TemposTftp tempos, std::int64_t bytesPorSegundo, const udp::Endereco& local,
             const std::atomic<bool>& parar)
      : raiz_(raiz),
        cliente_(cliente),
        pedido_(std::move(pedido)),
        falhas_(std::move(falhas)),
        retransmissao_(tempos.retransmissao),
        // The give-up time in whole intervals, one at least.
        envios_(std::max<std::int64_t>(1, (tempos.desistencia.count() + tempos.retransmissao.count() - 1) /
                                              tempos.retransmissao.count())),
        bytesPorSegundo_(bytesPorSegundo),
        socket_(udp::Socket::Abre(local)),
        parar_(parar) {}

  void Executa() {
    if (falhas_.erro) {
      Erro(tftp::kNaoDefinido, ParaCp1252(*falhas_.erro));
      return;
    }
    if (falhas_.silencioAposBlocos && *falhas_.silencioAposBlocos <= 0) return;
    if (pedido_.op != tftp::kRRQ) {
      Erro(tftp::kOperacaoIlegal, "Illegal TFTP operation");
      return;
    }
    const auto caminho = CaminhoSobRaiz(raiz_, pedido_.nome);
    if (!caminho) {
      Erro(tftp::kViolacaoAcesso, "Access violation");
      return;
    }
    std::error_code ec;
    ArquivoLeitura arquivo(*caminho);
    if (!fs::is_regular_file(*caminho, ec) || !arquivo.Aberto()) {
      Erro(tftp::kArquivoNaoEncontrado, "File not found");
      return;
    }
    int tamanhoBloco = tftp::kTamanhoBlocoPadrao;
    tftp::Opcoes aceitas;
    for (const auto& [nome, valor] : pedido_.opcoes) {
      if (strcasecmp(nome.c_str(), "blksize") != 0) continue;  // other options are left unanswered
      char* fim = nullptr;
      const long v = std::strtol(valor.c_str(), &fim, 10);
      if (fim == valor.c_str() || *fim != '\0' || v < tftp::kTamanhoBlocoMinimo) continue;
      tamanhoBloco = static_cast<int>(std::min<long>(v, tftp::kTamanhoBlocoMaximo));
      aceitas.emplace_back(nome, std::to_string(tamanhoBloco));
    }
    if (!aceitas.empty() && !EnviaEsperaAck(tftp::MontaOack(aceitas), 0)) return;

    std::vector<char> pacote(4 + static_cast<std::size_t>(tamanhoBloco));
    std::uint64_t offset = 0;
    std::uint16_t bloco = 0;
    const Ritmo ritmo(bytesPorSegundo_, parar_);
    for (int enviados = 0;; ++enviados) {
      if (falhas_.silencioAposBlocos && enviados >= *falhas_.silencioAposBlocos) return;
      if (!ritmo.Espera(offset)) return;
      ++bloco;
      const long n = arquivo.Le(pacote.data() + 4, static_cast<std::size_t>(tamanhoBloco), offset);
      if (n < 0) {
        Erro(tftp::kNaoDefinido, "Read error");
        return;
      }
      tftp::MontaCabecalhoDados(pacote.data(), bloco);
      if (!EnviaEsperaAck(std::string_view(pacote.data(), 4 + static_cast<std::size_t>(n)), bloco)) return;
      offset += static_cast<std::uint64_t>(n);
      if (n < tamanhoBloco) return;
    }
  }

 private:
  void Erro(std::uint16_t codigo, std::string_view texto) {
    socket_.EnviaSemFalha(tftp::MontaErro(codigo, texto), cliente_);
  }

  // Sends the packet and waits for its acknowledgement, sending it again
  // after each silence. A duplicate acknowledgement of an earlier block is
  // ignored, never answered, so that a delayed packet cannot double the
  // traffic. False when the client gave up or the server is stopping.
  bool EnviaEsperaAck(std::string_view pacote, std::uint16_t bloco) {
    char buffer[1024];
    for (std::int64_t envio = 0; envio < envios_; ++envio) {
      socket_.Envia(pacote, cliente_);
      const auto limite = std::chrono::steady_clock::now() + retransmissao_;
      for (;;) {
        if (parar_) return false;
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now())
                .count();
        if (resta <= 0) break;
        if (!socket_.Espera(static_cast<int>(std::min<long>(resta, kFatia)))) continue;
        udp::Endereco origem;
        const long n = socket_.Recebe(buffer, sizeof buffer, origem);
        if (n < 0) continue;
        if (!(origem == cliente_)) {
          socket_.EnviaSemFalha(tftp::MontaErro(tftp::kTidDesconhecido, "Unknown transfer ID"), origem);
          continue;
        }
        const auto resposta = tftp::LePacote(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (!resposta) continue;
        if (resposta->op == tftp::kERROR) return false;
        if (resposta->op == tftp::kACK && resposta->bloco == bloco) return true;
      }
    }
    return false;
  }

  const fs::path& raiz_;
  udp::Endereco cliente_;
  tftp::Pacote pedido_;
  FalhasTftp falhas_;
  const std::chrono::milliseconds retransmissao_;
  const std::int64_t envios_;  // sends of one packet before the server gives up
  std::int64_t bytesPorSegundo_;
  udp::Socket socket_;
  const std::atomic<bool>& parar_;
};

}  // namespace

struct ServidorTftpArquivos::Impl {
  fs::path raiz;
  udp::Endereco local;
  udp::Socket socket;
  int porta = 0;
  std::atomic<bool> parar{false};
  std::mutex mutex;
  FalhasTftp falhas;
  TemposTftp tempos;
  std::atomic<std::int64_t> bytesPorSegundo{0};
  struct Sessao {
    std::thread linha;
    std::shared_ptr<std::atomic<bool>> terminada;
  };
  std::list<Sessao> sessoes;
  std::thread linha;
  std::once_flag parado;

  void Escuta() {
    std::vector<char> buffer(65536);
    while (!parar) {
      if (!socket.Espera(kFatia)) continue;
      udp::Endereco origem;
      const long n = socket.Recebe(buffer.data(), buffer.size(), origem);
      if (n < 0) continue;
      auto pedido = tftp::LePacote(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      if (!pedido || (pedido->op != tftp::kRRQ && pedido->op != tftp::kWRQ)) continue;
      FalhasTftp falhasAgora;
      TemposTftp temposAgora;
      {
        std::lock_guard trava(mutex);
        falhasAgora = falhas;
        temposAgora = tempos;
      }
      // Finished transfers give their threads back here.
      sessoes.remove_if([](Sessao& s) {
        if (!*s.terminada) return false;
        s.linha.join();
        return true;
      });
      auto terminada = std::make_shared<std::atomic<bool>>(false);
      const std::int64_t taxa = bytesPorSegundo.load();
      std::thread t([this, origem, p = std::move(*pedido), f = std::move(falhasAgora), temposAgora, taxa,
                     terminada]() mutable {
        try {
          SessaoTftp sessao(raiz, origem, std::move(p), std::move(f), temposAgora, taxa, local, parar);
          sessao.Executa();
        } catch (const std::exception&) {
          // A transfer that cannot go on ends; the client's time-out reports it.
        }
        *terminada = true;
      });
      sessoes.push_back({std::move(t), std::move(terminada)});
    }
  }
};

ServidorTftpArquivos::ServidorTftpArquivos(fs::path raiz, int porta, const std::string& host)
    : impl_(std::make_unique<Impl>()) {
  impl_->raiz = std::move(raiz);
  impl_->local = udp::Resolve(host, PortaValida(porta));
  impl_->socket = udp::Socket::Abre(impl_->local);
  impl_->porta = impl_->socket.PortaLocal();
  // Each transfer answers from a new port of the same address.
  impl_->local.DefinePorta(0);
  impl_->linha = std::thread([impl = impl_.get()] { impl->Escuta(); });
}

ServidorTftpArquivos::~ServidorTftpArquivos() {
  Para();
}

int ServidorTftpArquivos::Porta() const noexcept {
  return impl_->porta;
}

void ServidorTftpArquivos::Para() {
  std::call_once(impl_->parado, [this] {
    impl_->parar = true;
    if (impl_->linha.joinable()) impl_->linha.join();
    for (auto& s : impl_->sessoes) s.linha.join();
    impl_->sessoes.clear();
  });
}

void ServidorTftpArquivos::DefineTaxaMaxima(std::int64_t bytesPorSegundo) {
  impl_->bytesPorSegundo = bytesPorSegundo;
}

void ServidorTftpArquivos::DefineFalhas(const FalhasTftp& falhas) {
  std::lock_guard trava(impl_->mutex);
  impl_->falhas = falhas;
}

void ServidorTftpArquivos::DefineTempos(const TemposTftp& tempos) {
  if (tempos.retransmissao.count() <= 0 || tempos.desistencia.count() <= 0) {
    throw ENetError("Tempos TFTP inválidos: " + std::to_string(tempos.retransmissao.count()) + " ms, " +
                    std::to_string(tempos.desistencia.count()) + " ms");
  }
  std::lock_guard trava(impl_->mutex);
  impl_->tempos = tempos;
}

}  // namespace tarvex
