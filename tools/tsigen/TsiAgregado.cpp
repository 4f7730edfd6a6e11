// The aggregate unit: joins every file's unit.
#include <sstream>

#include "tools/tsigen/Tsi.h"
#include "tools/tsigen/TsiInterno.h"

namespace tarvex::tsi {

namespace {

using detalhe::CarimboDe;
using detalhe::Gerador;
using detalhe::kCabecalhoTabela;
using detalhe::UltimoComponente;
using detalhe::UnidadeDe;

// The units of every file, seen from the aggregate.
struct Agregador {
  // M and O are references, so the model and options given to GeraAgregado must outlive this
  // object.
  const Modelo& M;
  const Opcoes& O;
  // Caminho goes into the include line of the source; Base, its last component, goes into the
  // generated function names: "a/b/Tudo" gives Adiciona_Tudo.
  std::string Caminho, Base;

  // The Gerador keeps a pointer to `arquivo`, so pass an element of M.Arquivos, not a temporary. A
  // file with no entry in O.Unidades raises here.
  Gerador DaUnidade(const std::string& arquivo) const { return detalhe::GeradorDaUnidade(M, O, arquivo); }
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
      // A unit without a table declares no Adiciona_ function to call. The interface unit is
      // skipped because its own table function already runs its Adiciona_; calling it here would
      // add the same entries again.
      if (!g.TemTabela() || g.TemBiblioteca()) continue;
      c << "  Adiciona_" << g.Base << "(tabela);\n";
      algum = true;
    }
    if (!algum) c << "  (void)tabela;\n";
    c << "}\n";
    // The null file selects the whole model. Descricao writes every type and service without
    // filtering by file and includes nothing, so the empty include path is never used.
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
    // One pass fills both streams: the includes must come before the namespace, while the calls
    // belong inside the function body.
    std::ostringstream c, chamadas;
    c << Carimbo() << "#include \"" << Base << "_Respostas.h\"\n\n";
    bool algum = false;
    for (const auto& a : M.Arquivos) {
      Gerador g = DaUnidade(a);
      // Such a unit's answers header holds just a comment, so there is no RegistraRespostas_
      // function to call.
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

Saida GeraAgregado(const Modelo& m, const Opcoes& o, const std::string& caminho) {
  Agregador a{m, o, caminho, UltimoComponente(caminho)};
  // Raises ErroTsi before any text is built if two units need each other's headers, directly or
  // through others.
  for (const auto& arquivo : m.Arquivos) a.DaUnidade(arquivo).VerificaCiclos();
  // The order must match the fields of Saida, which are filled by position.
  return {a.Cabecalho(), a.Fonte(), a.RespostasCabecalho(), a.Respostas()};
}

}  // namespace tarvex::tsi
