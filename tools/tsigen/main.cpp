// tarvex-tsigen: generates the interface's C++ from the interface description.
//
//   tarvex-tsigen --out <folder> --base <Name> [--namespace <ns>] [--include <header path>] <file.tsi>...
//
// Writes <Name>.h, <Name>.cpp, <Name>_Respostas.h and <Name>_Respostas.cpp into
// the folder, each only when its text changed (so that an unchanged output does
// not rebuild its users). A fault of the description is printed as
// "<file>:<line>: <message>" and the program ends with status 1.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/tsigen/Tsi.h"

namespace fs = std::filesystem;

namespace {

std::string LeArquivo(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void GravaSeMudou(const fs::path& p, const std::string& texto) {
  if (fs::exists(p) && LeArquivo(p) == texto) return;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << texto;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

int main(int argc, char** argv) {
  tarvex::tsi::Opcoes opcoes;
  fs::path saida;
  std::vector<tarvex::tsi::Fonte> fontes;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      auto valor = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
        return argv[++i];
      };
      if (a == "--out")
        saida = valor();
      else if (a == "--base")
        opcoes.Base = valor();
      else if (a == "--namespace")
        opcoes.Namespace = valor();
      else if (a == "--include")
        opcoes.IncluiCabecalho = valor();
      else
        fontes.push_back({fs::path(a).filename().string(), LeArquivo(a)});
    }
    if (saida.empty() || opcoes.Base.empty() || fontes.empty()) {
      std::cerr
          << "usage: tarvex-tsigen --out <folder> --base <Name> [--namespace <ns>] [--include <header>] "
             "<file.tsi>...\n";
      return 2;
    }
    if (opcoes.IncluiCabecalho.empty()) opcoes.IncluiCabecalho = opcoes.Base + ".h";
    auto modelo = tarvex::tsi::Analisa(fontes);
    auto s = tarvex::tsi::Gera(modelo, opcoes);
    fs::create_directories(saida);
    GravaSeMudou(saida / (opcoes.Base + ".h"), s.Cabecalho);
    GravaSeMudou(saida / (opcoes.Base + ".cpp"), s.Fonte);
    GravaSeMudou(saida / (opcoes.Base + "_Respostas.h"), s.RespostasCabecalho);
    GravaSeMudou(saida / (opcoes.Base + "_Respostas.cpp"), s.Respostas);
  } catch (const std::exception& e) {
    std::cerr << "tarvex-tsigen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
