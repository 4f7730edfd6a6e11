// The interface description (".tsi" files) and the code generated from it.
//
// Analisa reads every file of the description into one model, checking names,
// types and directions; the emitters turn the model into the C++ of the
// structures, arrays, enumerations, interfaces, proxies and registration, and
// into the stand-in server's default answers. Nothing here knows a particular
// service: everything comes from the files.
//
// The code is emitted either as one unit for the whole description (Gera), or
// as one unit per file (GeraUnidade) plus the aggregate that joins the units
// (GeraAgregado); the build uses the second form so that the units compile in
// parallel and a program can link only the units it needs.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvex::tsi {

// A fault of the description, with the place it was found.
class ErroTsi : public std::runtime_error {
 public:
  ErroTsi(const std::string& arquivo, int linha, const std::string& mensagem)
      : std::runtime_error(arquivo + ":" + std::to_string(linha) + ": " + mensagem) {}
};

struct Fonte {
  std::string Nome;   // as shown in messages and in the "generated from" line
  std::string Texto;  // UTF-8
};

struct Membro {
  std::string Nome, Tipo;
  bool NaoCria = false;  // "nocreate": the getter never creates the object
  std::string Getter;    // "getter <Name>": the getter's own name; the member's name reads through it
  int Linha = 0;
};

struct Parametro {
  std::string Direcao;  // in, inout, out
  std::string Nome, Tipo;
};

struct Operacao {
  std::string Nome;
  std::vector<Parametro> Parametros;
  std::string Resultado;  // empty: none
  int Linha = 0;
};

enum class Genero { Enumeracao, Estrutura, Matriz };

struct Tipo {
  Genero G = Genero::Estrutura;
  std::string Nome;
  std::vector<std::string> Valores;  // enumerations
  std::vector<Membro> Membros;       // structures
  std::string Elemento;              // arrays
  std::string Arquivo;
  int Linha = 0;
};

struct Servico {
  std::string Wire, Proxy, Base, IID;
  std::vector<Operacao> Operacoes;
  std::string Arquivo;
  int Linha = 0;
};

// A place in a registration order.
struct Registro {
  std::string Nome, Arquivo;
  int Linha = 0;
};

struct Modelo {
  std::vector<std::string> Arquivos;  // names of the sources, in the order given
  std::vector<Tipo> Tipos;            // declaration order
  std::vector<Servico> Servicos;
  std::vector<std::string> OrdemClasses, OrdemProxies;
  std::vector<Registro> Registros;  // every "register" line, classes and proxies, as written
  // "library <Name>": the library name every proxy hands to the message. The
  // file that declares it holds the interface unit: the process's
  // registration table and the interface's start-up and shutdown.
  std::string Biblioteca, ArquivoBiblioteca;
  int LinhaBiblioteca = 0;

  const Tipo* ProcuraTipo(const std::string& nome) const;
  const Registro* ProcuraRegistro(const std::string& nome) const;
};

// Reads and checks the sources; raises ErroTsi at the first fault.
Modelo Analisa(const std::vector<Fonte>& fontes);

struct Opcoes {
  std::string Base;  // whole-description unit: file names <Base>.h, <Base>.cpp
  std::string Namespace = "tarvex";
  std::string IncluiCabecalho;  // how the .cpp and the answers include <Base>.h
  // Per-file units: every file's unit, as its path without extension under
  // the generated folder ("atualizador.tsi" -> "service-client/update/SrvTarvexBib_Lib_Intf").
  std::map<std::string, std::string> Unidades;
  // Files whose services get no default answers (the stand-in answers them
  // with handlers of its own).
  std::set<std::string> SemRespostas;
};

// A unit's four texts. Every unit has all four, so that the build knows its
// outputs from the file names alone; one with nothing to hold says so.
struct Saida {
  std::string Cabecalho, Fonte;               // types, proxies, registration, description
  std::string RespostasCabecalho, Respostas;  // the stand-in server's default answers
};

// The whole description as one unit named o.Base.
Saida Gera(const Modelo& m, const Opcoes& o);
// The unit of one file, named and placed by o.Unidades.
Saida GeraUnidade(const Modelo& m, const Opcoes& o, const std::string& arquivo);
// The unit at `caminho` that joins every file's unit: a header including them
// all, the additions of the units outside the interface unit to a table, the
// description of the whole interface, and the stand-in's answers of them all.
Saida GeraAgregado(const Modelo& m, const Opcoes& o, const std::string& caminho);

}  // namespace tarvex::tsi
