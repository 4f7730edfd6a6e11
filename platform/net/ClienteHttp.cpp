/*
 * Downloads a URL into a file through libcurl, reporting progress to an observer and stopping when
 * cancelled. Baixa configures the transfer and waits in curl_easy_perform, which calls back
 * Cabecalho for header lines, Corpo for data and Andamento for cancellation. The three share one
 * Transferencia on Baixa's stack: the headers settle whether a body is the file or just part of a
 * redirect, and Corpo acts on that. A callback that fails leaves the cause there and returns a
 * value that aborts the transfer; Baixa raises the error once libcurl has returned. The curl
 * handle lives as long as the client, but its options are set afresh for each download.
 */
#include "platform/net/ClienteHttp.h"

#include <curl/curl.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "platform/system/Texto.h"

namespace tarvex {
namespace {

constexpr long kBufferRecepcao = 256 * 1024;  // fewer, larger chunks: fewer events and writes
constexpr long kMaxRedirecionamentos = 20;

// Ignores the result of fclose, which suits the paths that already fail or were cancelled; Baixa
// closes the file itself on success to see that result.
struct FechaArquivo {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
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

CURL* Curl(void* p) {
  return static_cast<CURL*>(p);
}

}  // namespace

// The state of one Baixa, reached from libcurl's callbacks.
struct ClienteHttp::Transferencia {
  // Baixa fills these fields by position, so a change in their order must be made there too.
  ClienteHttp& cliente;
  CURL* curl;
  const std::filesystem::path& destino;
  ObservadorTransferencia* observador;
  std::unique_ptr<std::FILE, FechaArquivo> arquivo;
  std::string host;
  // Announced size of the file; 0 when the server gave none.
  std::int64_t total = 0;
  std::int64_t recebidos = 0;
  long status = 0;           // of the answer whose header is arriving
  bool comLocal = false;     // that answer names another place
  bool redireciona = false;  // that answer will be followed: its body is not the file
  std::optional<std::string> erroArquivo;
  std::exception_ptr erroObservador;  // an observer's error cannot cross libcurl; it is raised after

  // Opens the file on the first call and does nothing on later ones. Since "wb" empties an
  // existing file, it is called only once a final answer is there: a failed connection leaves an
  // older file untouched.
  bool AbreArquivo() {
    if (arquivo) return true;
    arquivo.reset(std::fopen(destino.c_str(), "wb"));
    if (!arquivo) {
      erroArquivo = "Não foi possível criar o arquivo \"" + destino.string() + "\": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  static std::size_t Cabecalho(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
    auto& t = *static_cast<Transferencia*>(usuario);
    const std::size_t bytes = tamanho * n;
    const std::string_view linha(dados, bytes);
    if (linha.starts_with("HTTP/")) {
      const auto espaco = linha.find(' ');
      // In "HTTP/1.1 404 Not Found" the first space is at 8, so the number is read from 9 and
      // stops at the next non-digit. The line has no terminating null; its line end stops strtol
      // at the latest.
      t.status = espaco == std::string_view::npos ? 0 : std::strtol(linha.data() + espaco + 1, nullptr, 10);
      // A Location seen in an earlier redirect must not mark this answer as one.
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
      // Decided at the blank line, when all headers are known. A 302 with a Location is followed;
      // a 304, or a 300 without a Location, counts as the final answer and its body goes to the
      // file.
      t.redireciona = t.status >= 300 && t.status < 400 && t.status != 304 && t.comLocal;
      if (!t.redireciona && !t.arquivo) {
        curl_off_t anunciado = -1;
        curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado);
        // libcurl gives -1 for an unknown length, which becomes 0.
        t.total = anunciado > 0 ? anunciado : 0;
        if (!t.AbreArquivo()) return 0;  // stops the transfer
      }
    }
    return bytes;
  }

  static std::size_t Corpo(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
    auto& t = *static_cast<Transferencia*>(usuario);
    const std::size_t bytes = tamanho * n;
    // Reports the bytes as consumed, because any smaller number would make libcurl abort instead
    // of following the redirect.
    if (t.redireciona) return bytes;
    if (!t.AbreArquivo()) return 0;
    if (std::fwrite(dados, 1, bytes, t.arquivo.get()) != bytes) {
      t.erroArquivo =
          "Não foi possível gravar o arquivo \"" + t.destino.string() + "\": " + std::strerror(errno);
      return 0;
    }
    // Counted after the write, so the observer is never told of bytes that fwrite did not accept.
    t.recebidos += static_cast<std::int64_t>(bytes);
    if (t.observador) {
      try {
        t.observador->Trabalho(ProgressoTransferencia{t.recebidos, t.total, t.host});
      } catch (...) {
        t.erroObservador = std::current_exception();
        return 0;
      }
      // The observer may have cancelled from within Trabalho; this chunk is already written and
      // counted.
      if (t.cliente.Cancelado()) return 0;
    }
    return bytes;
  }

  // libcurl calls this often, also while nothing arrives: a cancel from
  // another thread or a signal is seen even on a silent connection.
  static int Andamento(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero value makes libcurl abort the transfer.
    return static_cast<Transferencia*>(usuario)->cliente.Cancelado() ? 1 : 0;
  }
};

ClienteHttp::ClienteHttp() {
  // Runs once per process, at the first client; the stored code makes later constructors report
  // the same failure.
  static const CURLcode iniciado = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (iniciado != CURLE_OK) throw ENetError(std::string("libcurl: ") + curl_easy_strerror(iniciado));
  curl_ = curl_easy_init();
  if (!curl_) throw ENetError("libcurl: não foi possível iniciar o cliente HTTP");
}

ClienteHttp::~ClienteHttp() {
  curl_easy_cleanup(Curl(curl_));
}

ResultadoTransferencia ClienteHttp::Baixa(const std::string& url, const std::filesystem::path& destino,
                                          ObservadorTransferencia* observador) {
  // Drops a cancel left from an earlier download. It comes before InicioTrabalho, so a cancel made
  // in that event still holds.
  cancelado_.store(false, std::memory_order_relaxed);
  // A bare file name has no parent folder, and there is nothing to create.
  if (const auto pasta = destino.parent_path(); !pasta.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec) throw EInOutError("Não foi possível criar a pasta \"" + pasta.string() + "\": " + ec.message());
  }

  CURL* curl = Curl(curl_);
  Transferencia t{*this, curl, destino, observador, nullptr,      HostDaUrl(url), 0,
                  0,     0,    false,   false,      std::nullopt, nullptr};
  char erro[CURL_ERROR_SIZE] = {};
  const std::string enderecoNoFio = ParaCp1252(url);

  // Clears the options of the previous download, which point to locals of that call that no longer
  // exist; open connections stay available for reuse.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, enderecoNoFio.c_str());
  // Sends a path such as "/a/../b" as written instead of shortening it to "/b".
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirecionamentos);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferRecepcao);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transferencia::Cabecalho);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transferencia::Corpo);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // Without this libcurl never calls Andamento.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transferencia::Andamento);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

  if (observador) observador->InicioTrabalho(ProgressoTransferencia{0, 0, t.host});
  // A cancel made in InicioTrabalho ends the download before any connection.
  const CURLcode rc = Cancelado() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
  // The handle outlives the local buffer, so it must not keep pointing to it.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

  ResultadoTransferencia resultado;
  resultado.recebidos = t.recebidos;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &t.status);
  // An HTTP error is not a libcurl error here: a 404 returns normally with its page in the file,
  // and the caller has to look at the status. It is 0 when no answer came.
  resultado.status = static_cast<int>(t.status);
  // The order matters: an observer's error, a cancel and a file error all show up in rc as an
  // aborted transfer too, so rc is looked at last, when only libcurl's own failures remain.
  if (t.erroObservador) std::rethrow_exception(t.erroObservador);
  if (Cancelado()) {
    resultado.cancelado = true;
    return resultado;  // what arrived stays in the file
  }
  if (t.erroArquivo) throw EInOutError(*t.erroArquivo);
  if (rc != CURLE_OK) {
    std::string motivo = erro[0] ? erro : curl_easy_strerror(rc);
    throw ENetError("Falha no download de " + url + ": " + motivo);
  }
  // An answer without a body still makes the (empty) file.
  if (!t.AbreArquivo()) throw EInOutError(*t.erroArquivo);
  // Closing writes out what stdio still buffers, so a full disk may show only now. The release
  // keeps the unique_ptr from closing the file a second time.
  if (std::fclose(t.arquivo.release()) != 0) {
    throw EInOutError("Não foi possível gravar o arquivo \"" + destino.string() +
                      "\": " + std::strerror(errno));
  }
  return resultado;
}

}  // namespace tarvex
