// tarvex-tsigen: generates the interface's C++ from the interface description.
//
//   tarvex-tsigen --out <folder> --base <Name> [--namespace <ns>] [--include <header path>] <file.tsi>...
//       the whole description as one unit: <Name>.h, <Name>.cpp, <Name>_Respostas.h and
//       <Name>_Respostas.cpp in the folder;
//   tarvex-tsigen --out <folder> [--namespace <ns>] --unit <file.tsi>=<path>... [--no-answers <file.tsi>]...
//                 [--file <file.tsi>]... [--aggregate <path>] <file.tsi>...
//       one unit per file: --unit tells where every file's unit goes (a path under the folder,
//       without extension), --file which units to write, --aggregate writes the unit that joins
//       them all; --no-answers names a file whose services get no default answers.
//
// Every file is read either way (the units use each other's types). Each output
// is written only when its text changed, so that an unchanged output does not
// rebuild its users. A fault of the description is printed as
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
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << texto;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// <base>.h, <base>.cpp, <base>_Respostas.h and <base>_Respostas.cpp.
void Grava(const fs::path& base, const tarvex::tsi::Saida& s) {
  auto com = [&](const char* fim) { return fs::path(base.string() + fim); };
  GravaSeMudou(com(".h"), s.Cabecalho);
  GravaSeMudou(com(".cpp"), s.Fonte);
  GravaSeMudou(com("_Respostas.h"), s.RespostasCabecalho);
  GravaSeMudou(com("_Respostas.cpp"), s.Respostas);
}

}  // namespace

int main(int argc, char** argv) {
  tarvex::tsi::Opcoes opcoes;
  fs::path saida;
  std::vector<tarvex::tsi::Fonte> fontes;
  std::vector<std::string> unidades;
  std::string agregado;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      auto valor = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
        return argv[++i];
      };
      if (a == "--out") {
        saida = valor();
      } else if (a == "--base") {
        opcoes.Base = valor();
      } else if (a == "--namespace") {
        opcoes.Namespace = valor();
      } else if (a == "--include") {
        opcoes.IncluiCabecalho = valor();
      } else if (a == "--unit") {
        std::string v = valor();
        auto igual = v.find('=');
        if (igual == std::string::npos) throw std::runtime_error("--unit needs <file.tsi>=<path>");
        opcoes.Unidades[v.substr(0, igual)] = v.substr(igual + 1);
      } else if (a == "--no-answers") {
        opcoes.SemRespostas.insert(valor());
      } else if (a == "--file") {
        unidades.push_back(valor());
      } else if (a == "--aggregate") {
        agregado = valor();
      } else {
        fontes.push_back({fs::path(a).filename().string(), LeArquivo(a)});
      }
    }
    const bool inteiro = !opcoes.Base.empty();
    const bool porArquivo = !unidades.empty() || !agregado.empty();
    if (saida.empty() || fontes.empty() || inteiro == porArquivo) {
      std::cerr
          << "usage: tarvex-tsigen --out <folder> --base <Name> [--namespace <ns>] [--include <header>] "
             "<file.tsi>...\n"
             "       tarvex-tsigen --out <folder> [--namespace <ns>] --unit <file.tsi>=<path>... "
             "[--no-answers <file.tsi>]... [--file <file.tsi>]... [--aggregate <path>] <file.tsi>...\n";
      return 2;
    }
    auto modelo = tarvex::tsi::Analisa(fontes);
    if (inteiro) {
      if (opcoes.IncluiCabecalho.empty()) opcoes.IncluiCabecalho = opcoes.Base + ".h";
      Grava(saida / opcoes.Base, tarvex::tsi::Gera(modelo, opcoes));
    }
    for (const auto& arquivo : unidades) {
      auto unidade = opcoes.Unidades.find(arquivo);
      if (unidade == opcoes.Unidades.end()) throw std::runtime_error("--file " + arquivo + " has no --unit");
      Grava(saida / unidade->second, tarvex::tsi::GeraUnidade(modelo, opcoes, arquivo));
    }
    if (!agregado.empty()) Grava(saida / agregado, tarvex::tsi::GeraAgregado(modelo, opcoes, agregado));
  } catch (const std::exception& e) {
    std::cerr << "tarvex-tsigen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
