// Start-up registers every declared class and proxy in the order of
// registro.tsi; shutdown takes them out again.
#include <gtest/gtest.h>

#include <algorithm>

#include "service-client/services/SrvTarvexBib_Lib_Completa.h"

namespace tarvex {
namespace {

const TsiDescricao& Descricao() {
  return Descricao_SrvTarvexBib_Lib_Servicos();
}

const TsiServicoDeclarado* ServicoDoProxy(const std::string& proxy) {
  for (const auto& s : Descricao().Servicos)
    if (s.Proxy == proxy) return &s;
  return nullptr;
}

TEST(Registro, OrdensCompletasComoDeclaradas) {
  EXPECT_EQ(Descricao().OrdemClasses.size(), 42u);
  EXPECT_EQ(Descricao().OrdemProxies.size(), 55u);
  EXPECT_EQ(Descricao().OrdemClasses.front(), "TBiblioteca");
  EXPECT_EQ(Descricao().OrdemClasses.back(), "roBiblioteca");
  EXPECT_EQ(Descricao().OrdemProxies[29], "TsrvAtualizador_Proxy");
}

TEST(Registro, PosicoesDasClassesEscritasAMao) {
  const auto& ordem = Descricao().OrdemClasses;
  auto posicao = [&](const char* n) {
    return static_cast<int>(std::find(ordem.begin(), ordem.end(), n) - ordem.begin()) + 1;
  };
  EXPECT_EQ(posicao("TInfoArquivo"), kPosicaoTInfoArquivo);
  EXPECT_EQ(posicao("TInfoAtualizador"), kPosicaoTInfoAtualizador);
  EXPECT_EQ(posicao("TVersaoArquivo"), kPosicaoTVersaoArquivo);
  EXPECT_EQ(posicao("TInfoArquivos"), kPosicaoTInfoArquivos);
  const auto& proxies = Descricao().OrdemProxies;
  EXPECT_EQ(std::find(proxies.begin(), proxies.end(), "TsrvAtualizador_Proxy") - proxies.begin() + 1,
            kPosicaoTsrvAtualizador_Proxy);
}

TEST(Registro, InicializacaoRegistraTudoNaOrdemEFinalizacaoRetira) {
  InicializaSrvTarvexBib_Lib_Completa();
  InicializaSrvTarvexBib_Lib_Completa();  // a second start-up registers nothing again
  const auto& tabela = TabelaSrvTarvexBib_Lib();

  std::vector<std::string> classes;
  for (const auto* c : tabela.Classes()) classes.push_back(c->Nome);
  EXPECT_EQ(classes, Descricao().OrdemClasses);
  for (const auto& nome : Descricao().OrdemClasses) {
    const TROClassInfo* achada = FindROClass(nome);
    ASSERT_NE(achada, nullptr) << nome;
    EXPECT_EQ(achada->Nome, nome);
  }

  // The proxies of the declared services, in registration order; a proxy
  // whose service file is not there yet keeps its place and is skipped.
  std::vector<std::string> esperados, registrados;
  for (const auto& p : Descricao().OrdemProxies)
    if (ServicoDoProxy(p)) esperados.push_back(p);
  EXPECT_EQ(esperados.size(), Descricao().Servicos.size());
  for (const auto& [iid, info] : tabela.Proxies()) {
    registrados.push_back(info->Nome);
    const auto* s = ServicoDoProxy(info->Nome);
    ASSERT_NE(s, nullptr) << info->Nome;
    EXPECT_EQ(iid, s->IID);
    EXPECT_EQ(FindProxyClass(iid), info);
    // The class registered makes a proxy that names its service.
    TROBinMessage m;
    TROIndyTCPChannel c;
    EXPECT_EQ(info->Cria(m, c)->GetInterfaceName(), s->Wire);
  }
  EXPECT_EQ(registrados, esperados);
  if (Descricao().Servicos.size() == 55) {
    EXPECT_EQ(RegistroProxiesRO().Quantidade(), 55u);
  }
  EXPECT_EQ(FindProxyClass("{00000000-0000-0000-0000-000000000000}"), nullptr);

  FinalizaSrvTarvexBib_Lib_Completa();
  EXPECT_NE(FindROClass("TInfoLite"), nullptr);  // still one start-up open
  FinalizaSrvTarvexBib_Lib_Completa();
  EXPECT_EQ(FindROClass("TInfoLite"), nullptr);
  EXPECT_EQ(FindROClass("TInfoAtualizador"), nullptr);
  for (const auto& s : Descricao().Servicos) EXPECT_EQ(FindProxyClass(s.IID), nullptr) << s.Wire;
}

}  // namespace
}  // namespace tarvex
