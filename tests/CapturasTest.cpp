// tools/capturas/capturas.sh runs the window manager its second argument
// names: only those it knows pass, and anything else is refused before
// anything runs. The script runs from a copy in a kit folder of its own, with
// stand-ins for the built programs and for the tools it needs, the virtual
// display's among them, which notes its arguments and ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

void Executavel(const fs::path& caminho, const std::string& texto) {
  teste::Grava(caminho, texto);
  fs::permissions(caminho, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

TEST(Capturas, SoOsGerenciadoresDeJanelasConhecidos) {
  struct Caso {
    std::vector<std::string> args;  // after the folder for the PNG files
    int codigo;
    std::string erro;  // what standard error holds
  };
  const Caso casos[] = {
      {{}, 0, ""},
      {{"openbox"}, 0, ""},
      {{"fluxbox"}, 2, "unknown window manager \"fluxbox\" (known: openbox)\n"},
      {{"/bin/rm"}, 2, "unknown window manager \"/bin/rm\" (known: openbox)\n"},
      {{""}, 0, ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.args.empty() ? "(none)" : caso.args[0]);
    PastaTemporaria kit;
    const fs::path script = kit.path() / "tools" / "capturas" / "capturas.sh";
    fs::create_directories(script.parent_path());
    fs::copy_file(fs::path(TARVEX_SOURCE_DIR) / "tools" / "capturas" / "capturas.sh", script);
    Executavel(kit.path() / "build" / "release" / "updater" / "atualizador", "#!/bin/sh\n");
    Executavel(kit.path() / "build" / "release" / "tools" / "appserver" / "tarvex-appserver", "#!/bin/sh\n");
    const fs::path ferramentas = kit.path() / "ferramentas";
    for (const char* nome : {"xdotool", "import", "openbox", "fluxbox"})
      Executavel(ferramentas / nome, "#!/bin/sh\n");
    Executavel(ferramentas / "xvfb-run", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/xvfb-run.args\"\n");

    std::vector<std::string> argv = {"/bin/bash", script.string(), (kit.path() / "png").string()};
    argv.insert(argv.end(), caso.args.begin(), caso.args.end());
    teste::OpcoesProcesso op;
    op.ambiente = {{"PATH", ferramentas.string() + ":/usr/bin:/bin"}, {"CAPTURAS_DISPLAY", ""}};
    const teste::SaidaProcesso r = teste::ExecutaProcesso(argv, op);

    EXPECT_EQ(r.codigo, caso.codigo) << r.erro;
    const std::string virtual_ = teste::Le(ferramentas / "xvfb-run.args");
    if (caso.codigo == 0) {
      EXPECT_EQ(r.erro, "");
      // Past its checks it starts over on the virtual display, with the same
      // arguments.
      std::string esperado = "-a -s -screen 0 1024x768x24 env CAPTURAS_DISPLAY=1 " + script.string() + " " +
                             (kit.path() / "png").string();
      for (const std::string& a : caso.args) esperado += " " + a;
      EXPECT_EQ(virtual_, esperado + "\n");
    } else {
      EXPECT_EQ(r.erro, script.string() + ": " + caso.erro);
      EXPECT_EQ(virtual_, "") << "it went on";
    }
  }
}

}  // namespace
}  // namespace tarvex
