// The interface description (".tsi" files) and the code generated from it.
//
// Analisa reads every file of the description into one model, checking names,
// types and directions; the emitters turn the model into the C++ of the
// structures, arrays, enumerations, interfaces, proxies and registration, and
// into the stand-in server's default answers. Nothing here knows a particular
// service: everything comes from the files.
#pragma once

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
  bool Externo = false;              // written by hand (see `include`)
  std::string Arquivo;
  int Linha = 0;
};

struct Servico {
  std::string Wire, Proxy, Base, IID;
  std::vector<Operacao> Operacoes;
  bool Externo = false;
  std::string Arquivo;
  int Linha = 0;
};

struct Modelo {
  std::vector<std::string> Arquivos;  // names of the sources, in the order given
  std::vector<std::string> Inclusoes;
  std::vector<Tipo> Tipos;  // declaration order
  std::vector<Servico> Servicos;
  std::vector<std::string> OrdemClasses, OrdemProxies;

  const Tipo* ProcuraTipo(const std::string& nome) const;
};

// Reads and checks the sources; raises ErroTsi at the first fault.
Modelo Analisa(const std::vector<Fonte>& fontes);

struct Opcoes {
  std::string Base;  // file names: <Base>.h, <Base>.cpp
  std::string Namespace = "tarvex";
  std::string IncluiCabecalho;  // how the .cpp and the answers include <Base>.h
};

struct Saida {
  std::string Cabecalho, Fonte;               // types, proxies, registration, description
  std::string RespostasCabecalho, Respostas;  // the stand-in server's default answers
};

Saida Gera(const Modelo& m, const Opcoes& o);

}  // namespace tarvex::tsi
