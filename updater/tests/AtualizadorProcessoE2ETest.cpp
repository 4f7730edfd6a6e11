// The real atualizador as one process among others, against the real
// application-server stand-in: started twice at the same moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "common/config/BibConfigFile.h"
#include "common/config/MD5.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::ExecutaProcesso;
using teste::Grava;
using teste::Le;
using teste::OpcoesProcesso;
using teste::ProcessoFundo;

const std::string kAtualizador = TARVEX_BINARY_DIR "/updater/atualizador";
const std::string kServidor = TARVEX_BINARY_DIR "/tools/appserver/tarvex-appserver";
const std::string kRecusa = "[Erro] O sistema já foi inicializado!\n";

bool Espera(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 30s) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fim) {
    if (condicao()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condicao();
}

class AtualizadorProcesso : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of its own, so that the single-instance rule sees only this
    // test's copies.
    nome_ = std::string("atualizador-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
            "-" + std::to_string(getpid());
    fs::create_directories(pub_);
    fs::create_directories(cliente_);
    fs::copy_file(kAtualizador, pub_ / nome_);
    fs::copy_file(kAtualizador, cliente_ / nome_);  // current: the same bytes, not older
    // Each start of the program adds a line.
    Grava(pub_ / "Bibliote.exe", "#!/bin/sh\necho iniciado >> \"$(dirname \"$0\")/iniciado.txt\"\n");
    fs::copy_file(pub_ / "Bibliote.exe", cliente_ / "Bibliote.exe");
    std::string dados(8000, '\0');
    for (size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>(i * 7 + i / 251);
    Grava(pub_ / "dados.bin", dados);
  }

  // The stand-in over the publish folder, program 0 made of Bibliote.exe
  // (in place already) and dados.bin (to fetch), with the address stored.
  void IniciaServidor(const std::string& extra = "") {
    Grava(pasta_ / "appserver.ini",
          "[servidor]\npublicacao = pub\nporta = 0\nlog = chamadas.log\natualizador = " + nome_ + "\n" +
              extra + "\n[programa 0]\narquivos = Bibliote.exe, dados.bin\n");
    servidor_.reset();
    servidor_ = std::make_unique<ProcessoFundo>(
        std::vector<std::string>{kServidor, (pasta_ / "appserver.ini").string()});
    const std::string linha = servidor_->LeLinha();
    TBibConfigFile cfg(EsquemaAtualizador());
    cfg.DefineValor("SrvTarvex", "IP", "127.0.0.1");
    cfg.DefineValor("SrvTarvex", "Porta", linha.substr(linha.rfind(':') + 1));
    ASSERT_TRUE(cfg.SalvaArquivo((cliente_ / "acesso.cfg").string()));
  }

  OpcoesProcesso Opcoes() const {
    OpcoesProcesso op;
    op.pasta = cliente_.string();
    op.ambiente = {
        {"TARVEX_UI", "console"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    op.limite = 60s;
    return op;
  }

  // Standard error into the file, and the preparation given after that.
  OpcoesProcesso OpcoesComErroEm(const fs::path& arquivo, std::function<bool()> depois = {}) const {
    OpcoesProcesso op = Opcoes();
    op.preparo = [caminho = arquivo.string(), depois] {
      const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      return fd >= 0 && dup2(fd, 2) == 2 && (!depois || depois());
    };
    return op;
  }

  std::vector<std::string> Linha(const std::string& argumento = "0") const {
    return {(cliente_ / nome_).string(), argumento};
  }

  int Inicios() const {
    const std::string linhas = Le(cliente_ / "iniciado.txt");
    return static_cast<int>(std::count(linhas.begin(), linhas.end(), '\n'));
  }

  PastaTemporaria pasta_;
  fs::path pub_ = pasta_ / "pub";
  fs::path cliente_ = pasta_ / "cliente";
  std::string nome_;
  std::unique_ptr<ProcessoFundo> servidor_;
};

// A double click, or an autostart and a click: two starts at the same
// moment, with the program's files in place so that a run that goes on only
// asks the server and starts the program. Each time exactly one of them
// starts it, and the other says that the system was started already.
TEST_F(AtualizadorProcesso, OfTwoStartsAtTheSameMomentExactlyOneStartsTheProgram) {
  fs::copy_file(pub_ / "dados.bin", cliente_ / "dados.bin");
  IniciaServidor();
  const fs::path erroA = pasta_ / "erro-a.txt", erroB = pasta_ / "erro-b.txt";
  for (int rodada = 1; rodada <= 20; ++rodada) {
    SCOPED_TRACE("round " + std::to_string(rodada));
    int codigoA, codigoB;
    {
      ProcessoFundo a(Linha(), OpcoesComErroEm(erroA));
      ProcessoFundo b(Linha(), OpcoesComErroEm(erroB));
      codigoA = a.Espera();
      codigoB = b.Espera();
    }
    EXPECT_EQ(codigoA, 0);
    EXPECT_EQ(codigoB, 0);
    const std::string textoA = Le(erroA), textoB = Le(erroB);
    // One refused, and the other one went on without a word.
    EXPECT_TRUE((textoA == kRecusa && textoB.empty()) || (textoB == kRecusa && textoA.empty()))
        << "A: " << textoA << "\nB: " << textoB;
    ASSERT_TRUE(Espera([&] { return Inicios() >= rodada; })) << "A: " << textoA << "\nB: " << textoB;
    EXPECT_EQ(Inicios(), rodada);
  }
}

}  // namespace
}  // namespace tarvex
