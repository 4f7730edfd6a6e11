// The service table: the machine's services (the suite's servers) with their
// command lines and states.
//
// The table is a folder named by the environment variable TARVEX_SERVICES. Each
// service is one small text file in it, named anything ending in ".servico",
// with one "key=value" line per field (UTF-8, LF or CR LF):
//
//   Nome=ServBib_2
//   LinhaComando=/opt/tarvex/ServBib.exe -runservice
//   Estado=Executando
//
// Service names compare without regard to case. A file without "Nome" names
// the service by its file name (without ".servico"); a missing "Estado" is
// "Parado". Without the folder the table cannot be opened, as when the service
// manager cannot be reached.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

enum class EstadoServico {
  Parado,
  Iniciando,
  Parando,
  Executando,
  Continuando,
  Pausando,
  Pausado,
  Desconhecido,  // a state text the table does not know
};

// The text of a state in the files ("Parado", "Iniciando", ...), and back.
std::string_view TextoEstado(EstadoServico estado);
EstadoServico EstadoDeTexto(std::string_view texto);

struct Servico {
  std::string nome;
  std::string linhaComando;
  EstadoServico estado = EstadoServico::Parado;
};

// What the opener means to do: connect and query, or change services too
// (which needs the folder, and for a change the service's file, writable).
enum class AcessoServicos { Consulta, Total };

inline constexpr const char* kVariavelServicos = "TARVEX_SERVICES";
inline constexpr std::string_view kExtensaoServico = ".servico";

class TabelaServicos {
 public:
  // The table of TARVEX_SERVICES; nullopt when it is unset or names no folder,
  // or, for full access, a folder this process may not write.
  static std::optional<TabelaServicos> Abre(AcessoServicos acesso = AcessoServicos::Consulta);
  static std::optional<TabelaServicos> AbrePasta(const std::string& pasta,
                                                 AcessoServicos acesso = AcessoServicos::Consulta);

  const std::string& Pasta() const { return pasta_; }

  // The service of that name, read from its file; nullopt when none.
  std::optional<Servico> Consulta(std::string_view nome) const;
  bool Existe(std::string_view nome) const { return Consulta(nome).has_value(); }

  // Replaces a service's command line: the value of its file's first
  // "LinhaComando" line, or a line added with the file's line end; every other
  // byte of the file stays. False when the table was opened for queries only,
  // the service does not exist or its file cannot be rewritten (it then keeps
  // its old command line).
  [[nodiscard]] bool DefineLinhaComando(std::string_view nome, std::string_view linhaComando);

  // Writes a service's file, creating or replacing it (installation, tests).
  [[nodiscard]] bool Grava(const Servico& servico);

 private:
  TabelaServicos(std::string pasta, AcessoServicos acesso) : pasta_(std::move(pasta)), acesso_(acesso) {}
  // The file of the service of that name; empty when none.
  std::string ArquivoDe(std::string_view nome) const;

  std::string pasta_;
  AcessoServicos acesso_;
};

}  // namespace tarvex
