// File servers over a publish folder, for the application-server stand-in and
// the tests: HTTP GET and TFTP read requests of the files under one root.
// Programs never link these; they live in the library tarvex_net_servers.
//
// Names are taken relative to the root; "\" counts as a folder separator (the
// suite's Windows server accepts both). A name that is absolute or climbs out
// of the root is refused. Names on the wire are UTF-8 or, when they are not
// valid UTF-8, code page 1252 (what the suite's clients send). Over HTTP the
// name is the request target exactly as sent: "%xx" is not decoded.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarvex {

// Serves GET of the files under the root (sub-folders included). A missing
// file answers 404 with a short body, a refused name 403. Files are streamed,
// never loaded whole. Serves on its own threads from construction until
// Para() or destruction.
class ServidorHttpArquivos {
 public:
  // port 0 lets the system choose (read it with Porta()). Raises ENetError
  // when the address cannot be bound.
  ServidorHttpArquivos(std::filesystem::path raiz, int porta = 0, const std::string& host = "127.0.0.1");
  ~ServidorHttpArquivos();
  ServidorHttpArquivos(const ServidorHttpArquivos&) = delete;
  ServidorHttpArquivos& operator=(const ServidorHttpArquivos&) = delete;

  int Porta() const noexcept;
  // Stops serving and waits for the server's threads; safe to call twice.
  void Para();
  // Paces the answers to requests received after the call to this many
  // bytes per second each (0: no limit), so that a transfer can be watched
  // without a huge file.
  void DefineTaxaMaxima(std::int64_t bytesPorSegundo);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Faults a TFTP server can be told to commit, so that tests can reach the
// client's error paths.
struct FalhasTftp {
  // Send this many DATA blocks of each transfer, then nothing more (0: not
  // even an answer to the request).
  std::optional<int> silencioAposBlocos;
  // Answer every read request with an ERROR packet carrying this text.
  std::optional<std::string> erro;
};

// How long a TFTP server waits for a client that does not acknowledge: it
// sends the packet again after each `retransmissao` without an answer and
// gives up on the transfer once its unanswered sends have waited
// `desistencia` (the time rounded up to whole intervals: 5 s at 1 s makes five
// sends, the defaults).
struct TemposTftp {
  std::chrono::milliseconds retransmissao{1000};
  std::chrono::milliseconds desistencia{5000};
};

// Serves TFTP read requests (RFC 1350) of the files under the root, with the
// "blksize" option (RFC 2347/2348) answered by an option acknowledgement.
// Bytes go out as stored whatever the mode. A missing file answers an ERROR
// packet "File not found" (code 1), a refused name "Access violation" (code 2).
// Write requests are refused. Each transfer runs on its own thread.
class ServidorTftpArquivos {
 public:
  ServidorTftpArquivos(std::filesystem::path raiz, int porta = 0, const std::string& host = "127.0.0.1");
  ~ServidorTftpArquivos();
  ServidorTftpArquivos(const ServidorTftpArquivos&) = delete;
  ServidorTftpArquivos& operator=(const ServidorTftpArquivos&) = delete;

  int Porta() const noexcept;
  void Para();
  // Applies to the read requests received after the call.
  void DefineFalhas(const FalhasTftp& falhas);
  // Applies to the transfers begun after the call. Raises ENetError for a
  // time that is not above zero.
  void DefineTempos(const TemposTftp& tempos);
  // Paces each transfer begun after the call to this many bytes per second
  // (0: no limit).
  void DefineTaxaMaxima(std::int64_t bytesPorSegundo);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The file under root that a request names, or nothing when the name is
// refused (empty, absolute, with a ".." component, or resolving outside root).
std::optional<std::filesystem::path> CaminhoSobRaiz(const std::filesystem::path& raiz,
                                                    const std::string& nome);

}  // namespace tarvex
