#include <gtest/gtest.h>

#include <fstream>

#include "platform/system/TabelaServicos.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

TEST(TabelaServicos, ReadsServicesFromTheirFiles) {
  const PastaTemporaria pasta;
  std::ofstream(pasta / "servbib.servico", std::ios::binary)
      << "Nome=ServBib_2\r\nLinhaComando=/opt/t/ServBib.exe -x\r\nEstado=Executando\r\n";
  std::ofstream(pasta / "Monitor.servico") << "LinhaComando=/opt/t/Monitor.exe\n";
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
  EXPECT_FALSE(tabela->Existe("ServBib"));
  EXPECT_FALSE(tabela->Existe(""));
}

TEST(TabelaServicos, WithoutTheFolderTheTableCannotBeOpened) {
  const PastaTemporaria pasta;
  EXPECT_FALSE(TabelaServicos::AbrePasta((pasta / "nada").string()).has_value());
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
  EXPECT_FALSE(consulta->DefineLinhaComando("SrvTarvexBib", "/x/SrvTarvexBib.exe -runservice"));

  auto total = TabelaServicos::AbrePasta(pasta.path().string(), AcessoServicos::Total);
  ASSERT_TRUE(total.has_value());
  EXPECT_TRUE(total->DefineLinhaComando("srvtarvexbib", "/x/SrvTarvexBib.exe -runservice"));
  EXPECT_EQ(teste::Le(arquivo),
            "Nome=SrvTarvexBib\nDescricao=Servidor Tarvex\nLinhaComando=/x/SrvTarvexBib.exe -runservice\n"
            "Estado=Parado\n");
  EXPECT_FALSE(total->DefineLinhaComando("Nenhum", "x"));
  EXPECT_FALSE(total->DefineLinhaComando("SrvTarvexBib", "x\nEstado=Executando"));
  EXPECT_EQ(consulta->Consulta("SrvTarvexBib")->linhaComando, "/x/SrvTarvexBib.exe -runservice");
}

TEST(TabelaServicos, WritesNewServicesWithoutTakingOverOthers) {
  const PastaTemporaria pasta;
  std::ofstream(pasta / "Servidor Tarvex (2).servico") << "Nome=Algum outro\n";
  auto tabela = TabelaServicos::AbrePasta(pasta.path().string(), AcessoServicos::Total);
  ASSERT_TRUE(tabela->Grava({"Servidor Tarvex (2)", "/x/a.exe", EstadoServico::Executando}));
  ASSERT_TRUE(tabela->Grava({"../fora/de/lugar", "/x/b.exe", EstadoServico::Pausado}));
  EXPECT_EQ(tabela->Consulta("servidor tarvex (2)")->estado, EstadoServico::Executando);
  EXPECT_TRUE(tabela->Existe("Algum outro"));
  EXPECT_EQ(tabela->Consulta("../fora/de/lugar")->linhaComando, "/x/b.exe");
  EXPECT_FALSE(std::filesystem::exists(pasta.path().parent_path() / "fora"));
  ASSERT_TRUE(tabela->Grava({"SERVIDOR TARVEX (2)", "/x/c.exe", EstadoServico::Parado}));
  EXPECT_EQ(tabela->Consulta("Servidor Tarvex (2)")->linhaComando, "/x/c.exe");
}

TEST(TabelaServicos, StateTextsRoundTrip) {
  for (auto e :
       {EstadoServico::Parado, EstadoServico::Iniciando, EstadoServico::Parando, EstadoServico::Executando,
        EstadoServico::Continuando, EstadoServico::Pausando, EstadoServico::Pausado}) {
    EXPECT_EQ(EstadoDeTexto(TextoEstado(e)), e);
  }
  EXPECT_EQ(EstadoDeTexto(" executando "), EstadoServico::Executando);
  EXPECT_EQ(EstadoDeTexto(""), EstadoServico::Parado);
}

}  // namespace
}  // namespace tarvex
