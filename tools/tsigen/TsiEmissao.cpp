// Emission of a unit: of one file or of the whole description.
#include <algorithm>
#include <functional>

#include "tools/tsigen/Tsi.h"
#include "tools/tsigen/TsiInterno.h"

namespace tarvex::tsi {

namespace detalhe {

std::string UltimoComponente(const std::string& caminho) {
  auto p = caminho.rfind('/');
  return p == std::string::npos ? caminho : caminho.substr(p + 1);
}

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

bool Gerador::TemClasses() const {
  for (const auto& t : M.Tipos)
    if (t.G != Genero::Enumeracao && Meu(t.Arquivo)) return true;
  return false;
}

bool Gerador::TemServicos() const {
  for (const auto& s : M.Servicos)
    if (Meu(s.Arquivo)) return true;
  return false;
}

bool Gerador::TemTipos() const {
  for (const auto& t : M.Tipos)
    if (Meu(t.Arquivo)) return true;
  return false;
}

bool Gerador::TemPosicoes() const {
  for (const auto& r : M.Registros)
    if (Meu(r.Arquivo)) return true;
  return false;
}

std::map<std::string, Uso> Gerador::Dependencias(const std::string& arquivo) const {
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

void Gerador::VerificaCiclos() const {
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

// ---- Names and kinds.

bool Gerador::Enum(const std::string& t) const {
  const Tipo* x = M.ProcuraTipo(t);
  return x && x->G == Genero::Enumeracao;
}

bool Gerador::Objeto(const std::string& t) const {
  if (t == "Binary" || t == kStringArray) return true;
  const Tipo* x = M.ProcuraTipo(t);
  return x && x->G != Genero::Enumeracao;
}

bool Gerador::Matriz(const std::string& t) const {
  if (t == kStringArray) return true;
  const Tipo* x = M.ProcuraTipo(t);
  return x && x->G == Genero::Matriz;
}

std::string Gerador::Nome(const std::string& t) const {
  if (t == kStringArray) return "::tarvex::StringArray";
  if (t == "Binary") return "::tarvex::TROBinaryMemoryStream";
  return Q + t;
}

std::string Gerador::Valor(const std::string& t) const {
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

std::string Gerador::Quantos(const std::string& t) const {
  const Tipo* x = M.ProcuraTipo(t);
  return std::to_string(x->Valores.size());
}

std::string Gerador::ConstanteBiblioteca() const {
  std::string n = M.Biblioteca;
  if (n.size() > 4 && n.compare(n.size() - 4, 4, "_Lib") == 0) n.resize(n.size() - 4);
  return "kBiblioteca" + n;
}

std::string Gerador::TipoParametro(const Parametro& p) const {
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

std::string Gerador::TipoResultado(const Operacao& op) const {
  if (op.Resultado.empty()) return "void";
  if (Objeto(op.Resultado)) return "std::unique_ptr<" + Nome(op.Resultado) + ">";
  return Valor(op.Resultado);
}

std::string Gerador::Assinatura(const Operacao& op) const {
  std::string s = op.Nome + "(";
  for (size_t i = 0; i < op.Parametros.size(); ++i)
    s += (i ? ", " : "") + TipoParametro(op.Parametros[i]) + " " + Param(op.Parametros[i].Nome);
  return s + ")";
}

std::string Gerador::Sufixo(const std::string& t) const {
  if (Enum(t)) return "Enumerated";
  if (t == "Binary") return "Binary";
  if (Objeto(t)) return Matriz(t) ? "Array" : "Struct";
  return t;
}

std::string Gerador::Escreve(const std::string& msg, const std::string& nome, const std::string& t,
                             const std::string& expr) const {
  std::string v = expr;
  if (Enum(t)) v = "static_cast<uint8_t>(" + expr + ")";
  return msg + ".Write" + Sufixo(t) + "(\"" + nome + "\", " + v + ");";
}

std::string Gerador::Le(const std::string& msg, const std::string& nome, const std::string& t) const {
  if (Enum(t))
    return "static_cast<" + Nome(t) + ">(" + msg + ".ReadEnumerated(\"" + nome + "\", " + Quantos(t) + "))";
  if (t == "Binary") return msg + ".ReadBinary(\"" + nome + "\")";
  if (Objeto(t)) return msg + ".Read" + Sufixo(t) + "<" + Nome(t) + ">(\"" + nome + "\")";
  return msg + ".Read" + t + "(\"" + nome + "\")";
}

std::string Gerador::TipoRO(const std::string& t) const {
  if (Enum(t)) return "Enumeration";
  return t;
}

std::string Gerador::Vazio(const std::string& oque, bool cabecalho) const {
  return Carimbo() + (cabecalho ? "#pragma once\n" : "") + "// " + *Arq + " declares no " + oque + ".\n";
}

// ---- The unit's header.

std::string Gerador::Cabecalho() const {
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

void Gerador::Posicoes(std::ostringstream& h) const {
  if (!TemPosicoes()) return;
  h << "\n// Places in the registration orders (classes, then proxies), from 1.\n";
  for (const auto* lista : {&M.OrdemClasses, &M.OrdemProxies})
    for (size_t i = 0; i < lista->size(); ++i)
      if (Meu(M.ProcuraRegistro((*lista)[i])->Arquivo))
        h << "constexpr int " << Posicao((*lista)[i]) << " = " << i + 1 << ";\n";
}

std::vector<const Tipo*> Gerador::OrdemDependencias() const {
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

void Gerador::Estrutura(std::ostringstream& h, const Tipo& t) const {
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
      h << "  void Set" << mb.Nome << "(" << Valor(mb.Tipo) << " v) { F" << mb.Nome << " = std::move(v); }\n";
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

void Gerador::ArrayH(std::ostringstream& h, const Tipo& t) const {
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

std::string Gerador::Fonte() const {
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
        c << "  if (!F" << mb.Nome << ") F" << mb.Nome << " = std::make_unique<" << Nome(mb.Tipo) << ">();\n";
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
          << ", &" << n << "::F" << mb.Nome << (Enum(mb.Tipo) ? ", " + Quantos(mb.Tipo) + "u" : "") << "),\n";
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

void Gerador::Adiciona(std::ostringstream& c) const {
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

void Gerador::Tabela(std::ostringstream& c) const {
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

void Gerador::Chamada(std::ostringstream& c, const Servico& s, const Operacao& op) const {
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

void Gerador::Descricao(std::ostringstream& c, const std::string& base) const {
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

std::string Gerador::RespostasCabecalho() const {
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

std::string Gerador::Respostas() const {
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

void Gerador::RespostaPadrao(std::ostringstream& c, const std::string& nome, const std::string& t,
                             const std::string& var) const {
  if (Objeto(t)) {
    c << "        " << Nome(t) << " " << var << ";\n";
    c << "        " << Escreve("r", nome, t, "&" + var) << "\n";
  } else {
    c << "        " << Escreve("r", nome, t, Valor(t) + "{}") << "\n";
  }
}

Gerador GeradorDaUnidade(const Modelo& m, const Opcoes& o, const std::string& arquivo) {
  std::string u = UnidadeDe(o, arquivo);
  return Gerador{m, o, "::" + o.Namespace + "::", &arquivo, UltimoComponente(u), u + ".h"};
}

}  // namespace detalhe

namespace {

using detalhe::Gerador;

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
  Gerador g = detalhe::GeradorDaUnidade(m, o, arquivo);
  g.VerificaCiclos();
  return Textos(g);
}

}  // namespace tarvex::tsi
