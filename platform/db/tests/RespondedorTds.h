// A small SQL Server stand-in for tests: a loopback TDS listener that answers
// the pre-login (no encryption), a TDS 7.1 login, and SQL batches. The batch
// it knows is answered with one row of one text column; any other batch with
// an empty result. It can refuse the login with a server error message, as a
// server refuses a wrong password. It records what it received: the user and
// the password of the login (decoded from the login packet) and the text of
// every batch. Connections are served one after another on a thread of the
// test's process until the responder leaves scope.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/core/Texto.h"
#include "platform/system/tests/EscutaTeste.h"

namespace tarvex::teste {

class RespondedorTds {
 public:
  struct Opcoes {
    std::string consulta;                 // the batch answered with a row
    std::string resposta;                 // that row's only value
    std::optional<std::string> recusa{};  // set: the login is refused with this message
  };

  struct Login {
    std::string usuario;
    std::string senha;
  };

  explicit RespondedorTds(Opcoes opcoes) : opcoes_(std::move(opcoes)), servidor_([this] { Serve(); }) {}
  ~RespondedorTds() {
    ::shutdown(escuta_.fd, SHUT_RDWR);  // wakes the accept
    servidor_.join();
  }
  RespondedorTds(const RespondedorTds&) = delete;
  RespondedorTds& operator=(const RespondedorTds&) = delete;

  int Porta() const { return escuta_.porta; }

  std::vector<Login> Logins() const {
    std::lock_guard<std::mutex> trava(mutex_);
    return logins_;
  }
  std::vector<std::string> Lotes() const {
    std::lock_guard<std::mutex> trava(mutex_);
    return lotes_;
  }

 private:
  using Bytes = std::vector<uint8_t>;

  static bool LeTudo(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t r = ::read(fd, p, n);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }

  // One message: its packets' payloads joined up to the end-of-message flag.
  static bool LeMensagem(int fd, uint8_t& tipo, Bytes& dados) {
    dados.clear();
    for (;;) {
      uint8_t cab[8];
      if (!LeTudo(fd, cab, 8)) return false;
      tipo = cab[0];
      const size_t tamanho = (cab[2] << 8) | cab[3];
      if (tamanho < 8) return false;
      const size_t antes = dados.size();
      dados.resize(antes + tamanho - 8);
      if (!LeTudo(fd, dados.data() + antes, tamanho - 8)) return false;
      if (cab[1] & 0x01) return true;
    }
  }

  // A reply message in one packet (the replies here are small).
  static void Envia(int fd, const Bytes& dados) {
    const size_t tamanho = dados.size() + 8;
    Bytes pacote = {0x04, 0x01, static_cast<uint8_t>(tamanho >> 8), static_cast<uint8_t>(tamanho), 0, 0,
                    1,    0};
    pacote.insert(pacote.end(), dados.begin(), dados.end());
    for (size_t feito = 0; feito < pacote.size();) {
      const ssize_t n = ::write(fd, pacote.data() + feito, pacote.size() - feito);
      if (n <= 0) return;
      feito += static_cast<size_t>(n);
    }
  }

  static void U16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void U32(Bytes& b, uint32_t v) {
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
  }

  // UTF-16LE bytes to UTF-8.
  static std::string DeUtf16Le(const uint8_t* p, size_t unidades) {
    std::u16string texto(unidades, u'\0');
    for (size_t i = 0; i < unidades; ++i) texto[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return DeUtf16(texto);
  }
  // A text with its length in characters, in a byte (B_VARCHAR) or in two (US_VARCHAR).
  static void Texto(Bytes& b, const std::string& s, bool longo) {
    const std::u16string u = ParaUtf16(s);
    if (longo) {
      U16(b, static_cast<unsigned>(u.size()));
    } else {
      b.push_back(static_cast<uint8_t>(u.size()));
    }
    for (char16_t c : u) U16(b, c);
  }
  // A token with a two-byte length before its body.
  static void Token(Bytes& b, uint8_t tipo, const Bytes& corpo) {
    b.push_back(tipo);
    U16(b, static_cast<unsigned>(corpo.size()));
    b.insert(b.end(), corpo.begin(), corpo.end());
  }
  // DONE: status, current command, row count (four bytes in TDS 7.1).
  static void Feito(Bytes& b, unsigned status, uint32_t linhas) {
    b.push_back(0xFD);
    U16(b, status);
    U16(b, 0xC1);  // SELECT
    U32(b, linhas);
  }

  static Bytes RespostaPreLogin() {
    return {0x00, 0x00, 11, 0x00, 6,        // VERSION at 11, 6 bytes
            0x01, 0x00, 17, 0x00, 1,        // ENCRYPTION at 17, 1 byte
            0xFF, 10,   50, 0,    0, 0, 0,  // terminator; version 10.50
            0x02};                          // encryption not supported
  }

  // The login packet's user and password (the password's bytes are
  // XOR 0xA5 with their halves swapped on the wire).
  static Login DecodificaLogin(const Bytes& d) {
    auto campo = [&](size_t pos, bool cifrado) {
      if (pos + 4 > d.size()) return std::string();
      const size_t ini = d[pos] | (d[pos + 1] << 8), qtd = d[pos + 2] | (d[pos + 3] << 8);
      if (ini + 2 * qtd > d.size()) return std::string();
      Bytes bytes(d.begin() + static_cast<std::ptrdiff_t>(ini),
                  d.begin() + static_cast<std::ptrdiff_t>(ini + 2 * qtd));
      if (cifrado) {
        for (auto& b : bytes) {
          b ^= 0xA5;
          b = static_cast<uint8_t>((b << 4) | (b >> 4));
        }
      }
      return DeUtf16Le(bytes.data(), qtd);
    };
    return {campo(40, false), campo(44, true)};
  }

  Bytes RespostaLogin() const {
    Bytes b;
    if (opcoes_.recusa) {
      Bytes erro;
      U32(erro, 18456);    // login failed
      erro.push_back(1);   // state
      erro.push_back(14);  // class
      Texto(erro, *opcoes_.recusa, true);
      Texto(erro, "RESPONDEDOR", false);
      Texto(erro, "", false);
      U16(erro, 1);  // line number
      Token(b, 0xAA, erro);
      Feito(b, 0x02, 0);
      return b;
    }
    Bytes ack;
    ack.push_back(1);                                             // interface: T-SQL
    for (uint8_t v : {0x71, 0x00, 0x00, 0x01}) ack.push_back(v);  // TDS 7.1
    Texto(ack, "Microsoft SQL Server", false);
    for (uint8_t v : {10, 50, 0x17, 0x70}) ack.push_back(v);
    Token(b, 0xAD, ack);
    Feito(b, 0x00, 0);
    return b;
  }

  Bytes RespostaLote(const std::string& lote) const {
    Bytes b;
    if (lote != opcoes_.consulta) {
      Feito(b, 0x00, 0);
      return b;
    }
    const std::u16string valor = ParaUtf16(opcoes_.resposta);
    b.push_back(0x81);                                                // COLMETADATA
    U16(b, 1);                                                        // one column
    U16(b, 0);                                                        // user type
    U16(b, 0x0001);                                                   // flags: nullable
    b.push_back(0xE7);                                                // NVARCHAR
    U16(b, 600);                                                      // its largest size in bytes
    for (uint8_t v : {0x09, 0x04, 0xD0, 0x00, 0x34}) b.push_back(v);  // collation
    b.push_back(0);                                                   // no column name
    b.push_back(0xD1);                                                // ROW
    U16(b, static_cast<unsigned>(valor.size() * 2));
    for (char16_t c : valor) U16(b, c);
    Feito(b, 0x10, 1);  // one row
    return b;
  }

  void Conversa(int c) {
    uint8_t tipo = 0;
    Bytes dados;
    while (LeMensagem(c, tipo, dados)) {
      if (tipo == 0x12) {
        Envia(c, RespostaPreLogin());
      } else if (tipo == 0x10) {
        {
          std::lock_guard<std::mutex> trava(mutex_);
          logins_.push_back(DecodificaLogin(dados));
        }
        Envia(c, RespostaLogin());
        if (opcoes_.recusa) return;
      } else if (tipo == 0x01) {
        const std::string lote = DeUtf16Le(dados.data(), dados.size() / 2);
        {
          std::lock_guard<std::mutex> trava(mutex_);
          lotes_.push_back(lote);
        }
        Envia(c, RespostaLote(lote));
      } else if (tipo == 0x06) {  // attention: acknowledged
        Bytes b;
        Feito(b, 0x20, 0);
        Envia(c, b);
      } else {
        return;
      }
    }
  }

  void Serve() {
    for (;;) {
      const int c = ::accept(escuta_.fd, nullptr, nullptr);
      if (c < 0) return;
      // A client that goes quiet must not hold the test.
      const timeval limite{10, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
      Conversa(c);
      ::close(c);
    }
  }

  const Opcoes opcoes_;
  const Escuta escuta_;
  mutable std::mutex mutex_;
  std::vector<Login> logins_;
  std::vector<std::string> lotes_;
  std::thread servidor_;
};

}  // namespace tarvex::teste
