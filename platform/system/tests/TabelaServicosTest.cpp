/*
 * Checks the table of services kept as one text file per service in a folder, each test working in
 * a temporary folder of its own. Files are written by hand or through Grava, then read back with
 * Consulta and Existe, or byte by byte where the exact file matters. Changing a command line needs
 * a table opened with AcessoServicos::Total. Names are looked up without regard to case.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/system/core/TabelaServicos.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

TEST(TabelaServicos, ReadsServicesFromTheirFiles) {
  const PastaTemporaria pasta;
  std::ofstream(pasta / "servbib.servico", std::ios::binary)
      << "Nome=ServBib_2\r\nLinhaComando=/opt/t/ServBib.exe -x\r\nEstado=Executando\r\n";
  std::ofstream(pasta / "Monitor.servico") << "LinhaComando=/opt/t/Monitor.exe\n";
  // A state text that is not recognised gives Desconhecido, unlike a missing Estado line, which
  // gives Parado.
  std::ofstream(pasta / "estranho.servico") << "Nome=Outro\nEstado=Voando\n";
  std::ofstream(pasta / "ignorado.txt") << "Nome=Ignorado\n";

  const auto tabela = TabelaServicos::AbrePasta(pasta.path().string());
  ASSERT_TRUE(tabela.has_value());
  const auto servbib = tabela->Consulta("servbib_2");
  ASSERT_TRUE(servbib.has_value());
  EXPECT_EQ(servbib->nome, "ServBib_2");
  EXPECT_EQ(servbib->linhaComando, "/opt/t/ServBib.exe -x");
  EXPECT_EQ(servbib->estado, EstadoServico::Executando);

  const auto monitor = tabela->Consulta("MONITOR");  // named by its file, stopped by default
  ASSERT_TRUE(monitor.has_value());
  EXPECT_EQ(monitor->estado, EstadoServico::Parado);
  EXPECT_EQ(tabela->Consulta("Outro")->estado, EstadoServico::Desconhecido);
  EXPECT_FALSE(tabela->Existe("Ignorado"));
  // The file is servbib.servico, but its Nome line says ServBib_2, and that replaces the file's
  // name instead of adding a second one.
  EXPECT_FALSE(tabela->Existe("ServBib"));
  EXPECT_FALSE(tabela->Existe(""));
}

TEST(TabelaServicos, WithoutTheFolderTheTableCannotBeOpened) {
  const PastaTemporaria pasta;
  EXPECT_FALSE(TabelaServicos::AbrePasta((pasta / "nada").string()).has_value());
  // Abre() takes its folder from this environment variable: a missing folder and an unset variable
  // both give no table. The variable belongs to the whole process, so it is unset at the end,
  // before the temporary folder goes and other tests run.
  setenv(kVariavelServicos, (pasta / "nada").c_str(), 1);
  EXPECT_FALSE(TabelaServicos::Abre().has_value());
  unsetenv(kVariavelServicos);
  EXPECT_FALSE(TabelaServicos::Abre().has_value());
  setenv(kVariavelServicos, pasta.path().c_str(), 1);
  EXPECT_TRUE(TabelaServicos::Abre().has_value());
  unsetenv(kVariavelServicos);
}

TEST(TabelaServicos, ChangesACommandLineAndKeepsTheRest) {
  const PastaTemporaria pasta;
  const std::string arquivo = pasta / "a.servico";
  std::ofstream(arquivo) << "Nome=SrvTarvexBib\nDescricao=Servidor Tarvex\nLinhaComando=/x/SrvTarvexBib.exe\n"
                            "Estado=Parado\n";
  auto consulta = TabelaServicos::AbrePasta(pasta.path().string());
  // Opened without AcessoServicos::Total, the table answers queries but refuses the change.
  EXPECT_FALSE(consulta->DefineLinhaComando("SrvTarvexBib", "/x/SrvTarvexBib.exe -runservice"));

  auto total = TabelaServicos::AbrePasta(pasta.path().string(), AcessoServicos::Total);
  ASSERT_TRUE(total.has_value());
  EXPECT_TRUE(total->DefineLinhaComando("srvtarvexbib", "/x/SrvTarvexBib.exe -runservice"));
  EXPECT_EQ(teste::Le(arquivo),
            "Nome=SrvTarvexBib\nDescricao=Servidor Tarvex\nLinhaComando=/x/SrvTarvexBib.exe -runservice\n"
            "Estado=Parado\n");
  EXPECT_FALSE(total->DefineLinhaComando("Nenhum", "x"));
  // A line break in the value would put a second Estado line into the file, so the whole value is
  // refused and nothing is written.
  EXPECT_FALSE(total->DefineLinhaComando("SrvTarvexBib", "x\nEstado=Executando"));
  // This table was opened before the change and still sees the new command line, so a query must
  // not answer from a copy made at opening. It also shows that the refused value left no trace.
  EXPECT_EQ(consulta->Consulta("SrvTarvexBib")->linhaComando, "/x/SrvTarvexBib.exe -runservice");
}

// A command line changes its own line only: comments, blank lines, lines
// without "=", the spacing around names and the line ends stay byte for byte.
TEST(TabelaServicos, ChangingACommandLineKeepsEveryOtherByte) {
  struct Caso {
    std::string antes;
    std::string depois;
  };
  // In the first case the blanks before "=" stay, but the one after it counts as part of the old
  // value and goes with it. When the last line has no line end, an added line first needs one:
  // Estado=Parado gains "\n" before LinhaComando follows. Replacing a last line without a line end
  // adds none.
  const Caso casos[] = {
      {"# servidor\r\nNome = ServBib\r\n\r\nsem igual\r\n linhacomando = "
       "C:\\ServBib.exe\r\nEstado=Parado\r\n",
       "# servidor\r\nNome = ServBib\r\n\r\nsem igual\r\n linhacomando =C:\\ServBib.exe -runservice\r\n"
       "Estado=Parado\r\n"},
      {"Nome=ServBib\r\nLinhaComando=a\r\nLinhaComando=b\r\n",  // the first line of the name
       "Nome=ServBib\r\nLinhaComando=C:\\ServBib.exe -runservice\r\nLinhaComando=b\r\n"},
      {"Nome=ServBib\r\n; sem linha de comando\r\n",  // added with the file's line end
       "Nome=ServBib\r\n; sem linha de comando\r\nLinhaComando=C:\\ServBib.exe -runservice\r\n"},
      {"Nome=ServBib\nEstado=Parado",
       "Nome=ServBib\nEstado=Parado\nLinhaComando=C:\\ServBib.exe -runservice\n"},
      {"Nome=ServBib\nLinhaComando=x", "Nome=ServBib\nLinhaComando=C:\\ServBib.exe -runservice"},
  };
  for (const auto& c : casos) {
    const PastaTemporaria pasta;
    teste::Grava(pasta / "a.servico", c.antes);
    auto tabela = TabelaServicos::AbrePasta(pasta.path().string(), AcessoServicos::Total);
    ASSERT_TRUE(tabela->DefineLinhaComando("servbib", "C:\\ServBib.exe -runservice")) << c.antes;
    EXPECT_EQ(teste::Le(pasta / "a.servico"), c.depois);
    // With LinhaComando given twice, this holds only if reading picks the same line that the
    // change wrote, the first.
    EXPECT_EQ(tabela->Consulta("ServBib")->linhaComando, "C:\\ServBib.exe -runservice");
  }
}

// A service file reached through a link, or with other hard links, stays so.
TEST(TabelaServicos, ChangesGoThroughLinksToTheServicesFile) {
  const PastaTemporaria pasta;
  std::filesystem::create_directories(pasta / "tabela");
  teste::Grava(pasta / "real.txt", "Nome=ServBib\nLinhaComando=x\n");
  // The link's own name carries the extension and makes it a service file; its target, real.txt,
  // lies outside the table's folder.
  std::filesystem::create_symlink(pasta / "real.txt", pasta / "tabela/ServBib.servico");
  teste::Grava(pasta / "tabela/Monitor.servico", "LinhaComando=m\n");
  std::filesystem::create_hard_link(pasta / "tabela/Monitor.servico", pasta / "monitor.copia");
  auto tabela = TabelaServicos::AbrePasta((pasta / "tabela").string(), AcessoServicos::Total);
  ASSERT_TRUE(tabela->DefineLinhaComando("ServBib", "x -runservice"));
  ASSERT_TRUE(tabela->DefineLinhaComando("Monitor", "m -runservice"));
  EXPECT_TRUE(std::filesystem::is_symlink(pasta / "tabela/ServBib.servico"));
  EXPECT_EQ(teste::Le(pasta / "real.txt"), "Nome=ServBib\nLinhaComando=x -runservice\n");
  // Writing a new file and renaming it over the old one would leave this second hard link with the
  // old text, and would turn the symbolic link above into a plain file. The change therefore has
  // to reach the existing file.
  EXPECT_EQ(teste::Le(pasta / "monitor.copia"), "LinhaComando=m -runservice\n");
}

TEST(TabelaServicos, WritesNewServicesWithoutTakingOverOthers) {
  const PastaTemporaria pasta;
  // The file name that the first Grava below would naturally use already belongs to a service with
  // another name, so the new service must go to a different file.
  std::ofstream(pasta / "Servidor Tarvex (2).servico") << "Nome=Algum outro\n";
  auto tabela = TabelaServicos::AbrePasta(pasta.path().string(), AcessoServicos::Total);
  ASSERT_TRUE(tabela->Grava({"Servidor Tarvex (2)", "/x/a.exe", EstadoServico::Executando}));
  // Used as a path, this name would climb out of the folder; it must survive as the service's name
  // without deciding where the file goes.
  ASSERT_TRUE(tabela->Grava({"../fora/de/lugar", "/x/b.exe", EstadoServico::Pausado}));
  EXPECT_EQ(tabela->Consulta("servidor tarvex (2)")->estado, EstadoServico::Executando);
  EXPECT_TRUE(tabela->Existe("Algum outro"));
  EXPECT_EQ(tabela->Consulta("../fora/de/lugar")->linhaComando, "/x/b.exe");
  EXPECT_FALSE(std::filesystem::exists(pasta.path().parent_path() / "fora"));
  // The same service in other capitals: the later record replaces what a query for the name
  // returns.
  ASSERT_TRUE(tabela->Grava({"SERVIDOR TARVEX (2)", "/x/c.exe", EstadoServico::Parado}));
  EXPECT_EQ(tabela->Consulta("Servidor Tarvex (2)")->linhaComando, "/x/c.exe");
}

TEST(TabelaServicos, StateTextsRoundTrip) {
  // Desconhecido is left out, as it stands for texts that match none of these states.
  for (auto e :
       {EstadoServico::Parado, EstadoServico::Iniciando, EstadoServico::Parando, EstadoServico::Executando,
        EstadoServico::Continuando, EstadoServico::Pausando, EstadoServico::Pausado}) {
    EXPECT_EQ(EstadoDeTexto(TextoEstado(e)), e);
  }
  EXPECT_EQ(EstadoDeTexto(" executando "), EstadoServico::Executando);
  // The empty text counts as stopped, in line with a service file that has no Estado line.
  EXPECT_EQ(EstadoDeTexto(""), EstadoServico::Parado);
}

}  // namespace
}  // namespace tarvex
