// What the generator's stages share beyond the model of Tsi.h: the words
// both the reading and the emission know, and the emitter of one unit, which
// the aggregate asks what each file's unit holds. Not for use outside
// tools/tsigen.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tsigen/Tsi.h"

namespace tarvex::tsi::detalhe {

// Array elements held by value, and the platform's own string array.
inline const std::set<std::string> kElementosValor = {"String", "WideString", "Integer",
                                                      "Int64",  "Double",     "DateTime"};
inline constexpr const char* kStringArray = "StringArray";
// C++ keywords: a description's name that is one cannot name a member or an
// operation, and a parameter named so gets a trailing underscore.
inline const std::set<std::string> kPalavrasCpp = {
    "alignas",   "alignof", "and",     "asm",      "auto",     "bool",    "break",     "case",
    "catch",     "char",    "class",   "const",    "continue", "default", "delete",    "do",
    "double",    "else",    "enum",    "explicit", "export",   "extern",  "false",     "float",
    "for",       "friend",  "goto",    "if",       "inline",   "int",     "long",      "mutable",
    "namespace", "new",     "not",     "operator", "or",       "private", "protected", "public",
    "register",  "return",  "short",   "signed",   "sizeof",   "static",  "struct",    "switch",
    "template",  "this",    "throw",   "true",     "try",      "typedef", "typename",  "union",
    "unsigned",  "using",   "virtual", "void",     "volatile", "while",   "xor",       "concept",
    "requires"};

// The header of the hand-written table that every unit adds its entries to.
inline constexpr const char* kCabecalhoTabela = "platform/remoting/TabelaRegistroInterface.h";

// The last component of a unit's path: names its functions.
std::string UltimoComponente(const std::string& caminho);

// A file a unit needs, with the place of the first declaration that needs it.
struct Uso {
  int Linha = 0;
};

// A file's unit: its path under the generated folder, without extension.
std::string UnidadeDe(const Opcoes& o, const std::string& arquivo);

// The first line of every generated file: what it was generated from.
std::string CarimboDe(const std::vector<std::string>& arquivos);

// The emitter of one unit: of one file's (Arq) or of the whole description's.
struct Gerador {
  const Modelo& M;
  const Opcoes& O;
  std::string Q;                     // qualification of the generated names: "::tarvex::"
  const std::string* Arq = nullptr;  // the file whose unit is emitted; null: the whole description
  std::string Base;                  // names the unit's functions
  std::string Inclui;                // how the unit's own files include its header

  // ---- What the unit holds.

  bool Meu(const std::string& arquivo) const { return !Arq || arquivo == *Arq; }
  bool TemBiblioteca() const { return !M.Biblioteca.empty() && Meu(M.ArquivoBiblioteca); }
  bool TemClasses() const;
  bool TemServicos() const;
  bool TemTipos() const;
  // Units that add entries to a registration table (and so have Adiciona_).
  bool TemTabela() const { return TemClasses() || TemServicos() || TemBiblioteca(); }
  // The whole description always has the answers' function, empty or not.
  bool TemRespostas() const { return Todo() || (TemServicos() && !O.SemRespostas.count(*Arq)); }
  bool TemPosicoes() const;
  bool Todo() const { return !Arq; }

  // The other files whose units this one needs, each with the line of its first use here.
  std::map<std::string, Uso> Dependencias(const std::string& arquivo) const;

  // Units include each other's headers: two files that need each other
  // cannot be emitted one unit per file.
  void VerificaCiclos() const;

  std::string Unidade(const std::string& arquivo) const { return UnidadeDe(O, arquivo); }

  // ---- Names and kinds.

  bool Enum(const std::string& t) const;
  // Structures, arrays and Binary: objects held through pointers.
  bool Objeto(const std::string& t) const;
  bool Matriz(const std::string& t) const;
  std::string Nome(const std::string& t) const;
  std::string Valor(const std::string& t) const;
  std::string Quantos(const std::string& t) const;
  static std::string Param(const std::string& n) { return kPalavrasCpp.count(n) ? n + "_" : n; }
  static std::string Posicao(const std::string& nome) { return "kPosicao" + nome; }
  // The library's constant: "SrvTarvexBib_Lib" -> kBibliotecaSrvTarvexBib.
  std::string ConstanteBiblioteca() const;
  static std::string Getter(const Membro& mb) { return mb.Getter.empty() ? mb.Nome : mb.Getter; }

  std::string TipoParametro(const Parametro& p) const;
  std::string TipoResultado(const Operacao& op) const;
  std::string Assinatura(const Operacao& op) const;
  // The message's name for a kind: WriteString / ReadString ...
  std::string Sufixo(const std::string& t) const;
  std::string Escreve(const std::string& msg, const std::string& nome, const std::string& t,
                      const std::string& expr) const;
  std::string Le(const std::string& msg, const std::string& nome, const std::string& t) const;
  std::string TipoRO(const std::string& t) const;

  std::string Carimbo() const { return CarimboDe(Arq ? std::vector<std::string>{*Arq} : M.Arquivos); }
  // The text of a file the unit has nothing for.
  std::string Vazio(const std::string& oque, bool cabecalho) const;

  // ---- The unit's header.

  std::string Cabecalho() const;

  // The places of the unit's "register" lines.
  void Posicoes(std::ostringstream& h) const;

  // The unit's classes, each after the classes of the unit it holds.
  std::vector<const Tipo*> OrdemDependencias() const;

  void Estrutura(std::ostringstream& h, const Tipo& t) const;
  void ArrayH(std::ostringstream& h, const Tipo& t) const;

  // ---- The unit's source.

  std::string Fonte() const;

  // The unit's entries, at the places their constants give.
  void Adiciona(std::ostringstream& c) const;

  void Tabela(std::ostringstream& c) const;
  void Chamada(std::ostringstream& c, const Servico& s, const Operacao& op) const;

  // The whole description, whatever the unit holds.
  void Descricao(std::ostringstream& c, const std::string& base) const;

  // ---- The stand-in server's answers.

  std::string RespostasCabecalho() const;
  std::string Respostas() const;
  void RespostaPadrao(std::ostringstream& c, const std::string& nome, const std::string& t,
                      const std::string& var) const;
};

// The emitter of a file's unit, named and placed by o.Unidades.
Gerador GeradorDaUnidade(const Modelo& m, const Opcoes& o, const std::string& arquivo);

}  // namespace tarvex::tsi::detalhe
