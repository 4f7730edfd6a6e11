#include "tools/tsigen/Tsi.h"

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace tarvex::tsi {

namespace {

const std::set<std::string> kPalavrasValor = {"String",   "WideString", "Integer", "Int64",  "Double",
                                              "Currency", "DateTime",   "Boolean", "Variant"};
// Array elements held by value, and the platform's own string array.
const std::set<std::string> kElementosValor = {"String", "WideString", "Integer",
                                               "Int64",  "Double",     "DateTime"};
const char* const kStringArray = "StringArray";

// Names a generated structure cannot give a member: they would hide the base's.
const std::set<std::string> kMembrosReservados = {"Classe", "ClassName", "ClassInfo",
                                                  "Assign", "Vivos",     "VerificaFonte"};
// Names a generated interface cannot give an operation.
const std::set<std::string> kOperacoesReservadas = {
    "GetInterfaceName",  "NomeInterface",    "Message",        "Channel",          "IniciaChamada",
    "Despacha",          "ClassInfo",        "GetSchema",      "GetData",          "UpdateData",
    "ExecuteCommand",    "ExecuteCommandEx", "GetTableSchema", "GetCommandSchema", "SQLGetData",
    "SQLExecuteCommand", "GetDatasetScripts"};
const std::set<std::string> kPalavrasCpp = {
    "alignas",   "alignof", "and",     "asm",      "auto",     "bool",    "break",     "case",
    "catch",     "char",    "class",   "const",    "continue", "default", "delete",    "do",
    "double",    "else",    "enum",    "explicit", "export",   "extern",  "false",     "float",
    "for",       "friend",  "goto",    "if",       "inline",   "int",     "long",      "mutable",
    "namespace", "new",     "not",     "operator", "or",       "private", "protected", "public",
    "register",  "return",  "short",   "signed",   "sizeof",   "static",  "struct",    "switch",
    "template",  "this",    "throw",   "true",     "try",      "typedef", "typename",  "union",
    "unsigned",  "using",   "virtual", "void",     "volatile", "while",   "xor",       "concept",
    "requires"};

std::string Apara(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool Identificador(const std::string& s) {
  static const std::regex re("[A-Za-z_][A-Za-z0-9_]*");
  return std::regex_match(s, re);
}

std::vector<std::string> Divide(const std::string& s, char sep) {
  std::vector<std::string> r;
  std::string atual;
  for (char c : s) {
    if (c == sep) {
      r.push_back(Apara(atual));
      atual.clear();
    } else {
      atual += c;
    }
  }
  r.push_back(Apara(atual));
  return r;
}

class Analisador {
 public:
  explicit Analisador(Modelo& m) : M(m) {}

  void Le(const Fonte& f) {
    F = f.Nome;
    M.Arquivos.push_back(f.Nome);
    std::istringstream in(f.Texto);
    std::string linha;
    L = 0;
    Tipo* estrutura = nullptr;
    Servico* servico = nullptr;
    while (std::getline(in, linha)) {
      ++L;
      if (auto p = linha.find('#'); p != std::string::npos) linha.erase(p);
      linha = Apara(linha);
      if (linha.empty()) continue;
      if (estrutura) {
        if (linha == "end") {
          if (estrutura->Membros.empty()) Falha("structure " + estrutura->Nome + " has no members");
          estrutura = nullptr;
        } else {
          LeMembro(*estrutura, linha);
        }
        continue;
      }
      if (servico) {
        if (linha == "end") {
          FechaServico(*servico);
          servico = nullptr;
        } else {
          LeLinhaServico(*servico, linha);
        }
        continue;
      }
      std::string palavra = linha.substr(0, linha.find(' '));
      std::string resto = Apara(linha.substr(palavra.size()));
      if (palavra == "enum") {
        LeEnum(resto);
      } else if (palavra == "struct") {
        estrutura = &NovoTipo(Genero::Estrutura, resto);
      } else if (palavra == "array") {
        LeArray(resto);
      } else if (palavra == "service") {
        if (!Identificador(resto)) Falha("bad service name \"" + resto + "\"");
        for (const auto& s : M.Servicos)
          if (s.Wire == resto) Falha("duplicate service " + resto);
        M.Servicos.push_back({});
        servico = &M.Servicos.back();
        servico->Wire = resto;
        servico->Arquivo = F;
        servico->Linha = L;
      } else if (palavra == "register") {
        LeRegistro(resto);
      } else if (palavra == "library") {
        LeBiblioteca(resto);
      } else {
        Falha("unknown declaration \"" + palavra + "\"");
      }
    }
    if (estrutura) Falha("structure " + estrutura->Nome + " has no \"end\"");
    if (servico) Falha("service " + servico->Wire + " has no \"end\"");
  }

  void Verifica() {
    for (const auto& t : M.Tipos) {
      F = t.Arquivo;
      if (t.G == Genero::Estrutura) {
        for (const auto& mb : t.Membros) {
          L = mb.Linha;
          if (mb.Tipo == "Binary") Falha("structure member " + mb.Nome + " of kind Binary is not supported");
          if (!TipoConhecido(mb.Tipo)) Falha("unknown type " + mb.Tipo);
          bool objeto = mb.Tipo == kStringArray ||
                        (M.ProcuraTipo(mb.Tipo) && M.ProcuraTipo(mb.Tipo)->G != Genero::Enumeracao);
          if (mb.NaoCria && !objeto) Falha("nocreate is only for structure and array members");
          if (!mb.Getter.empty() && !objeto) Falha("getter is only for structure and array members");
        }
      } else if (t.G == Genero::Matriz) {
        L = t.Linha;
        const Tipo* e = M.ProcuraTipo(t.Elemento);
        if (!kElementosValor.count(t.Elemento) && !(e && e->G == Genero::Estrutura))
          Falha("unknown type " + t.Elemento + " (an array holds structures or plain values)");
      }
    }
    for (const auto& s : M.Servicos) {
      F = s.Arquivo;
      for (const auto& op : s.Operacoes) {
        L = op.Linha;
        for (const auto& p : op.Parametros)
          if (!TipoConhecido(p.Tipo) && p.Tipo != "Binary") Falha("unknown type " + p.Tipo);
        if (!op.Resultado.empty() && !TipoConhecido(op.Resultado) && op.Resultado != "Binary")
          Falha("unknown type " + op.Resultado);
      }
    }
    // With registration orders present, every declared class and service is in them.
    if (!M.OrdemClasses.empty() || !M.OrdemProxies.empty()) {
      for (const auto& t : M.Tipos) {
        if (t.G == Genero::Enumeracao) continue;
        if (std::find(M.OrdemClasses.begin(), M.OrdemClasses.end(), t.Nome) == M.OrdemClasses.end()) {
          F = t.Arquivo;
          L = t.Linha;
          Falha("class " + t.Nome + " is missing from the registration order");
        }
      }
      for (const auto& s : M.Servicos) {
        if (std::find(M.OrdemProxies.begin(), M.OrdemProxies.end(), s.Proxy) == M.OrdemProxies.end()) {
          F = s.Arquivo;
          L = s.Linha;
          Falha("proxy " + s.Proxy + " is missing from the registration order");
        }
      }
      F = LinhaRegistro.first;
      for (size_t i = 0; i < M.OrdemClasses.size(); ++i) {
        L = LinhasClasses[i];
        const Tipo* t = M.ProcuraTipo(M.OrdemClasses[i]);
        if (!t || t->G == Genero::Enumeracao)
          Falha("registered class " + M.OrdemClasses[i] + " is not declared");
      }
    }
    // The proxies hand the library's name to every message.
    if (!M.Servicos.empty() && M.Biblioteca.empty()) {
      F = M.Servicos.front().Arquivo;
      L = M.Servicos.front().Linha;
      Falha("service " + M.Servicos.front().Wire + " needs a library declaration (library <Name>)");
    }
  }

 private:
  [[noreturn]] void Falha(const std::string& msg) const { throw ErroTsi(F, L, msg); }

  bool TipoConhecido(const std::string& t) const {
    return kPalavrasValor.count(t) || t == kStringArray || M.ProcuraTipo(t);
  }

  void NomeLivre(const std::string& nome) {
    if (!Identificador(nome)) Falha("bad name \"" + nome + "\"");
    if (kPalavrasValor.count(nome) || nome == "Binary" || nome == kStringArray)
      Falha("duplicate name " + nome + " (a wire word)");
    if (const Tipo* t = M.ProcuraTipo(nome))
      Falha("duplicate name " + nome + " (first declared at " + t->Arquivo + ":" + std::to_string(t->Linha) +
            ")");
  }

  Tipo& NovoTipo(Genero g, const std::string& nome) {
    NomeLivre(nome);
    Tipo t;
    t.G = g;
    t.Nome = nome;
    t.Arquivo = F;
    t.Linha = L;
    M.Tipos.push_back(std::move(t));
    return M.Tipos.back();
  }

  void LeEnum(const std::string& resto) {
    auto p = resto.find(':');
    if (p == std::string::npos) Falha("enum needs \"<Name>: <values>\"");
    Tipo& t = NovoTipo(Genero::Enumeracao, Apara(resto.substr(0, p)));
    std::set<std::string> vistos;
    for (const auto& v : Divide(resto.substr(p + 1), ',')) {
      if (!Identificador(v)) Falha("bad enumeration value \"" + v + "\"");
      if (!vistos.insert(v).second) Falha("duplicate name " + v + " in enumeration " + t.Nome);
      t.Valores.push_back(v);
    }
    if (t.Valores.size() > 256) Falha("enumeration " + t.Nome + " has more than 256 values");
  }

  void LeArray(const std::string& resto) {
    static const std::regex re(R"(([A-Za-z_][A-Za-z0-9_]*)\s+of\s+([A-Za-z_][A-Za-z0-9_]*))");
    std::smatch mt;
    if (!std::regex_match(resto, mt, re)) Falha("array needs \"<Name> of <ElementType>\"");
    Tipo& t = NovoTipo(Genero::Matriz, mt[1]);
    t.Elemento = mt[2];
  }

  // "<member>: <Type>" followed by any of "nocreate" and "getter <Name>".
  void LeMembro(Tipo& t, const std::string& linha) {
    static const std::regex re(R"(([A-Za-z_][A-Za-z0-9_]*)\s*:\s*([A-Za-z_][A-Za-z0-9_]*)((\s+\S+)*))");
    std::smatch mt;
    if (!std::regex_match(linha, mt, re)) Falha("member needs \"<member>: <Type>\"");
    Membro mb{mt[1], mt[2], false, "", L};
    std::istringstream extras(mt[3].str());
    for (std::string palavra; extras >> palavra;) {
      if (palavra == "nocreate" && !mb.NaoCria) {
        mb.NaoCria = true;
      } else if (palavra == "getter" && mb.Getter.empty()) {
        if (!(extras >> mb.Getter) || !Identificador(mb.Getter)) Falha("getter needs a name");
      } else {
        Falha("unknown member option \"" + palavra + "\" (nocreate, getter <Name>)");
      }
    }
    if (kMembrosReservados.count(mb.Nome) || kPalavrasCpp.count(mb.Nome))
      Falha("member name " + mb.Nome + " is reserved");
    if (kMembrosReservados.count(mb.Getter) || kPalavrasCpp.count(mb.Getter))
      Falha("getter name " + mb.Getter + " is reserved");
    // Every name the class gets: members, their setters and named getters.
    auto usado = [&](const std::string& n) {
      for (const auto& o : t.Membros)
        if (o.Nome == n || "Set" + o.Nome == n || o.Getter == n) return true;
      return false;
    };
    for (const auto& o : t.Membros)
      if (o.Nome == mb.Nome) Falha("duplicate member " + mb.Nome + " in " + t.Nome);
    if (usado(mb.Nome) || usado("Set" + mb.Nome)) Falha("duplicate name " + mb.Nome + " in " + t.Nome);
    if (!mb.Getter.empty() && (usado(mb.Getter) || mb.Getter == mb.Nome || mb.Getter == "Set" + mb.Nome))
      Falha("duplicate name " + mb.Getter + " in " + t.Nome);
    t.Membros.push_back(mb);
  }

  void LeLinhaServico(Servico& s, const std::string& linha) {
    std::string palavra = linha.substr(0, linha.find(' '));
    std::string resto = Apara(linha.substr(palavra.size()));
    if (palavra == "proxy") {
      if (!Identificador(resto)) Falha("bad proxy class name \"" + resto + "\"");
      for (const auto& o : M.Servicos)
        if (o.Proxy == resto) Falha("duplicate proxy " + resto);
      s.Proxy = resto;
    } else if (palavra == "base") {
      if (resto != "DataAbstract" && resto != "RO") Falha("base must be DataAbstract or RO");
      s.Base = resto;
    } else if (palavra == "id") {
      static const std::regex re(
          R"(\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\})");
      if (!std::regex_match(resto, re)) Falha("bad interface identifier " + resto);
      std::string iid = resto;
      std::transform(iid.begin(), iid.end(), iid.begin(), [](unsigned char c) { return std::toupper(c); });
      for (const auto& o : M.Servicos)
        if (o.IID == iid) Falha("duplicate interface identifier " + resto);
      s.IID = iid;
    } else if (palavra == "op") {
      LeOperacao(s, resto);
    } else {
      Falha("unknown service line \"" + palavra + "\"");
    }
  }

  void LeOperacao(Servico& s, const std::string& texto) {
    static const std::regex re(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\((.*)\)\s*(:\s*([A-Za-z_][A-Za-z0-9_]*))?)");
    std::smatch mt;
    if (!std::regex_match(texto, mt, re)) Falha("operation needs \"<Name>(<parameters>)[: <Result>]\"");
    Operacao op;
    op.Nome = mt[1];
    op.Resultado = mt[4];
    op.Linha = L;
    if (kOperacoesReservadas.count(op.Nome) || kPalavrasCpp.count(op.Nome))
      Falha("operation name " + op.Nome + " is reserved");
    for (const auto& o : s.Operacoes)
      if (o.Nome == op.Nome) Falha("duplicate operation " + op.Nome + " in " + s.Wire);
    std::string lista = Apara(mt[2]);
    if (!lista.empty()) {
      static const std::regex rp(R"(([A-Za-z]+)\s+([A-Za-z_][A-Za-z0-9_]*)\s*:\s*([A-Za-z_][A-Za-z0-9_]*))");
      for (const auto& p : Divide(lista, ',')) {
        std::smatch mp;
        if (!std::regex_match(p, mp, rp)) Falha("parameter needs \"<dir> <name>: <Type>\": \"" + p + "\"");
        Parametro par{mp[1], mp[2], mp[3]};
        if (par.Direcao != "in" && par.Direcao != "inout" && par.Direcao != "out")
          Falha("bad direction \"" + par.Direcao + "\" (in, inout or out)");
        for (const auto& o : op.Parametros)
          if (o.Nome == par.Nome) Falha("duplicate parameter " + par.Nome + " in " + op.Nome);
        op.Parametros.push_back(par);
      }
    }
    s.Operacoes.push_back(op);
  }

  void FechaServico(Servico& s) {
    if (s.Proxy.empty()) Falha("service " + s.Wire + " has no proxy line");
    if (s.Base.empty()) Falha("service " + s.Wire + " has no base line");
    if (s.IID.empty()) Falha("service " + s.Wire + " has no id line");
  }

  void LeRegistro(const std::string& resto) {
    static const std::regex re(R"((class|proxy)\s+([A-Za-z_][A-Za-z0-9_]*))");
    std::smatch mt;
    if (!std::regex_match(resto, mt, re)) Falha("register needs \"class <Name>\" or \"proxy <Name>\"");
    // One name, one place: the name also names the place's constant.
    if (M.ProcuraRegistro(mt[2])) Falha("duplicate registration of " + mt[2].str());
    auto& lista = mt[1] == "class" ? M.OrdemClasses : M.OrdemProxies;
    lista.push_back(mt[2]);
    M.Registros.push_back({mt[2], F, L});
    if (mt[1] == "class") LinhasClasses.push_back(L);
    LinhaRegistro = {F, L};
  }

  void LeBiblioteca(const std::string& resto) {
    if (!Identificador(resto)) Falha("library needs a name");
    if (!M.Biblioteca.empty())
      Falha("duplicate library declaration (first at " + M.ArquivoBiblioteca + ":" +
            std::to_string(M.LinhaBiblioteca) + ")");
    M.Biblioteca = resto;
    M.ArquivoBiblioteca = F;
    M.LinhaBiblioteca = L;
  }

  Modelo& M;
  std::string F;
  int L = 0;
  std::vector<int> LinhasClasses;
  std::pair<std::string, int> LinhaRegistro;
};

// ---- Emission -------------------------------------------------------------------

// The header of the hand-written table that every unit adds its entries to.
const char* const kCabecalhoTabela = "service-client/update/TabelaRegistroInterface.h";

std::string UltimoComponente(const std::string& caminho) {
  auto p = caminho.rfind('/');
  return p == std::string::npos ? caminho : caminho.substr(p + 1);
}

// A file a unit needs, with the place of the first declaration that needs it.
struct Uso {
  int Linha = 0;
};

// A file's unit: its path under the generated folder, without extension.
std::string UnidadeDe(const Opcoes& o, const std::string& arquivo) {
  auto it = o.Unidades.find(arquivo);
  if (it == o.Unidades.end()) throw std::runtime_error("no unit given for " + arquivo);
  return it->second;
}

std::string CarimboDe(const std::vector<std::string>& arquivos) {
  std::string s;
  for (size_t i = 0; i < arquivos.size(); ++i) s += (i ? ", " : "") + arquivos[i];
  return "// Generated from " + s + " by tarvex-tsigen - do not edit.\n";
}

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
  bool TemClasses() const {
    for (const auto& t : M.Tipos)
      if (t.G != Genero::Enumeracao && Meu(t.Arquivo)) return true;
    return false;
  }
  bool TemServicos() const {
    for (const auto& s : M.Servicos)
      if (Meu(s.Arquivo)) return true;
    return false;
  }
  bool TemTipos() const {
    for (const auto& t : M.Tipos)
      if (Meu(t.Arquivo)) return true;
    return false;
  }
  // Units that add entries to a registration table (and so have Adiciona_).
  bool TemTabela() const { return TemClasses() || TemServicos() || TemBiblioteca(); }
  // The whole description always has the answers' function, empty or not.
  bool TemRespostas() const { return Todo() || (TemServicos() && !O.SemRespostas.count(*Arq)); }
  bool TemPosicoes() const {
    for (const auto& r : M.Registros)
      if (Meu(r.Arquivo)) return true;
    return false;
  }
  bool Todo() const { return !Arq; }

  // The other files whose units this one needs, each with the line of its first use here.
  std::map<std::string, Uso> Dependencias(const std::string& arquivo) const {
    std::map<std::string, Uso> r;
    auto usa = [&](const std::string& outro, int linha) {
      if (!outro.empty() && outro != arquivo && !r.count(outro)) r[outro] = {linha};
    };
    auto usaTipo = [&](const std::string& t, int linha) {
      if (const Tipo* x = M.ProcuraTipo(t)) usa(x->Arquivo, linha);
    };
    auto usaPosicao = [&](const std::string& nome, int linha) {
      if (const Registro* p = M.ProcuraRegistro(nome)) usa(p->Arquivo, linha);
    };
    for (const auto& t : M.Tipos) {
      if (t.Arquivo != arquivo) continue;
      for (const auto& mb : t.Membros) usaTipo(mb.Tipo, mb.Linha);
      usaTipo(t.Elemento, t.Linha);
      if (t.G != Genero::Enumeracao) usaPosicao(t.Nome, t.Linha);
    }
    for (const auto& s : M.Servicos) {
      if (s.Arquivo != arquivo) continue;
      usa(M.ArquivoBiblioteca, s.Linha);
      usaPosicao(s.Proxy, s.Linha);
      for (const auto& op : s.Operacoes) {
        for (const auto& p : op.Parametros) usaTipo(p.Tipo, op.Linha);
        usaTipo(op.Resultado, op.Linha);
      }
    }
    return r;
  }

  // Units include each other's headers: two files that need each other
  // cannot be emitted one unit per file.
  void VerificaCiclos() const {
    for (const auto& [outro, uso] : Dependencias(*Arq)) {
      std::set<std::string> vistos;
      std::vector<std::string> pilha{outro};
      while (!pilha.empty()) {
        std::string a = pilha.back();
        pilha.pop_back();
        if (!vistos.insert(a).second) continue;
        if (a == *Arq)
          throw ErroTsi(*Arq, uso.Linha,
                        "the units of " + *Arq + " and " + outro + " need each other's declarations");
        for (const auto& [d, u] : Dependencias(a)) pilha.push_back(d);
      }
    }
  }

  std::string Unidade(const std::string& arquivo) const { return UnidadeDe(O, arquivo); }

  // ---- Names and kinds.

  bool Enum(const std::string& t) const {
    const Tipo* x = M.ProcuraTipo(t);
    return x && x->G == Genero::Enumeracao;
  }
  // Structures, arrays and Binary: objects held through pointers.
  bool Objeto(const std::string& t) const {
    if (t == "Binary" || t == kStringArray) return true;
    const Tipo* x = M.ProcuraTipo(t);
    return x && x->G != Genero::Enumeracao;
  }
  bool Matriz(const std::string& t) const {
    if (t == kStringArray) return true;
    const Tipo* x = M.ProcuraTipo(t);
    return x && x->G == Genero::Matriz;
  }
  std::string Nome(const std::string& t) const {
    if (t == kStringArray) return "::tarvex::StringArray";
    if (t == "Binary") return "::tarvex::TROBinaryMemoryStream";
    return Q + t;
  }
  std::string Valor(const std::string& t) const {
    static const std::map<std::string, std::string> m = {{"String", "std::string"},
                                                         {"WideString", "std::u16string"},
                                                         {"Integer", "int32_t"},
                                                         {"Int64", "int64_t"},
                                                         {"Double", "double"},
                                                         {"Currency", "int64_t"},
                                                         {"DateTime", "double"},
                                                         {"Boolean", "bool"},
                                                         {"Variant", "::tarvex::TROVariante"}};
    auto it = m.find(t);
    return it != m.end() ? it->second : Nome(t);
  }
  std::string Quantos(const std::string& t) const {
    const Tipo* x = M.ProcuraTipo(t);
    return std::to_string(x->Valores.size());
  }
  static std::string Param(const std::string& n) { return kPalavrasCpp.count(n) ? n + "_" : n; }
  static std::string Posicao(const std::string& nome) { return "kPosicao" + nome; }
  // The library's constant: "SrvTarvexBib_Lib" -> kBibliotecaSrvTarvexBib.
  std::string ConstanteBiblioteca() const {
    std::string n = M.Biblioteca;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, "_Lib") == 0) n.resize(n.size() - 4);
    return "kBiblioteca" + n;
  }
  static std::string Getter(const Membro& mb) { return mb.Getter.empty() ? mb.Nome : mb.Getter; }

  std::string TipoParametro(const Parametro& p) const {
    if (p.Direcao == "in") {
      if (Objeto(p.Tipo)) return "const " + Nome(p.Tipo) + "*";
      if (p.Tipo == "String" || p.Tipo == "WideString" || p.Tipo == "Variant")
        return "const " + Valor(p.Tipo) + "&";
      return Valor(p.Tipo);
    }
    if (Objeto(p.Tipo))
      return (p.Direcao == "inout" ? "std::shared_ptr<" : "std::unique_ptr<") + Nome(p.Tipo) + ">&";
    return Valor(p.Tipo) + "&";
  }
  std::string TipoResultado(const Operacao& op) const {
    if (op.Resultado.empty()) return "void";
    if (Objeto(op.Resultado)) return "std::unique_ptr<" + Nome(op.Resultado) + ">";
    return Valor(op.Resultado);
  }
  std::string Assinatura(const Operacao& op) const {
    std::string s = op.Nome + "(";
    for (size_t i = 0; i < op.Parametros.size(); ++i)
      s += (i ? ", " : "") + TipoParametro(op.Parametros[i]) + " " + Param(op.Parametros[i].Nome);
    return s + ")";
  }
  // The message's name for a kind: WriteString / ReadString ...
  std::string Sufixo(const std::string& t) const {
    if (Enum(t)) return "Enumerated";
    if (t == "Binary") return "Binary";
    if (Objeto(t)) return Matriz(t) ? "Array" : "Struct";
    return t;
  }
  std::string Escreve(const std::string& msg, const std::string& nome, const std::string& t,
                      const std::string& expr) const {
    std::string v = expr;
    if (Enum(t)) v = "static_cast<uint8_t>(" + expr + ")";
    return msg + ".Write" + Sufixo(t) + "(\"" + nome + "\", " + v + ");";
  }
  std::string Le(const std::string& msg, const std::string& nome, const std::string& t) const {
    if (Enum(t))
      return "static_cast<" + Nome(t) + ">(" + msg + ".ReadEnumerated(\"" + nome + "\", " + Quantos(t) + "))";
    if (t == "Binary") return msg + ".ReadBinary(\"" + nome + "\")";
    if (Objeto(t)) return msg + ".Read" + Sufixo(t) + "<" + Nome(t) + ">(\"" + nome + "\")";
    return msg + ".Read" + t + "(\"" + nome + "\")";
  }
  std::string TipoRO(const std::string& t) const {
    if (Enum(t)) return "Enumeration";
    return t;
  }

  std::string Carimbo() const { return CarimboDe(Arq ? std::vector<std::string>{*Arq} : M.Arquivos); }
  // The text of a file the unit has nothing for.
  std::string Vazio(const std::string& oque, bool cabecalho) const {
    return Carimbo() + (cabecalho ? "#pragma once\n" : "") + "// " + *Arq + " declares no " + oque + ".\n";
  }

  // ---- The unit's header.

  std::string Cabecalho() const {
    std::ostringstream h;
    h << Carimbo() << "#pragma once\n\n";
    const bool codigo = TemTipos() || TemServicos() || TemBiblioteca();
    if (codigo) {
      h << "#include <cstdint>\n#include <memory>\n#include <string>\n\n"
        << "#include \"platform/remoting/DataAbstractService.h\"\n#include "
           "\"platform/remoting/ROClasses.h\"\n"
           "#include \"platform/remoting/ROProxy.h\"\n#include \"platform/remoting/StringArray.h\"\n";
      if (Todo()) h << "#include \"service-client/services/DescricaoTsi.h\"\n";
      if (TemTabela()) h << "#include \"" << kCabecalhoTabela << "\"\n";
      if (Arq) {
        auto deps = Dependencias(*Arq);
        for (const auto& a : M.Arquivos)
          if (deps.count(a)) h << "#include \"" << Unidade(a) << ".h\"\n";
      }
      h << "\n";
    }
    h << "namespace " << O.Namespace << " {\n";
    Posicoes(h);
    if (TemBiblioteca())
      h << "\n// The library name every proxy of the interface hands to the message.\nconstexpr const char* "
        << ConstanteBiblioteca() << " = \"" << M.Biblioteca << "\";\n";
    for (const auto& t : M.Tipos) {
      if (!Meu(t.Arquivo) || t.G != Genero::Enumeracao) continue;
      h << "\nenum class " << t.Nome << " : uint8_t {\n";
      for (size_t i = 0; i < t.Valores.size(); ++i) h << "  " << t.Valores[i] << " = " << i << ",\n";
      h << "};\nconstexpr unsigned kQuantos" << t.Nome << " = " << t.Valores.size() << ";\n";
    }
    if (TemClasses()) {
      h << "\n";
      for (const auto& t : M.Tipos)
        if (Meu(t.Arquivo) && t.G != Genero::Enumeracao) h << "class " << t.Nome << ";\n";
    }
    for (const Tipo* t : OrdemDependencias()) {
      if (t->G == Genero::Estrutura)
        Estrutura(h, *t);
      else
        ArrayH(h, *t);
    }
    for (const auto& s : M.Servicos) {
      if (!Meu(s.Arquivo)) continue;
      h << "\n// Service " << s.Wire << ".\nclass I" << s.Wire
        << (s.Base == "DataAbstract" ? " : public virtual ::tarvex::IDataAbstractService" : "")
        << " {\n public:\n";
      h << "  static constexpr const char* IID = \"" << s.IID << "\";\n";
      if (s.Base != "DataAbstract") h << "  virtual ~I" << s.Wire << "() = default;\n";
      if (!s.Operacoes.empty()) h << "\n";
      for (const auto& op : s.Operacoes)
        h << "  virtual " << TipoResultado(op) << " " << Assinatura(op) << " = 0;\n";
      h << "};\n\nclass " << s.Proxy
        << " : public ::tarvex::" << (s.Base == "DataAbstract" ? "TDataAbstractService_Proxy" : "TROProxy")
        << ", public I" << s.Wire << " {\n public:\n  using ::tarvex::"
        << (s.Base == "DataAbstract" ? "TDataAbstractService_Proxy" : "TROProxy")
        << "::" << (s.Base == "DataAbstract" ? "TDataAbstractService_Proxy" : "TROProxy") << ";\n";
      h << "  std::string GetInterfaceName() const override { return \"" << s.Wire << "\"; }\n";
      if (!s.Operacoes.empty()) h << "\n";
      for (const auto& op : s.Operacoes)
        h << "  " << TipoResultado(op) << " " << Assinatura(op) << " override;\n";
      h << "\n  static const ::tarvex::TROProxyClassInfo& ClassInfo();\n};\n";
    }
    if (TemTabela())
      h << "\n// Adds the unit's classes and proxies to a registration table at their\n"
           "// places in the registration order.\n"
        << "void Adiciona_" << Base << "(::tarvex::TTabelaRegistroInterface& tabela);\n";
    if (TemBiblioteca())
      h << "\n// The process's registration table: it holds this unit's classes and proxies\n"
           "// from the start; the other units add theirs before start-up.\n"
        << "::tarvex::TTabelaRegistroInterface& Tabela" << M.Biblioteca << "();\n"
        << "// Start-up and shutdown of the interface against the process's registries:\n"
           "// only the first start-up registers the table, in its order; the shutdown that\n"
           "// matches it unregisters them in the same order.\n"
        << "void Inicializa" << M.Biblioteca << "_Intf();\nvoid Finaliza" << M.Biblioteca << "_Intf();\n";
    if (Todo()) {
      h << (TemBiblioteca() ? "\n" : "")
        << "// What the description declares (for checks against the registries).\n";
      h << "const ::tarvex::TsiDescricao& Descricao_" << Base << "();\n";
    }
    h << "\n}  // namespace " << O.Namespace << "\n";
    return h.str();
  }

  // The places of the unit's "register" lines.
  void Posicoes(std::ostringstream& h) const {
    if (!TemPosicoes()) return;
    h << "\n// Places in the registration orders (classes, then proxies), from 1.\n";
    for (const auto* lista : {&M.OrdemClasses, &M.OrdemProxies})
      for (size_t i = 0; i < lista->size(); ++i)
        if (Meu(M.ProcuraRegistro((*lista)[i])->Arquivo))
          h << "constexpr int " << Posicao((*lista)[i]) << " = " << i + 1 << ";\n";
  }

  // The unit's classes, each after the classes of the unit it holds.
  std::vector<const Tipo*> OrdemDependencias() const {
    std::vector<const Tipo*> r;
    std::set<std::string> feitos;
    std::function<void(const Tipo&)> visita = [&](const Tipo& t) {
      if (!Meu(t.Arquivo) || t.G == Genero::Enumeracao || feitos.count(t.Nome)) return;
      feitos.insert(t.Nome);
      auto dep = [&](const std::string& n) {
        if (const Tipo* d = M.ProcuraTipo(n)) visita(*d);
      };
      for (const auto& mb : t.Membros) dep(mb.Tipo);
      if (t.G == Genero::Matriz) dep(t.Elemento);
      r.push_back(&t);
    };
    for (const auto& t : M.Tipos) visita(t);
    return r;
  }

  void Estrutura(std::ostringstream& h, const Tipo& t) const {
    bool temObjeto = false, naoCria = false;
    for (const auto& mb : t.Membros) {
      temObjeto |= Objeto(mb.Tipo);
      naoCria |= mb.NaoCria;
    }
    h << "\nclass " << t.Nome << " : public ::tarvex::TROComplexType {\n public:\n";
    if (temObjeto) h << "  " << t.Nome << "();\n  ~" << t.Nome << "() override;\n\n";
    for (const auto& mb : t.Membros) {
      if (Objeto(mb.Tipo)) {
        if (mb.NaoCria)
          h << "  // Absent until one is stored; never created by reading.\n";
        else
          h << "  // Created empty on first read; later reads give the same object.\n";
        h << "  " << Nome(mb.Tipo) << "* " << Getter(mb) << "() const;\n";
        if (!mb.Getter.empty())
          h << "  " << Nome(mb.Tipo) << "* " << mb.Nome << "() const { return " << mb.Getter << "(); }\n";
        h << "  // Takes ownership; the object held before is freed unless it is the same one.\n";
        h << "  void Set" << mb.Nome << "(std::unique_ptr<" << Nome(mb.Tipo) << "> v);\n";
      } else if (mb.Tipo == "String" || mb.Tipo == "WideString" || mb.Tipo == "Variant") {
        h << "  const " << Valor(mb.Tipo) << "& " << mb.Nome << "() const { return F" << mb.Nome << "; }\n";
        h << "  void Set" << mb.Nome << "(" << Valor(mb.Tipo) << " v) { F" << mb.Nome
          << " = std::move(v); }\n";
      } else {
        h << "  " << Valor(mb.Tipo) << " " << mb.Nome << "() const { return F" << mb.Nome << "; }\n";
        h << "  void Set" << mb.Nome << "(" << Valor(mb.Tipo) << " v) { F" << mb.Nome << " = v; }\n";
      }
    }
    if (naoCria)
      h << "\n  // A list held only by the source is not copied; one held only by the target\n"
           "  // is assigned from no object and raises.\n  void Assign(const ::tarvex::TROComplexType* "
           "fonte) override;\n";
    h << "\n  const ::tarvex::TROClassInfo& Classe() const override { return ClassInfo(); }\n"
         "  static const ::tarvex::TROClassInfo& ClassInfo();\n\n private:\n";
    for (const auto& mb : t.Membros) {
      if (Objeto(mb.Tipo))
        h << "  mutable std::unique_ptr<" << Nome(mb.Tipo) << "> F" << mb.Nome << ";\n";
      else if (mb.Tipo == "String" || mb.Tipo == "WideString" || mb.Tipo == "Variant")
        h << "  " << Valor(mb.Tipo) << " F" << mb.Nome << ";\n";
      else
        h << "  " << Valor(mb.Tipo) << " F" << mb.Nome << "{};\n";
    }
    h << "};\n";
  }

  void ArrayH(std::ostringstream& h, const Tipo& t) const {
    std::string base;
    if (kElementosValor.count(t.Elemento)) {
      std::string tipoRO = t.Elemento;
      base = "::tarvex::TROValueArray<" + Valor(t.Elemento) + ", ::tarvex::TROTipo::" + tipoRO + ">";
    } else {
      base = "::tarvex::TROObjectArray<" + Nome(t.Elemento) + ">";
    }
    h << "\nclass " << t.Nome << " : public " << base << " {\n public:\n"
      << "  const ::tarvex::TROClassInfo& Classe() const override { return ClassInfo(); }\n"
      << "  static const ::tarvex::TROClassInfo& ClassInfo();\n};\n";
  }

  // ---- The unit's source.

  std::string Fonte() const {
    if (!TemTabela() && !Todo()) return Vazio("classes, services or library", false);
    std::ostringstream c;
    c << Carimbo();
    c << "#include \"" << Inclui << "\"\n\nnamespace " << O.Namespace << " {\n";
    for (const Tipo* t : OrdemDependencias()) {
      const std::string& n = t->Nome;
      if (t->G == Genero::Matriz) {
        bool valor = kElementosValor.count(t->Elemento);
        c << "\nconst ::tarvex::TROClassInfo& " << n << "::ClassInfo() {\n"
          << "  static const ::tarvex::TROClassInfo info(\"" << n << "\", &::tarvex::TROArray::ClassInfo(),\n"
          << "      [] { return std::unique_ptr<::tarvex::TROComplexType>(new " << n << "); },\n"
          << "      ::tarvex::TROTipo::" << (valor ? t->Elemento : std::string("Structure")) << ", "
          << (valor ? std::string("nullptr") : "&" + Nome(t->Elemento) + "::ClassInfo()") << ");\n"
          << "  return info;\n}\n";
        continue;
      }
      bool temObjeto = false;
      std::vector<std::string> naoCria;
      for (const auto& mb : t->Membros) {
        temObjeto |= Objeto(mb.Tipo);
        if (mb.NaoCria) naoCria.push_back(mb.Nome);
      }
      c << "\n// ---- " << n << "\n";
      if (temObjeto) c << "\n" << n << "::" << n << "() = default;\n" << n << "::~" << n << "() = default;\n";
      for (const auto& mb : t->Membros) {
        if (!Objeto(mb.Tipo)) continue;
        c << "\n" << Nome(mb.Tipo) << "* " << n << "::" << Getter(mb) << "() const {\n";
        if (!mb.NaoCria)
          c << "  if (!F" << mb.Nome << ") F" << mb.Nome << " = std::make_unique<" << Nome(mb.Tipo)
            << ">();\n";
        c << "  return F" << mb.Nome << ".get();\n}\n";
        c << "\nvoid " << n << "::Set" << mb.Nome << "(std::unique_ptr<" << Nome(mb.Tipo) << "> v) {\n"
          << "  ::tarvex::TrocaObjeto(F" << mb.Nome << ", std::move(v));\n}\n";
      }
      if (!naoCria.empty()) {
        c << "\nvoid " << n << "::Assign(const ::tarvex::TROComplexType* fonte) {\n"
          << "  VerificaFonte(fonte);\n  if (fonte == this) return;\n"
          << "  const auto& outra = static_cast<const " << n << "&>(*fonte);\n"
          << "  // The lists first, so that a failure leaves every member unchanged.\n";
        for (const auto& nm : naoCria)
          c << "  if (F" << nm << ") F" << nm << "->Assign(outra.F" << nm << ".get());\n";
        c << "  for (const auto& m : ClassInfo().Membros)\n    if (";
        for (size_t i = 0; i < naoCria.size(); ++i)
          c << (i ? " && " : "") << "m.Nome != \"" << naoCria[i] << "\"";
        c << ") m.Copia(*this, *fonte);\n}\n";
      }
      c << "\nconst ::tarvex::TROClassInfo& " << n << "::ClassInfo() {\n"
        << "  static const ::tarvex::TROClassInfo info(\"" << n
        << "\", &::tarvex::TROComplexType::ClassInfo(),\n"
        << "      [] { return std::unique_ptr<::tarvex::TROComplexType>(new " << n << "); },\n      {\n";
      for (const auto& mb : t->Membros) {
        if (Objeto(mb.Tipo))
          c << "          ::tarvex::MembroObjeto(\"" << mb.Nome << "\", &" << n << "::F" << mb.Nome
            << (mb.NaoCria ? ", false" : "") << "),\n";
        else
          c << "          ::tarvex::MembroValor(\"" << mb.Nome << "\", ::tarvex::TROTipo::" << TipoRO(mb.Tipo)
            << ", &" << n << "::F" << mb.Nome << (Enum(mb.Tipo) ? ", " + Quantos(mb.Tipo) + "u" : "")
            << "),\n";
      }
      c << "      });\n  return info;\n}\n";
    }
    for (const auto& s : M.Servicos) {
      if (!Meu(s.Arquivo)) continue;
      c << "\n// ---- " << s.Proxy << "\n";
      for (const auto& op : s.Operacoes) Chamada(c, s, op);
      c << "\nconst ::tarvex::TROProxyClassInfo& " << s.Proxy << "::ClassInfo() {\n"
        << "  static const ::tarvex::TROProxyClassInfo info{\n      \"" << s.Proxy
        << "\", [](::tarvex::TROBinMessage& m, ::tarvex::TROTransportChannel& c) -> "
           "std::shared_ptr<::tarvex::TROProxy> {\n"
        << "        return std::make_shared<" << s.Proxy << ">(m, c);\n      }};\n  return info;\n}\n";
    }
    if (TemTabela()) Adiciona(c);
    if (TemBiblioteca()) Tabela(c);
    if (Todo()) Descricao(c, Base);
    c << "\n}  // namespace " << O.Namespace << "\n";
    return c.str();
  }

  // The unit's entries, at the places their constants give.
  void Adiciona(std::ostringstream& c) const {
    c << "\nvoid Adiciona_" << Base << "(::tarvex::TTabelaRegistroInterface& tabela) {\n";
    bool algum = false;
    for (const auto& nome : M.OrdemClasses) {
      const Tipo* t = M.ProcuraTipo(nome);
      if (!Meu(t->Arquivo)) continue;
      c << "  tabela.AdicionaClasse(" << Posicao(nome) << ", " << Nome(nome) << "::ClassInfo());\n";
      algum = true;
    }
    for (const auto& proxy : M.OrdemProxies) {
      for (const auto& s : M.Servicos) {
        if (s.Proxy != proxy || !Meu(s.Arquivo)) continue;
        c << "  tabela.AdicionaProxy(" << Posicao(proxy) << ", I" << s.Wire << "::IID, " << s.Proxy
          << "::ClassInfo());\n";
        algum = true;
      }
    }
    if (!algum) c << "  (void)tabela;\n";
    c << "}\n";
  }

  void Tabela(std::ostringstream& c) const {
    const std::string& b = M.Biblioteca;
    c << "\n::tarvex::TTabelaRegistroInterface& Tabela" << b << "() {\n"
      << "  static ::tarvex::TTabelaRegistroInterface tabela = [] {\n"
      << "    ::tarvex::TTabelaRegistroInterface t;\n    Adiciona_" << Base << "(t);\n    return t;\n  }();\n"
      << "  return tabela;\n}\n"
      << "\nvoid Inicializa" << b << "_Intf() {\n  Tabela" << b
      << "().Inicializa(::tarvex::RegistroClassesRO(), ::tarvex::RegistroProxiesRO());\n}\n"
      << "\nvoid Finaliza" << b << "_Intf() {\n  Tabela" << b
      << "().Finaliza(::tarvex::RegistroClassesRO(), ::tarvex::RegistroProxiesRO());\n}\n";
  }

  void Chamada(std::ostringstream& c, const Servico& s, const Operacao& op) const {
    c << "\n" << TipoResultado(op) << " " << s.Proxy << "::" << Assinatura(op) << " {\n";
    if (!op.Resultado.empty()) c << "  " << TipoResultado(op) << " tsiResultado_{};\n";
    for (const auto& p : op.Parametros) {
      if (p.Direcao != "out") continue;
      if (Objeto(p.Tipo)) c << "  " << Param(p.Nome) << ".reset();\n";
      if (p.Tipo == "String" || p.Tipo == "WideString") c << "  " << Param(p.Nome) << ".clear();\n";
    }
    bool usaMensagem = !op.Resultado.empty() || !op.Parametros.empty();
    c << "  ::tarvex::TROLiberaStream tsiLibera_(Message());\n  ";
    if (usaMensagem) c << "auto& tsiM_ = ";
    c << "IniciaChamada(" << Q << ConstanteBiblioteca() << ", \"" << op.Nome << "\");\n";
    for (const auto& p : op.Parametros) {
      if (p.Direcao == "out") continue;
      std::string expr = Param(p.Nome);
      if (p.Direcao == "inout" && Objeto(p.Tipo)) expr += ".get()";
      c << "  " << Escreve("tsiM_", p.Nome, p.Tipo, expr) << "\n";
    }
    c << "  Despacha();\n";
    if (!op.Resultado.empty()) c << "  tsiResultado_ = " << Le("tsiM_", "Result", op.Resultado) << ";\n";
    for (const auto& p : op.Parametros) {
      if (p.Direcao == "in") continue;
      if (p.Direcao == "inout" && Objeto(p.Tipo)) {
        // An answer that carries no object leaves the caller's in place.
        c << "  if (auto tsiNovo_ = " << Le("tsiM_", p.Nome, p.Tipo) << ") " << Param(p.Nome)
          << " = std::move(tsiNovo_);\n";
      } else {
        c << "  " << Param(p.Nome) << " = " << Le("tsiM_", p.Nome, p.Tipo) << ";\n";
      }
    }
    if (!op.Resultado.empty()) c << "  return tsiResultado_;\n";
    c << "}\n";
  }

  // The whole description, whatever the unit holds.
  void Descricao(std::ostringstream& c, const std::string& base) const {
    c << "\nconst ::tarvex::TsiDescricao& Descricao_" << base << "() {\n"
      << "  static const ::tarvex::TsiDescricao d = [] {\n    ::tarvex::TsiDescricao d;\n";
    for (const auto& t : M.Tipos) {
      if (t.G == Genero::Enumeracao) {
        c << "    d.Enumeracoes.push_back({\"" << t.Nome << "\", {";
        for (size_t i = 0; i < t.Valores.size(); ++i) c << (i ? ", " : "") << "\"" << t.Valores[i] << "\"";
        c << "}});\n";
        continue;
      }
      c << "    d.Classes.push_back({\"" << t.Nome << "\", " << (t.G == Genero::Matriz ? "true" : "false")
        << ", &" << Nome(t.Nome) << "::ClassInfo(), {";
      for (size_t i = 0; i < t.Membros.size(); ++i)
        c << (i ? ", " : "") << "{\"" << t.Membros[i].Nome << "\", \"" << t.Membros[i].Tipo << "\"}";
      c << "}, \"" << t.Elemento << "\"});\n";
    }
    for (const auto& s : M.Servicos) {
      c << "    d.Servicos.push_back({\"" << s.Wire << "\", \"" << s.Proxy << "\", \"" << s.IID << "\", "
        << (O.SemRespostas.count(s.Arquivo) ? "true" : "false") << ", {";
      for (size_t i = 0; i < s.Operacoes.size(); ++i)
        c << (i ? ", " : "") << "\"" << s.Operacoes[i].Nome << "\"";
      c << "}});\n";
    }
    c << "    d.OrdemClasses = {";
    for (size_t i = 0; i < M.OrdemClasses.size(); ++i)
      c << (i ? ", " : "") << "\"" << M.OrdemClasses[i] << "\"";
    c << "};\n    d.OrdemProxies = {";
    for (size_t i = 0; i < M.OrdemProxies.size(); ++i)
      c << (i ? ", " : "") << "\"" << M.OrdemProxies[i] << "\"";
    c << "};\n    return d;\n  }();\n  return d;\n}\n";
  }

  // ---- The stand-in server's answers.

  std::string RespostasCabecalho() const {
    if (!TemRespostas()) return Vazio("services answered by generated default answers", true);
    std::ostringstream h;
    h << Carimbo() << "#pragma once\n\n"
      << "#include \"tools/appserver/ServidorAplicacao.h\"\n\nnamespace " << O.Namespace << " {\n\n"
      << "// Registers a default answer for every operation of the generated services:\n"
      << "// the in and in/out values are read and logged, the result and the out\n"
      << "// parameters are answered with empty values of their types, and in/out\n"
      << "// parameters are answered with the values received.\n"
      << "void RegistraRespostas_" << Base << "(::tarvex::ServidorAplicacao& servidor);\n\n}  // namespace "
      << O.Namespace << "\n";
    return h.str();
  }

  std::string Respostas() const {
    if (!TemRespostas()) return Vazio("services answered by generated default answers", false);
    std::ostringstream c;
    c << Carimbo();
    c << "#include \"" << Base << "_Respostas.h\"\n\n#include \"" << Inclui
      << "\"\n#include \"service-client/services/TextoChamada.h\"\n\nnamespace " << O.Namespace << " {\n\n";
    c << "void RegistraRespostas_" << Base << "(::tarvex::ServidorAplicacao& servidor) {\n";
    bool algum = false;
    for (const auto& s : M.Servicos) {
      if (!Meu(s.Arquivo) || O.SemRespostas.count(s.Arquivo)) continue;
      for (const auto& op : s.Operacoes) {
        algum = true;
        bool leitura = false, resposta = !op.Resultado.empty();
        for (const auto& p : op.Parametros) {
          if (p.Direcao != "out") leitura = true;
          if (p.Direcao != "in") resposta = true;
        }
        c << "  servidor.RegistraOperacao(\"" << s.Wire << "\", \"" << op.Nome << "\",\n"
          << "      [](::tarvex::TROBinMessage& " << (leitura ? "p" : "") << ", ::tarvex::TROBinMessage& "
          << (resposta ? "r" : "") << ", const ::tarvex::FalhasServidor&, std::string& args) {\n"
          << "        ::tarvex::TextoChamada texto;\n";
        for (size_t i = 0; i < op.Parametros.size(); ++i) {
          const auto& p = op.Parametros[i];
          if (p.Direcao == "out") continue;
          c << "        auto v" << i << " = " << Le("p", p.Nome, p.Tipo) << ";\n"
            << "        texto.Junta("
            << (Objeto(p.Tipo) ? "v" + std::to_string(i) + ".get()" : "v" + std::to_string(i)) << ");\n";
        }
        c << "        args = texto.Texto();\n";
        if (!op.Resultado.empty()) RespostaPadrao(c, "Result", op.Resultado, "tsiR_");
        for (size_t i = 0; i < op.Parametros.size(); ++i) {
          const auto& p = op.Parametros[i];
          if (p.Direcao == "in") continue;
          if (p.Direcao == "inout") {
            std::string v = "v" + std::to_string(i);
            c << "        " << Escreve("r", p.Nome, p.Tipo, Objeto(p.Tipo) ? v + ".get()" : v) << "\n";
          } else {
            RespostaPadrao(c, p.Nome, p.Tipo, "tsiO" + std::to_string(i) + "_");
          }
        }
        c << "      });\n";
      }
    }
    if (!algum) c << "  (void)servidor;\n";
    c << "}\n\n}  // namespace " << O.Namespace << "\n";
    return c.str();
  }

  void RespostaPadrao(std::ostringstream& c, const std::string& nome, const std::string& t,
                      const std::string& var) const {
    if (Objeto(t)) {
      c << "        " << Nome(t) << " " << var << ";\n";
      c << "        " << Escreve("r", nome, t, "&" + var) << "\n";
    } else {
      c << "        " << Escreve("r", nome, t, Valor(t) + "{}") << "\n";
    }
  }
};

// The units of every file, seen from the aggregate.
struct Agregador {
  const Modelo& M;
  const Opcoes& O;
  std::string Caminho, Base;

  Gerador DaUnidade(const std::string& arquivo) const {
    std::string u = Unidade(arquivo);
    return Gerador{M, O, "::" + O.Namespace + "::", &arquivo, UltimoComponente(u), u + ".h"};
  }
  std::string Unidade(const std::string& arquivo) const { return UnidadeDe(O, arquivo); }
  std::string Carimbo() const { return CarimboDe(M.Arquivos); }

  std::string Cabecalho() const {
    std::ostringstream h;
    h << Carimbo() << "#pragma once\n\n#include \"service-client/services/DescricaoTsi.h\"\n#include \""
      << kCabecalhoTabela << "\"\n";
    for (const auto& a : M.Arquivos) h << "#include \"" << Unidade(a) << ".h\"\n";
    h << "\nnamespace " << O.Namespace << " {\n\n"
      << "// Adds the classes and proxies of every unit but the interface unit (whose\n"
         "// entries the process's table holds from the start) at their places.\n"
      << "void Adiciona_" << Base << "(::tarvex::TTabelaRegistroInterface& tabela);\n"
      << "// What the description declares (for checks against the registries).\n"
      << "const ::tarvex::TsiDescricao& Descricao_" << Base << "();\n\n}  // namespace " << O.Namespace
      << "\n";
    return h.str();
  }

  std::string Fonte() const {
    std::ostringstream c;
    c << Carimbo() << "#include \"" << Caminho << ".h\"\n\nnamespace " << O.Namespace << " {\n";
    c << "\nvoid Adiciona_" << Base << "(::tarvex::TTabelaRegistroInterface& tabela) {\n";
    bool algum = false;
    for (const auto& a : M.Arquivos) {
      Gerador g = DaUnidade(a);
      if (!g.TemTabela() || g.TemBiblioteca()) continue;
      c << "  Adiciona_" << g.Base << "(tabela);\n";
      algum = true;
    }
    if (!algum) c << "  (void)tabela;\n";
    c << "}\n";
    Gerador{M, O, "::" + O.Namespace + "::", nullptr, Base, ""}.Descricao(c, Base);
    c << "\n}  // namespace " << O.Namespace << "\n";
    return c.str();
  }

  std::string RespostasCabecalho() const {
    std::ostringstream h;
    h << Carimbo() << "#pragma once\n\n"
      << "#include \"tools/appserver/ServidorAplicacao.h\"\n\nnamespace " << O.Namespace << " {\n\n"
      << "// Registers the default answers of every unit that has them.\n"
      << "void RegistraRespostas_" << Base << "(::tarvex::ServidorAplicacao& servidor);\n\n}  // namespace "
      << O.Namespace << "\n";
    return h.str();
  }

  std::string Respostas() const {
    std::ostringstream c, chamadas;
    c << Carimbo() << "#include \"" << Base << "_Respostas.h\"\n\n";
    bool algum = false;
    for (const auto& a : M.Arquivos) {
      Gerador g = DaUnidade(a);
      if (!g.TemRespostas()) continue;
      c << "#include \"" << Unidade(a) << "_Respostas.h\"\n";
      chamadas << "  RegistraRespostas_" << g.Base << "(servidor);\n";
      algum = true;
    }
    c << (algum ? "\n" : "") << "namespace " << O.Namespace << " {\n\n"
      << "void RegistraRespostas_" << Base << "(::tarvex::ServidorAplicacao& servidor) {\n"
      << (algum ? chamadas.str() : "  (void)servidor;\n") << "}\n\n}  // namespace " << O.Namespace << "\n";
    return c.str();
  }
};

}  // namespace

const Tipo* Modelo::ProcuraTipo(const std::string& nome) const {
  for (const auto& t : Tipos)
    if (t.Nome == nome) return &t;
  return nullptr;
}

const Registro* Modelo::ProcuraRegistro(const std::string& nome) const {
  for (const auto& r : Registros)
    if (r.Nome == nome) return &r;
  return nullptr;
}

Modelo Analisa(const std::vector<Fonte>& fontes) {
  Modelo m;
  Analisador a(m);
  for (const auto& f : fontes) a.Le(f);
  a.Verifica();
  return m;
}

namespace {
Saida Textos(const Gerador& g) {
  return {g.Cabecalho(), g.Fonte(), g.RespostasCabecalho(), g.Respostas()};
}
}  // namespace

Saida Gera(const Modelo& m, const Opcoes& o) {
  return Textos(Gerador{m, o, "::" + o.Namespace + "::", nullptr, o.Base, o.IncluiCabecalho});
}

Saida GeraUnidade(const Modelo& m, const Opcoes& o, const std::string& arquivo) {
  if (std::find(m.Arquivos.begin(), m.Arquivos.end(), arquivo) == m.Arquivos.end())
    throw std::runtime_error(arquivo + " is not one of the files read");
  Agregador a{m, o, "", ""};
  Gerador g = a.DaUnidade(arquivo);
  g.VerificaCiclos();
  return Textos(g);
}

Saida GeraAgregado(const Modelo& m, const Opcoes& o, const std::string& caminho) {
  Agregador a{m, o, caminho, UltimoComponente(caminho)};
  for (const auto& arquivo : m.Arquivos) a.DaUnidade(arquivo).VerificaCiclos();
  return {a.Cabecalho(), a.Fonte(), a.RespostasCabecalho(), a.Respostas()};
}

}  // namespace tarvex::tsi
