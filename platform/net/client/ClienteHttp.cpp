#include "platform/net/client/ClienteHttp.h"

#include <curl/curl.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

constexpr long kBufferRecepcao = 256 * 1024;  // fewer, larger chunks: fewer events and writes

struct LiberaCurl {
  void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};

// The host part of a URL: no user, no port, no brackets around IPv6.
std::string HostDaUrl(std::string_view url) {
  const auto esquema = url.find("://");
  const std::size_t inicio = esquema == std::string_view::npos ? 0 : esquema + 3;
  auto autoridade = url.substr(inicio, url.find_first_of("/?#", inicio) - inicio);
  if (const auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos) {
    autoridade = autoridade.substr(arroba + 1);
  }
  if (!autoridade.empty() && autoridade.front() == '[') {
    return std::string(autoridade.substr(1, autoridade.find(']') - 1));
  }
  return std::string(autoridade.substr(0, autoridade.find(':')));
}

// A URL as libcurl connects to it (scheme, host and port, and "/") and the
// request target that follows the host, as it is.
struct UrlDividida {
  std::string servidor;
  std::string alvo;
};

std::optional<UrlDividida> DivideUrl(std::string_view url) {
  const auto esquema = url.find("://");
  if (esquema == std::string_view::npos || esquema == 0) return std::nullopt;
  const auto fimAutoridade = url.find_first_of("/?#", esquema + 3);
  if (fimAutoridade == std::string_view::npos) return UrlDividida{std::string(url) + "/", "/"};
  UrlDividida d{std::string(url.substr(0, fimAutoridade)) + "/", std::string(url.substr(fimAutoridade))};
  if (d.alvo.front() != '/') d.alvo.insert(0, 1, '/');
  return d;
}

// Only the web's own schemes: a Location elsewhere (ftp, file...) would make
// the client log in to or read from places the server has no business with.
bool EsquemaWeb(std::string_view url) {
  return strncasecmp(url.data(), "http://", 7) == 0 || strncasecmp(url.data(), "https://", 8) == 0;
}

}  // namespace

// The state of one Baixa, reached from libcurl's callbacks; it spans the
// redirects the transfer follows.
struct ClienteHttp::Transferencia {
  using Relogio = std::chrono::steady_clock;

  Transferencia(ClienteHttp& c, const std::filesystem::path& d, ObservadorTransferencia* o,
                const LimitesTransferencia& l)
      : cliente(c), destino(d), observador(o), limite(l) {}

  ClienteHttp& cliente;
  const std::filesystem::path& destino;
  ObservadorTransferencia* observador;
  LimiteEscrita limite;
  CURL* curl = nullptr;  // of the request under way
  ArquivoDestino arquivo;
  std::string host;
  std::int64_t total = 0;
  std::int64_t recebidos = 0;
  long status = 0;           // of the answer whose header is arriving
  bool comLocal = false;     // that answer names another place
  bool redireciona = false;  // that answer is a redirect: its body is not the file
  Relogio::time_point ultimaAtividade = Relogio::now();
  bool ocioso = false;                                          // ended after tempoOcioso without a byte
  LimiteEscrita::Estado excesso = LimiteEscrita::Estado::Cabe;  // not Cabe: ended by the limits
  std::optional<std::string> erroArquivo;
  std::exception_ptr erroObservador;  // an observer's error cannot cross libcurl; it is raised after

  bool AbreArquivo() {
    if (arquivo) return true;
    arquivo = AbreDestino(destino);
    if (!arquivo) {
      erroArquivo = "Não foi possível criar o arquivo \"" + destino.string() + "\": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  static std::size_t Cabecalho(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
    auto& t = *static_cast<Transferencia*>(usuario);
    const std::size_t bytes = tamanho * n;
    t.ultimaAtividade = Relogio::now();
    const std::string_view linha(dados, bytes);
    if (linha.starts_with("HTTP/")) {
      const auto espaco = linha.find(' ');
      t.status = espaco == std::string_view::npos ? 0 : std::strtol(linha.data() + espaco + 1, nullptr, 10);
      t.comLocal = false;
      // Each answer comes from the host of the URL asked at that moment.
      char* efetiva = nullptr;
      if (curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &efetiva) == CURLE_OK && efetiva) {
        t.host = HostDaUrl(efetiva);
      }
    } else if (linha.size() >= 9 && strncasecmp(linha.data(), "location:", 9) == 0) {
      t.comLocal = true;
    } else if (linha == "\r\n" || linha == "\n") {
      if (t.status >= 100 && t.status < 200) return bytes;  // an interim answer; the real one follows
      t.redireciona = t.status >= 300 && t.status < 400 && t.status != 304 && t.comLocal;
      if (!t.redireciona && !t.arquivo) {
        curl_off_t anunciado = -1;
        curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado);
        t.total = anunciado > 0 ? anunciado : 0;
        if (!t.AbreArquivo()) return 0;  // stops the transfer
      }
    }
    return bytes;
  }

  static std::size_t Corpo(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
    auto& t = *static_cast<Transferencia*>(usuario);
    const std::size_t bytes = tamanho * n;
    t.ultimaAtividade = Relogio::now();
    if (t.redireciona) return bytes;
    if (!t.AbreArquivo()) return 0;
    t.excesso = t.limite.Verifica(fileno(t.arquivo.get()), t.recebidos, bytes);
    if (t.excesso != LimiteEscrita::Estado::Cabe) return 0;
    if (std::fwrite(dados, 1, bytes, t.arquivo.get()) != bytes) {
      t.erroArquivo =
          "Não foi possível gravar o arquivo \"" + t.destino.string() + "\": " + std::strerror(errno);
      return 0;
    }
    t.recebidos += static_cast<std::int64_t>(bytes);
    if (t.observador) {
      try {
        t.observador->Trabalho(ProgressoTransferencia{t.recebidos, t.total, t.host});
      } catch (...) {
        t.erroObservador = std::current_exception();
        return 0;
      }
      if (t.cliente.Cancelado()) return 0;
      // The time the event took (a question the user read) is the client's,
      // not the server's silence.
      t.ultimaAtividade = Relogio::now();
    }
    return bytes;
  }

  // libcurl calls this often (at least once a second), also while nothing
  // arrives: a cancel from another thread or a signal is seen even on a
  // silent connection, and so is a server that has gone quiet.
  static int Andamento(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transferencia*>(usuario);
    if (t.cliente.Cancelado()) return 1;
    if (Relogio::now() - t.ultimaAtividade >= t.cliente.tempoOcioso_) {
      t.ocioso = true;
      return 1;
    }
    return 0;
  }

  // The options of one request: the first one (alvo given: the URL's path as
  // the request target) or a redirect's (the URL the server named).
  void Configura(const std::string& url, const std::string* alvo, char* erro) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (alvo) curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, alvo->c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Redirects are followed here, one request at a time: a request target
    // given to libcurl would go to every place it was redirected to.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferRecepcao);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transferencia::Cabecalho);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transferencia::Corpo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transferencia::Andamento);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  }
};

ClienteHttp::ClienteHttp(std::chrono::milliseconds tempoOcioso) : tempoOcioso_(tempoOcioso) {
  static const CURLcode iniciado = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (iniciado != CURLE_OK) throw ENetError(std::string("libcurl: ") + curl_easy_strerror(iniciado));
}

ResultadoTransferencia ClienteHttp::Baixa(const std::string& url, const std::filesystem::path& destino,
                                          ObservadorTransferencia* observador,
                                          const LimitesTransferencia& limites) {
  cancelado_.store(false, std::memory_order_relaxed);
  const std::string falha = "Falha no download de " + TextoVisivel(url) + ": ";
  const std::string enderecoNoFio = ParaCp1252(url);
  const std::optional<UrlDividida> partes = DivideUrl(enderecoNoFio);
  if (!partes) throw ENetError(falha + "endereço mal formado");
  if (TemByteDeControle(partes->alvo)) throw ENetError(falha + "o nome tem caracteres de controle");
  if (const auto pasta = destino.parent_path(); !pasta.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec) throw EInOutError("Não foi possível criar a pasta \"" + pasta.string() + "\": " + ec.message());
  }
  const LimitesTransferencia aplicados = LimitesDoDestino(destino, limites);

  Transferencia t{*this, destino, observador, aplicados};
  t.host = HostDaUrl(enderecoNoFio);
  ResultadoTransferencia resultado;
  std::string redirecionado;  // empty for the first request
  for (int saltos = 0;; ++saltos) {
    char erro[CURL_ERROR_SIZE] = {};
    const std::unique_ptr<CURL, LiberaCurl> curl(curl_easy_init());
    if (!curl) throw ENetError("libcurl: não foi possível iniciar o cliente HTTP");
    t.curl = curl.get();
    t.status = 0;
    t.comLocal = t.redireciona = false;
    if (redirecionado.empty()) {
      t.Configura(partes->servidor, &partes->alvo, erro);
    } else {
      t.Configura(redirecionado, nullptr, erro);
    }

    if (saltos == 0 && observador) observador->InicioTrabalho(ProgressoTransferencia{0, 0, t.host});
    const CURLcode rc = Cancelado() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    char* proximo = nullptr;
    if (t.redireciona) curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &proximo);
    const std::string destinoRedirecionamento = proximo ? proximo : "";
    t.curl = nullptr;

    resultado.recebidos = t.recebidos;
    resultado.status = static_cast<int>(status);
    if (t.erroObservador) std::rethrow_exception(t.erroObservador);
    if (Cancelado()) {
      resultado.cancelado = true;
      return resultado;  // what arrived stays in the file
    }
    if (t.erroArquivo) throw EInOutError(*t.erroArquivo);
    if (t.excesso == LimiteEscrita::Estado::PassaDoTamanho) {
      throw ETamanhoExcedido(TextoVisivel(url), *aplicados.tamanhoMaximo);
    }
    if (t.excesso == LimiteEscrita::Estado::SemEspaco) {
      throw EEspacoInsuficiente(destino.string(), aplicados.reservaLivre);
    }
    if (t.ocioso) {
      throw ETimeoutError("Tempo esgotado aguardando resposta do servidor HTTP para " + TextoVisivel(url) +
                          " (" + std::to_string(tempoOcioso_.count()) + " ms sem receber nada)");
    }
    if (rc != CURLE_OK) throw ENetError(falha + (erro[0] ? erro : curl_easy_strerror(rc)));
    if (!t.redireciona) break;

    if (destinoRedirecionamento.empty()) throw ENetError(falha + "redirecionamento sem destino");
    if (!EsquemaWeb(destinoRedirecionamento)) {
      throw ENetError(falha + "redirecionamento recusado para " + TextoVisivel(destinoRedirecionamento) +
                      " (só http e https)");
    }
    if (saltos + 1 > kMaxRedirecionamentos) {
      throw ENetError(falha + "mais de " + std::to_string(kMaxRedirecionamentos) + " redirecionamentos");
    }
    redirecionado = destinoRedirecionamento;
  }

  // An answer without a body still makes the (empty) file.
  if (!t.AbreArquivo()) throw EInOutError(*t.erroArquivo);
  if (std::fclose(t.arquivo.release()) != 0) {
    throw EInOutError("Não foi possível gravar o arquivo \"" + destino.string() +
                      "\": " + std::strerror(errno));
  }
  return resultado;
}

}  // namespace tarvex
