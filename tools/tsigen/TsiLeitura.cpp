// Reading the description: the model of every file, checked.
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "tools/tsigen/Tsi.h"
#include "tools/tsigen/TsiInterno.h"

namespace tarvex::tsi {

namespace {

using detalhe::kElementosValor;
using detalhe::kPalavrasCpp;
using detalhe::kStringArray;

// Kinds named by a word of the description instead of a declaration. Binary and StringArray are
// left out because they follow rules of their own: TipoConhecido adds StringArray, and the checks
// of parameters and results add Binary themselves.
const std::set<std::string> kPalavrasValor = {"String",   "WideString", "Integer", "Int64",  "Double",
                                              "Currency", "DateTime",   "Boolean", "Variant"};
// Names a generated structure cannot give a member: they would hide the base's.
const std::set<std::string> kMembrosReservados = {"Classe", "ClassName", "ClassInfo",
                                                  "Assign", "Vivos",     "VerificaFonte"};
// Names a generated interface cannot give an operation.
const std::set<std::string> kOperacoesReservadas = {
    "GetInterfaceName",  "NomeInterface",    "Message",        "Channel",          "IniciaChamada",
    "Despacha",          "ClassInfo",        "GetSchema",      "GetData",          "UpdateData",
    "ExecuteCommand",    "ExecuteCommandEx", "GetTableSchema", "GetCommandSchema", "SQLGetData",
    "SQLExecuteCommand", "GetDatasetScripts"};

// The carriage return is among the stripped characters because main.cpp reads files in binary, so
// a file with CRLF ends would otherwise keep one at the end of each line. A text of blanks alone
// gives "".
std::string Apara(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The whole text must match, so an empty text or one with a blank inside is refused. Callers lean
// on this to catch a missing name.
bool Identificador(const std::string& s) {
  static const std::regex re("[A-Za-z_][A-Za-z0-9_]*");
  return std::regex_match(s, re);
}

// The result has at least one piece, and empty pieces are kept: "a,,b" gives "a", "" and "b", and
// an empty text gives one "". The callers' own checks then refuse the empty piece, so a stray
// comma is reported and not skipped.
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

// Fills the model in two steps: Le once for each file, then Verifica once. Le checks what a line
// and the lines before it can tell; whatever may refer to a later line or file waits for Verifica.
// The first fault throws and ends the reading.
class Analisador {
 public:
  explicit Analisador(Modelo& m) : M(m) {}

  // Goes line by line with at most one block open. While a structure or a service is open, each
  // line but "end" belongs to it, so after a forgotten "end" the next declaration is read as a
  // member or a service line and reported there.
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
      // The comment goes before the trimming, so that blanks between the text and the "#" go too.
      // Lines left empty were already counted in L, which keeps the reported numbers equal to the
      // file's.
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
      // Without a space the word is the whole line and the rest is empty: "library" alone reaches
      // LeBiblioteca with "" and fails there as a missing name.
      std::string palavra = linha.substr(0, linha.find(' '));
      std::string resto = Apara(linha.substr(palavra.size()));
      if (palavra == "enum") {
        LeEnum(resto);
      } else if (palavra == "struct") {
        // The pointer is to the last element of M.Tipos. It holds because no type can be added
        // until "end" closes the structure.
        estrutura = &NovoTipo(Genero::Estrutura, resto);
      } else if (palavra == "array") {
        LeArray(resto);
      } else if (palavra == "service") {
        if (!Identificador(resto)) Falha("bad service name \"" + resto + "\"");
        for (const auto& s : M.Servicos)
          if (s.Wire == resto) Falha("duplicate service " + resto);
        M.Servicos.push_back({});
        // As with structures, no other service is added while this one is open, so the pointer
        // stays good until "end". The service is already in M.Servicos while its lines are read,
        // which the duplicate checks of LeLinhaServico must allow for.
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
    // L is still the file's last line here, so a block left open is reported at the end of the
    // file, and it cannot run on into the next one.
    if (estrutura) Falha("structure " + estrutura->Nome + " has no \"end\"");
    if (servico) Falha("service " + servico->Wire + " has no \"end\"");
  }

  // Needs every file read first, since a member may name a type declared later. Falha reports the
  // place in F and L, so each check sets both from the stored declaration before it can fail.
  void Verifica() {
    for (const auto& t : M.Tipos) {
      F = t.Arquivo;
      if (t.G == Genero::Estrutura) {
        for (const auto& mb : t.Membros) {
          L = mb.Linha;
          // Binary must be tested before TipoConhecido, which does not know it and would report it
          // as an unknown type.
          if (mb.Tipo == "Binary") Falha("structure member " + mb.Nome + " of kind Binary is not supported");
          if (!TipoConhecido(mb.Tipo)) Falha("unknown type " + mb.Tipo);
          // True for StringArray, declared structures and declared arrays, the kinds that may
          // carry nocreate or a named getter. An enumeration is declared too but counts as a plain
          // value.
          bool objeto = mb.Tipo == kStringArray ||
                        (M.ProcuraTipo(mb.Tipo) && M.ProcuraTipo(mb.Tipo)->G != Genero::Enumeracao);
          if (mb.NaoCria && !objeto) Falha("nocreate is only for structure and array members");
          if (!mb.Getter.empty() && !objeto) Falha("getter is only for structure and array members");
        }
      } else if (t.G == Genero::Matriz) {
        L = t.Linha;
        const Tipo* e = M.ProcuraTipo(t.Elemento);
        // Elements are narrower than members: Boolean, Currency, Variant, enumerations and other
        // arrays are refused, though a structure member may have any of these kinds.
        if (!kElementosValor.count(t.Elemento) && !(e && e->G == Genero::Estrutura))
          Falha("unknown type " + t.Elemento + " (an array holds structures or plain values)");
      }
    }
    for (const auto& s : M.Servicos) {
      F = s.Arquivo;
      for (const auto& op : s.Operacoes) {
        L = op.Linha;
        // Parameters keep no line of their own, so a fault in one is reported at its operation's
        // line.
        for (const auto& p : op.Parametros)
          if (!TipoConhecido(p.Tipo) && p.Tipo != "Binary") Falha("unknown type " + p.Tipo);
        if (!op.Resultado.empty() && !TipoConhecido(op.Resultado) && op.Resultado != "Binary")
          Falha("unknown type " + op.Resultado);
      }
    }
    // With registration orders present, every declared class and service is in them.
    if (!M.OrdemClasses.empty() || !M.OrdemProxies.empty()) {
      // One "register" line of either sort turns on both checks: with only a proxy registered, a
      // declared structure is still reported as missing. Enumerations need no entry.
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
      // The reverse check is made for classes only. A registered proxy without a declared service
      // is accepted and keeps its place in the order.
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
  // Being noreturn lets callers go on as if the condition were false, for example using a regex
  // match right after the test that calls this.
  [[noreturn]] void Falha(const std::string& msg) const { throw ErroTsi(F, L, msg); }

  bool TipoConhecido(const std::string& t) const {
    return kPalavrasValor.count(t) || t == kStringArray || M.ProcuraTipo(t);
  }

  // Enumerations, structures and arrays of all the files share one set of names. A wire word is
  // refused first, since it has no declaration whose place could be given.
  void NomeLivre(const std::string& nome) {
    if (!Identificador(nome)) Falha("bad name \"" + nome + "\"");
    if (kPalavrasValor.count(nome) || nome == "Binary" || nome == kStringArray)
      Falha("duplicate name " + nome + " (a wire word)");
    if (const Tipo* t = M.ProcuraTipo(nome))
      Falha("duplicate name " + nome + " (first declared at " + t->Arquivo + ":" + std::to_string(t->Linha) +
            ")");
  }

  // Stamps the type with the current file and line, which Verifica uses later for its messages.
  // The reference is to the last element, so finish with it before another type is added.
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
    // The values keep the order of the line. "enum E:" with nothing after the colon gives one
    // empty piece, refused as a bad value, so an enumeration cannot be empty.
    for (const auto& v : Divide(resto.substr(p + 1), ',')) {
      if (!Identificador(v)) Falha("bad enumeration value \"" + v + "\"");
      if (!vistos.insert(v).second) Falha("duplicate name " + v + " in enumeration " + t.Nome);
      t.Valores.push_back(v);
    }
    // Exactly 256 values are still accepted; the 257th makes it fail.
    if (t.Valores.size() > 256) Falha("enumeration " + t.Nome + " has more than 256 values");
  }

  void LeArray(const std::string& resto) {
    static const std::regex re(R"(([A-Za-z_][A-Za-z0-9_]*)\s+of\s+([A-Za-z_][A-Za-z0-9_]*))");
    std::smatch mt;
    if (!std::regex_match(resto, mt, re)) Falha("array needs \"<Name> of <ElementType>\"");
    Tipo& t = NovoTipo(Genero::Matriz, mt[1]);
    // Only stored here: the element may be a structure of a later file, so Verifica looks it up.
    t.Elemento = mt[2];
  }

  // "<member>: <Type>" followed by any of "nocreate" and "getter <Name>".
  void LeMembro(Tipo& t, const std::string& linha) {
    static const std::regex re(R"(([A-Za-z_][A-Za-z0-9_]*)\s*:\s*([A-Za-z_][A-Za-z0-9_]*)((\s+\S+)*))");
    std::smatch mt;
    if (!std::regex_match(linha, mt, re)) Falha("member needs \"<member>: <Type>\"");
    // mt[3] holds all the options as one text, split at blanks below. The line is kept so that
    // Verifica can report the member itself and not its structure.
    Membro mb{mt[1], mt[2], false, "", L};
    std::istringstream extras(mt[3].str());
    for (std::string palavra; extras >> palavra;) {
      // The options may come in either order but once each: a second "nocreate" or "getter" fails
      // its condition and falls to the last branch, as an unknown option.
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
    // Without the option the getter is "", which is in neither set, so no separate test is needed.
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
    // Both the name and its setter must be free, or the order of two members would matter. With
    // "b" first, "Setb" meets the setter of b; with "Setb" first, "b" is refused because its own
    // setter would be Setb. A plain repeated member was caught just above, with a clearer message.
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
      // The loop also passes the service being read and any without a proxy yet; their empty Proxy
      // cannot equal a checked name.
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
      // Identifiers are compared and stored in upper case, so two that differ only in the case of
      // their hexadecimal digits count as duplicates. The message shows the text as written.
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
    // Group 4 did not take part when there is no ": Result", and then converts to "", which stands
    // for an operation without a result.
    op.Resultado = mt[4];
    op.Linha = L;
    if (kOperacoesReservadas.count(op.Nome) || kPalavrasCpp.count(op.Nome))
      Falha("operation name " + op.Nome + " is reserved");
    for (const auto& o : s.Operacoes)
      if (o.Nome == op.Nome) Falha("duplicate operation " + op.Nome + " in " + s.Wire);
    std::string lista = Apara(mt[2]);
    // Divide would turn an empty list into one empty parameter, so "F()" has to skip the loop.
    if (!lista.empty()) {
      // The direction matches any letters on purpose: "ref y: String" passes the pattern and then
      // gets the message about its direction, not the general one about the form.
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

  // Runs at "end" because the lines of a service may come in any order, so only then is one known
  // to be missing. The fault carries the line of "end". A service with no operations is accepted.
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
    // The pattern admits only the two words, so whatever is not "class" is a proxy. The name need
    // not be declared yet.
    auto& lista = mt[1] == "class" ? M.OrdemClasses : M.OrdemProxies;
    lista.push_back(mt[2]);
    M.Registros.push_back({mt[2], F, L});
    // Must grow together with M.OrdemClasses: Verifica reads both with the same index.
    if (mt[1] == "class") LinhasClasses.push_back(L);
    LinhaRegistro = {F, L};
  }

  // One library serves the whole description, so a second declaration is refused even when it is
  // in another file.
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
  // The place Falha reports, with L below. Le moves it along the text, and Verifica sets it to the
  // declaration under check.
  std::string F;
  int L = 0;
  // Element i is the line of M.OrdemClasses[i].
  std::vector<int> LinhasClasses;
  std::pair<std::string, int> LinhaRegistro;
};

}  // namespace

// Gives a pointer into the model, not a copy, and null for a name not declared, wire words
// included.
const Tipo* Modelo::ProcuraTipo(const std::string& nome) const {
  for (const auto& t : Tipos)
    if (t.Nome == nome) return &t;
  return nullptr;
}

// Classes and proxies are searched together, which is how LeRegistro refuses one name in both
// orders.
const Registro* Modelo::ProcuraRegistro(const std::string& nome) const {
  for (const auto& r : Registros)
    if (r.Nome == nome) return &r;
  return nullptr;
}

// One reader goes through all the files, so names and duplicates are checked across them. The
// order of the files sets the order of M.Arquivos and of the registrations. A fault leaves as
// ErroTsi, so no partly read model is returned.
Modelo Analisa(const std::vector<Fonte>& fontes) {
  Modelo m;
  Analisador a(m);
  for (const auto& f : fontes) a.Le(f);
  a.Verifica();
  return m;
}

}  // namespace tarvex::tsi
