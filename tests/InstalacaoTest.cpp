// "cmake --install <build> --prefix <dir> --strip" as a site runs it: the two
// programs in <dir>/bin, without their debug information and symbol table but
// with the kit's version note, small and runnable; the stand-in only as a
// component of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/config/MD5.h"
#include "platform/remoting/ROIndyTCPChannel.h"
#include "platform/remoting/ROProxy.h"
#include "platform/system/core/VersaoArquivo.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "tools/appserver/ServidorAplicacao.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// The section names of a 64-bit little-endian ELF file (empty for any other
// file or a damaged one).
std::vector<std::string> Secoes(const fs::path& arquivo) {
  const std::string d = teste::Le(arquivo);
  const auto le = [&](uint64_t pos, size_t n) -> std::optional<uint64_t> {
    if (pos > d.size() || d.size() - pos < n) return std::nullopt;
    uint64_t v = 0;
    std::memcpy(&v, d.data() + pos, n);
    return v;
  };
  if (d.size() < 64 ||
      d.compare(0, 4,
                "\x7f"
                "ELF") != 0 ||
      d[4] != 2 || d[5] != 1)
    return {};
  const uint64_t inicio = *le(0x28, 8), tamanho = *le(0x3A, 2), quantas = *le(0x3C, 2), nomes = *le(0x3E, 2);
  const auto tabelaNomes = le(inicio + nomes * tamanho + 0x18, 8);
  if (!tabelaNomes) return {};
  std::vector<std::string> secoes;
  for (uint64_t i = 0; i < quantas; ++i) {
    const auto nome = le(inicio + i * tamanho, 4);
    if (!nome || *tabelaNomes + *nome >= d.size()) return {};
    secoes.emplace_back(d.c_str() + *tabelaNomes + *nome);
  }
  return secoes;
}

// Debug information: the ".debug_*" sections of a build that compiles with
// -g (Debug, RelWithDebInfo), which others (Release, MinSizeRel, no build
// type) lack.
bool TemDepuracao(const std::vector<std::string>& secoes) {
  return std::any_of(secoes.begin(), secoes.end(),
                     [](const std::string& s) { return s.starts_with(".debug"); });
}

// The symbol table, which every link leaves whatever the build type.
bool TemTabelaDeSimbolos(const std::vector<std::string>& secoes) {
  return std::find(secoes.begin(), secoes.end(), ".symtab") != secoes.end();
}

// What "--strip" takes away: the debug information and the symbol table.
bool Despojado(const std::vector<std::string>& secoes) {
  return !TemDepuracao(secoes) && !TemTabelaDeSimbolos(secoes);
}

// Every file under the folder, by its path relative to it.
std::set<std::string> Arquivos(const fs::path& pasta) {
  std::set<std::string> nomes;
  for (const auto& e : fs::recursive_directory_iterator(pasta)) {
    if (!e.is_directory()) nomes.insert(fs::relative(e.path(), pasta).string());
  }
  return nomes;
}

NumerosVersao VersaoProjeto() {
  NumerosVersao v;
  uint16_t* partes[] = {&v.principal, &v.secundaria, &v.revisao, &v.compilacao};
  std::string texto = TARVEX_VERSAO_PROJETO;
  for (uint16_t* parte : partes) {
    const size_t ponto = texto.find('.');
    *parte = static_cast<uint16_t>(std::stoi(texto.substr(0, ponto)));
    texto = ponto == std::string::npos ? "0" : texto.substr(ponto + 1);
  }
  return v;
}

teste::SaidaProcesso Instala(const fs::path& prefixo, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {TARVEX_CMAKE, "--install",      TARVEX_BINARY_DIR,
                                   "--prefix",   prefixo.string(), "--strip"};
  args.insert(args.end(), extra.begin(), extra.end());
  return teste::ExecutaProcesso(args);
}

// What a site deploys, built optimised and without the sanitizers, is a
// program of a few megabytes; with its debug information the updater alone is
// some twenty times that.
constexpr std::uintmax_t kTamanhoMaximo = 8u << 20;

TEST(Instalacao, OsDoisProgramasEmBinSemInformacaoDeDepuracao) {
  PastaTemporaria prefixo;
  const teste::SaidaProcesso r = Instala(prefixo.path());
  ASSERT_EQ(r.codigo, 0) << r.saida << r.erro;
  // Nothing else: no stand-in, tests, benchmarks, libraries or headers.
  EXPECT_EQ(Arquivos(prefixo.path()), (std::set<std::string>{"bin/atualizador", "bin/tolvane"}));

  const std::pair<const char*, const char*> programas[] = {
      {"atualizador", "updater/atualizador"},
      {"tolvane", "generator/tolvane"},
  };
  for (auto [nome, noBuild] : programas) {
    SCOPED_TRACE(nome);
    const fs::path instalado = prefixo.path() / "bin" / nome;
    const fs::path doBuild = fs::path(TARVEX_BINARY_DIR) / noBuild;
    ASSERT_TRUE(fs::is_regular_file(instalado));
    EXPECT_NE(fs::status(instalado).permissions() & fs::perms::others_exec, fs::perms::none);
    const std::vector<std::string> secoes = Secoes(instalado);
    ASSERT_FALSE(secoes.empty());
    EXPECT_TRUE(Despojado(secoes));
    if (TARVEX_BUILD_DE_SITE) {
      EXPECT_LT(fs::file_size(instalado), kTamanhoMaximo);
    }
    // The file-version reader finds the kit's version in what is left.
    EXPECT_EQ(LeVersaoArquivo(instalado.string()), VersaoProjeto());
    // The program where it was built is left whole: its symbol table, and
    // its debug information when the build type compiles with it.
    const std::vector<std::string> secoesDoBuild = Secoes(doBuild);
    EXPECT_TRUE(TemTabelaDeSimbolos(secoesDoBuild));
    EXPECT_EQ(TemDepuracao(secoesDoBuild), TARVEX_BUILD_COM_DEPURACAO == 1);
  }

  // Both run from where they were installed, with what the system gives them.
  PastaTemporaria trabalho;
  teste::OpcoesProcesso op;
  op.pasta = trabalho.path().string();
  op.ambiente = {{"TARVEX_UI", "console"}, {"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"TARVEX_WINDIR", ""}};
  const teste::SaidaProcesso tolvane = teste::ExecutaProcesso(
      {(prefixo.path() / "bin" / "tolvane").string(), "validacao.ini", "Srv_01", "3"}, op);
  EXPECT_EQ(tolvane.codigo, 0) << tolvane.erro;
  EXPECT_EQ(teste::Le(trabalho.path() / "validacao.ini"), "[VALIDACAO]\r\nSERVICO=1\r\n");
  const teste::SaidaProcesso atualizador =
      teste::ExecutaProcesso({(prefixo.path() / "bin" / "atualizador").string()}, op);
  EXPECT_EQ(atualizador.codigo, 0);
  EXPECT_NE(atualizador.erro.find("Este executável só poderá ser executado através de seu atalho"),
            std::string::npos)
      << atualizador.erro;

  // Published as it was installed, the updater goes out with its version,
  // size and digest: what every client downloads at a self-update.
  ConfigServidor config;
  config.Publicacao = prefixo.path() / "bin";
  config.Atualizador = "atualizador";
  ServidorAplicacao servidor(config);
  servidor.Inicia();
  TROIndyTCPChannel canal;
  canal.Port = servidor.Porta();
  TROBinMessage mensagem;
  {
    TRORemoteService servico(mensagem, canal);
    const auto resposta = servico.Como<IsrvAtualizador>()->AutoAtualiza(TSistema::GERENCIADOR);
    ASSERT_EQ(resposta->GetArquivos()->GetCount(), 1);
    const TInfoArquivo& publicado = *resposta->GetArquivos()->GetItem(0);
    const fs::path instalado = prefixo.path() / "bin" / "atualizador";
    EXPECT_TRUE(publicado.Existe());
    const NumerosVersao v = VersaoProjeto();
    EXPECT_EQ(publicado.GetVersao()->Major(), v.principal);
    EXPECT_EQ(publicado.GetVersao()->Minor(), v.secundaria);
    EXPECT_EQ(publicado.GetVersao()->Release(), v.revisao);
    EXPECT_EQ(publicado.GetVersao()->Build(), v.compilacao);
    EXPECT_EQ(publicado.Tamanho(), static_cast<int64_t>(fs::file_size(instalado)));
    EXPECT_EQ(publicado.MD5(), MD5ToHex(MD5DigestOfFile(instalado.string())));
  }
  servidor.Para();
}

// The stand-in is installed only when its component is asked for, the same
// way: stripped, and runnable.
TEST(Instalacao, OServidorSubstitutoSoComoComponente) {
  PastaTemporaria prefixo;
  const teste::SaidaProcesso r = Instala(prefixo.path(), {"--component", "tarvex-appserver"});
  ASSERT_EQ(r.codigo, 0) << r.saida << r.erro;
  EXPECT_EQ(Arquivos(prefixo.path()), (std::set<std::string>{"bin/tarvex-appserver"}));
  const fs::path instalado = prefixo.path() / "bin" / "tarvex-appserver";
  const std::vector<std::string> secoes = Secoes(instalado);
  ASSERT_FALSE(secoes.empty());
  EXPECT_TRUE(Despojado(secoes));
  if (TARVEX_BUILD_DE_SITE) {
    EXPECT_LT(fs::file_size(instalado), kTamanhoMaximo);
  }

  PastaTemporaria site;
  fs::create_directories(site.path() / "pub");
  teste::Grava(site.path() / "appserver.ini", "[servidor]\npublicacao = pub\nporta = 0\n");
  teste::ProcessoFundo programa({instalado.string(), (site.path() / "appserver.ini").string()});
  EXPECT_EQ(programa.LeLinha().rfind("tarvex-appserver listening on 127.0.0.1:", 0), 0u);
  programa.Sinal(SIGTERM);
  EXPECT_EQ(programa.Espera(), 0);
}

}  // namespace
}  // namespace tarvex
