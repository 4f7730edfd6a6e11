// The real atualizador against the real application-server stand-in, in
// temporary folders, over loopback.
#include <glob.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "common/config/BibConfigFile.h"
#include "common/config/MD5.h"
#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/DataHora.h"
#include "platform/system/core/Texto.h"
#include "platform/system/core/Usuario.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/DiscoMemoria.h"
#include "platform/system/tests/EsperaTeste.h"
#include "platform/system/tests/OutroUsuarioTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "updater/tests/AtualizadorReal.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::ExecutaProcesso;
using teste::Grava;
using teste::kAtualizador;
using teste::Le;
using teste::Md5;
using teste::OpcoesProcesso;
using teste::ProcessoFundo;
using teste::SaidaProcesso;

// What a run may take, with a self-update and every program it starts: some
// ten seconds alone, many times that on a busy machine. Only a run that hangs
// reaches it.
constexpr std::chrono::seconds kLimiteExecucao{120};

// The files of program 0, as the stand-in lists them.
const char* const kArquivosPrograma[] = {"Bibliote.exe", "TARVEX_IMG.dll", "Relatorios/rbIDE.ptb"};

class AtualizadorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    nome_ = teste::NomeDaCopia();
    fs::create_directories(pub_);
    fs::create_directories(cliente_);
    fs::copy_file(kAtualizador, pub_ / nome_);
    fs::copy_file(kAtualizador, cliente_ / nome_);
    Grava(pub_ / "Bibliote.exe", "#!/bin/sh\necho \"iniciado $*\" > \"$(dirname \"$0\")/iniciado.txt\"\n");
    Grava(pub_ / "Aquisicoes.exe", "#!/bin/sh\necho \"iniciado $*\" > \"$(dirname \"$0\")/iniciado.txt\"\n");
    Grava(pub_ / "TARVEX_IMG.dll", std::string(5000, 'i'));
    Grava(pub_ / "Relatorios" / "rbIDE.ptb", "relatorio");
  }

  void IniciaServidor(const std::string& extra = "") {
    Grava(pasta_ / "appserver.ini",
          "[servidor]\npublicacao = pub\nporta = 0\nlog = chamadas.log\natualizador = " + nome_ +
              "\n[programa 0]\narquivos = Bibliote.exe, TARVEX_IMG.dll, Relatorios/rbIDE.ptb\n"
              "[programa 1]\narquivos = Aquisicoes.exe\n" +
              extra);
    fs::remove(pasta_ / "chamadas.log");
    porta_ = teste::IniciaServidor(servidor_, pasta_ / "appserver.ini");
  }

  void GravaAcessoCfg(const std::string& ip, const std::string& porta) {
    ASSERT_TRUE(teste::GravaAcesso(cliente_, ip, porta));
  }

  OpcoesProcesso Opcoes() const { return teste::OpcoesConsole(cliente_, kLimiteExecucao); }

  // Runs a command to the end of the updater and of everything it started.
  static SaidaProcesso Executa(const std::vector<std::string>& argv, const OpcoesProcesso& op) {
    SaidaProcesso r = ExecutaProcesso(argv, op);
    if (r.estourou) ADD_FAILURE() << "still running after " << kLimiteExecucao.count() << " s\n" << r.erro;
    return r;
  }

  SaidaProcesso Roda(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(cliente_ / nome_).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Executa(argv, Opcoes());
  }

  std::vector<std::string> Chamadas() const {
    std::vector<std::string> linhas;
    std::istringstream s(Le(pasta_ / "chamadas.log"));
    for (std::string l; std::getline(s, l);) {
      if (!l.empty()) linhas.push_back(l);
    }
    return linhas;
  }

  std::string Log() const { return DeCp1252(Le(cliente_ / "temp" / "LogError.txt")); }

  // The program's files in the client folder as published and dated alike:
  // a run finds them current and fetches none.
  void ProgramaAtual() const {
    for (const char* nome : kArquivosPrograma) {
      fs::create_directories((cliente_ / nome).parent_path());
      fs::copy_file(pub_ / nome, cliente_ / nome);
      fs::last_write_time(cliente_ / nome, fs::last_write_time(pub_ / nome));
    }
  }

  // The program's mark, once a run has returned. A run returns when the
  // updater and every program it started have ended, a new updater and the
  // program included (they keep its output), so the mark is there by then or
  // never will be.
  bool ProgramaIniciado() const {
    return fs::exists(cliente_ / "iniciado.txt") && fs::file_size(cliente_ / "iniciado.txt") > 0;
  }

  // No copy of this test's updater runs, once a run has returned: a copy the
  // run started and that escaped that end would show here.
  bool SemAtualizador() const { return ContaProcessos(nome_) == 0; }

  // A run with the Qt windows asked for (the variables given set over that)
  // where no display can show them: the updater says so in Portuguese before
  // anything else, Qt never starts, and the run ends, having started the
  // program, as a run on the console does.
  SaidaProcesso RodaSemTela(const std::map<std::string, std::string>& ambiente) {
    fs::remove(cliente_ / "iniciado.txt");
    OpcoesProcesso op = Opcoes();
    op.ambiente["TARVEX_UI"] = "qt";
    op.ambiente["WAYLAND_DISPLAY"] = "";
    for (const auto& [nome, valor] : ambiente) op.ambiente[nome] = valor;
    SaidaProcesso r = Executa({(cliente_ / nome_).string(), "0"}, op);
    EXPECT_EQ(r.sinal, 0) << r.erro;
    EXPECT_EQ(r.codigo, 0) << r.erro;
    EXPECT_EQ(
        r.erro.rfind("Atualizador Tarvex: nenhuma tela disponível para as janelas; o atualizador continua no "
                     "console.\n",
                     0),
        0u)
        << r.erro;
    EXPECT_EQ(r.erro.find("qt."), std::string::npos) << r.erro;  // nothing of Qt's own
    EXPECT_TRUE(ProgramaIniciado()) << r.erro;
    return r;
  }

  std::vector<std::string> Ciclo(const std::string& operacao, const std::string& arquivos = "HTTP") const {
    const std::string porta = std::to_string(PortaArquivos());
    return {"srvAtualizador." + operacao + "(0)", "srvAtualizador.IniciaSrv" + arquivos + "(" + porta + ")",
            "srvAtualizador.FinalizaSrv" + arquivos + "()"};
  }

  int PortaArquivos() const {
    for (const auto& c : Chamadas()) {
      const auto p = c.find("IniciaSrv");
      if (p != std::string::npos) return std::stoi(c.substr(c.find('(') + 1));
    }
    return -1;
  }

  PastaTemporaria pasta_;
  fs::path pub_ = pasta_ / "pub";
  fs::path cliente_ = pasta_ / "cliente";
  std::string nome_;
  std::unique_ptr<ProcessoFundo> servidor_;
  int porta_ = 0;
};

std::vector<std::string> Junta(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(AtualizadorE2E, FullRunFetchesDatesVerifiesAndStartsTheProgram) {
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0) << r.erro;
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  for (const char* nome : kArquivosPrograma) {
    ASSERT_TRUE(fs::exists(cliente_ / nome)) << nome;
    EXPECT_EQ(Md5(cliente_ / nome), Md5(pub_ / nome)) << nome;
    EXPECT_EQ(DataArquivo((cliente_ / nome).string()), DataArquivo((pub_ / nome).string())) << nome;
  }
  EXPECT_EQ(Chamadas(), Junta(Ciclo("AutoAtualiza"), Ciclo("AtualizaCliente")));
  EXPECT_FALSE(fs::exists(cliente_ / "temp" / "LogError.txt")) << Log();
  // "Icon.bat" beside the updater after TARVEX_IMG.dll arrived, byte for byte.
  EXPECT_EQ(Le(cliente_ / "Icon.bat"), "cd %userprofile%\\AppData\\Local\r\nDEL IconCache.db /a\r\n");

  // A second run finds everything current: nothing is fetched.
  fs::remove(cliente_ / "iniciado.txt");
  const auto antes = fs::last_write_time(cliente_ / "TARVEX_IMG.dll");
  EXPECT_EQ(Roda({"0"}).codigo, 0);
  ASSERT_TRUE(ProgramaIniciado());
  EXPECT_EQ(fs::last_write_time(cliente_ / "TARVEX_IMG.dll"), antes);
}

TEST_F(AtualizadorE2E, FullRunOverTftp) {
  IniciaServidor("[falhas]\nprotocolo = 1\n");
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto r = Roda({"1"});
  EXPECT_EQ(r.codigo, 0) << r.erro;
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  EXPECT_EQ(Md5(cliente_ / "Aquisicoes.exe"), Md5(pub_ / "Aquisicoes.exe"));
  const std::string p = std::to_string(PortaArquivos());
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{
                            "srvAtualizador.AutoAtualiza(1)", "srvAtualizador.IniciaSrvFTP(" + p + ")",
                            "srvAtualizador.FinalizaSrvFTP()", "srvAtualizador.AtualizaCliente(1)",
                            "srvAtualizador.IniciaSrvFTP(" + p + ")", "srvAtualizador.FinalizaSrvFTP()"}));
}

// A client folder on a small disk of its own, with the room for the
// updater's copies and a few MiB more: far less than the transfers' reserve,
// which stops only files the list gives no usable size for.
class AtualizadorDiscoCheio : public AtualizadorE2E {
 protected:
  void MontaDisco(std::uintmax_t bytes) {
    disco_.emplace(cliente_, bytes);
    if (!disco_->Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
    fs::copy_file(kAtualizador, cliente_ / nome_);  // the folder's own copy was hidden
  }

  std::optional<teste::DiscoMemoria> disco_;
};

TEST_F(AtualizadorDiscoCheio, TheUpdaterAndTheProgramsFilesArriveAndTheProgramStarts) {
  const auto atualizador = fs::file_size(kAtualizador);
  MontaDisco(2 * atualizador + (4 << 20));
  if (IsSkipped()) return;
  Grava(pub_ / nome_, Le(pub_ / nome_) + "nova versao");
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto r = Roda({"1"});
  EXPECT_EQ(r.codigo, 0) << r.erro;
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  ASSERT_TRUE(SemAtualizador());
  for (const std::string& nome : {nome_, std::string("Aquisicoes.exe")}) {
    EXPECT_EQ(Md5(cliente_ / nome), Md5(pub_ / nome)) << nome;
  }
  EXPECT_FALSE(fs::exists(cliente_ / "temp" / "LogError.txt")) << Log();
}

// A file of the whole disk's size: one the disk could hold, but not beside
// the updater's copy.
TEST_F(AtualizadorDiscoCheio, AFileLargerThanTheRoomLeftFailsAndTheOldOneStays) {
  MontaDisco(fs::file_size(kAtualizador) + (4 << 20));
  if (IsSkipped()) return;
  const auto tamanho = static_cast<std::size_t>(disco_->Total());
  Grava(cliente_ / "TARVEX_IMG.dll", "antigo");
  Grava(pub_ / "TARVEX_IMG.dll", std::string(tamanho, 'i'));
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("[Erro] Não foi possível fazer download dos arquivos necessários!"),
            std::string::npos)
      << r.erro;
  EXPECT_NE(Log().find("são necessários " + std::to_string(tamanho) + " bytes"), std::string::npos) << Log();
  EXPECT_EQ(Le(cliente_ / "TARVEX_IMG.dll"), "antigo");
  EXPECT_EQ(Md5(cliente_ / "Bibliote.exe"), Md5(pub_ / "Bibliote.exe"));  // fetched before it
  for (const auto& entrada : fs::directory_iterator(cliente_)) {
    EXPECT_EQ(entrada.path().filename().string().find(".baixando-"), std::string::npos) << entrada.path();
  }
}

// The Qt windows asked for where no display can show them: the updater says
// so in Portuguese and does its work on the console. A platform named in
// QT_QPA_PLATFORM that needs a display server (xcb, wayland...) is no display
// without its server.
TEST_F(AtualizadorE2E, QtAskedWithoutADisplayGoesOnOnTheConsole) {
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const struct {
    const char* nome;
    std::map<std::string, std::string> ambiente;
  } casos[] = {
      {"no display at all", {{"TARVEX_UI", "qt"}}},
      {"a display nobody serves", {{"TARVEX_UI", "qt"}, {"DISPLAY", ":4242"}}},
      {"chosen by a display nobody serves", {{"TARVEX_UI", ""}, {"DISPLAY", ":4243.0"}}},
      {"xcb without a display", {{"TARVEX_UI", "qt"}, {"QT_QPA_PLATFORM", "xcb"}}},
      {"xcb with a display nobody serves",
       {{"TARVEX_UI", "qt"}, {"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":4244"}}},
      {"chosen by wayland-egl without a compositor", {{"TARVEX_UI", ""}, {"QT_QPA_PLATFORM", "wayland-egl"}}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    RodaSemTela(caso.ambiente);
  }
}

// Whether this machine has a device file a platform could open: the one named,
// or one that a pattern (/dev/dri/card*) names.
bool TemDispositivo(const std::string& padrao) {
  glob_t achados{};
  const bool tem = ::glob(padrao.c_str(), 0, nullptr, &achados) == 0;
  ::globfree(&achados);
  return tem;
}

// A platform that draws on a device of the machine (eglfs on a DRM card,
// linuxfb on a framebuffer) where that device is missing: Qt would take the
// platform and abort. The updater says there is no display, as for a server
// that does not answer, and does its work on the console. The devices named by
// a configuration or an option are made up (`inexistente`, and the KMS
// configuration `kms` that names it), so those cases run on any machine; the
// default devices are looked for where the platforms look, and a case whose
// device this machine has is left out. One case per platform, so that the
// cases run side by side.
struct CasoDispositivo {
  const char* nome;
  std::map<std::string, std::string> ambiente;
  std::string dispositivo;  // the default device the case needs missing ("": none)
};

std::vector<CasoDispositivo> CasosDispositivo(const std::string& inexistente, const std::string& kms) {
  return {
      {"eglfs_on_the_card_its_configuration_names",
       {{"QT_QPA_PLATFORM", "eglfs"}, {"QT_QPA_EGLFS_KMS_CONFIG", kms}},
       ""},
      {"linuxfb_on_the_framebuffer_its_option_names", {{"QT_QPA_PLATFORM", "linuxfb:fb=" + inexistente}}, ""},
      {"eglfs_on_the_framebuffer_without_an_integration",
       {{"QT_QPA_PLATFORM", "eglfs"}, {"QT_QPA_EGLFS_INTEGRATION", "none"}, {"QT_QPA_EGLFS_FB", inexistente}},
       ""},
      {"eglfs_on_any_DRM_card", {{"QT_QPA_PLATFORM", "eglfs"}}, "/dev/dri/card*"},
      {"eglfs_first_in_a_list", {{"QT_QPA_PLATFORM", "eglfs;offscreen"}}, "/dev/dri/card*"},
      {"chosen_by_eglfs", {{"TARVEX_UI", ""}, {"QT_QPA_PLATFORM", "eglfs"}}, "/dev/dri/card*"},
      {"linuxfb_on_dev_fb0", {{"QT_QPA_PLATFORM", "linuxfb"}}, "/dev/fb0"},
      {"linuxfb_on_DRM_dumb_buffers",
       {{"QT_QPA_PLATFORM", "linuxfb"}, {"QT_QPA_FB_DRM", "1"}},
       "/dev/dri/card0"},
  };
}

class AtualizadorE2ESemDispositivo : public AtualizadorE2E,
                                     public ::testing::WithParamInterface<std::size_t> {};

TEST_P(AtualizadorE2ESemDispositivo, QtOnAPlatformWhoseDeviceIsMissingGoesOnOnTheConsole) {
  const std::string inexistente = (pasta_ / "dispositivo-inexistente").string();
  const CasoDispositivo caso = CasosDispositivo(inexistente, (pasta_ / "kms.json").string()).at(GetParam());
  if (!caso.dispositivo.empty() && TemDispositivo(caso.dispositivo))
    GTEST_SKIP() << "this machine has " << caso.dispositivo;
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  Grava(pasta_ / "kms.json", "{ \"device\": \"" + inexistente + "\" }");
  ProgramaAtual();
  // The other files are current: one fetch is enough.
  fs::remove(cliente_ / "Bibliote.exe");
  const auto r = RodaSemTela(caso.ambiente);
  EXPECT_NE(r.erro.find("Atualizando o Tarvex"), std::string::npos) << r.erro;  // the console's progress
  EXPECT_EQ(Md5(cliente_ / "Bibliote.exe"), Md5(pub_ / "Bibliote.exe"));
}

INSTANTIATE_TEST_SUITE_P(Plataformas, AtualizadorE2ESemDispositivo,
                         ::testing::Range<std::size_t>(0, CasosDispositivo("", "").size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(CasosDispositivo("", "").at(info.param).nome);
                         });

// A platform that needs no display server opens without one: the run shows
// the Qt windows (no console progress), fetches the program and starts it.
TEST_F(AtualizadorE2E, QtOnAPlatformWithoutADisplayServerShowsItsWindows) {
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  // The other files are current already: one download window is enough.
  for (const char* nome : {"TARVEX_IMG.dll", "Relatorios/rbIDE.ptb"}) {
    fs::create_directories((cliente_ / nome).parent_path());
    fs::copy_file(pub_ / nome, cliente_ / nome);
    fs::last_write_time(cliente_ / nome, fs::last_write_time(pub_ / nome));
  }
  OpcoesProcesso op = Opcoes();
  op.ambiente["TARVEX_UI"] = "qt";
  op.ambiente["WAYLAND_DISPLAY"] = "";
  op.ambiente["QT_QPA_PLATFORM"] = "offscreen";
  const auto r = ExecutaProcesso({(cliente_ / nome_).string(), "0"}, op);
  EXPECT_EQ(r.codigo, 0) << r.erro;
  EXPECT_EQ(r.erro.find("nenhuma tela disponível"), std::string::npos) << r.erro;
  EXPECT_EQ(r.erro.find("Atualizando o Tarvex"), std::string::npos) << r.erro;  // the console's title
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  EXPECT_EQ(Md5(cliente_ / "Bibliote.exe"), Md5(pub_ / "Bibliote.exe"));
}

TEST_F(AtualizadorE2E, SelfUpdateHandsOverToTheNewUpdater) {
  Grava(pub_ / nome_, Le(pub_ / nome_) + "nova versao");  // a different updater, still runnable
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0) << r.erro;
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  ASSERT_TRUE(SemAtualizador());
  EXPECT_EQ(Md5(cliente_ / nome_), Md5(pub_ / nome_));
  EXPECT_FALSE(fs::exists(cliente_ / (nome_ + ".old")));  // the new updater deleted it
  EXPECT_EQ(Chamadas(), Junta(Junta(Ciclo("AutoAtualiza"), Ciclo("AutoAtualiza")), Ciclo("AtualizaCliente")));
  // The new updater keeps the permissions of the one it replaced.
  EXPECT_EQ(fs::status(cliente_ / nome_).permissions(), fs::status(kAtualizador).permissions());
}

TEST_F(AtualizadorE2E, FailedSelfUpdateLeavesTheRunningUpdaterInPlace) {
  const std::string original = Md5(cliente_ / nome_);
  Grava(pub_ / nome_, Le(pub_ / nome_) + "nova versao");
  IniciaServidor("[falhas AutoAtualiza]\nmd5_maiusculo = sim\n");  // no download can match it
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("Não foi possível fazer download dos arquivos necessários!"), std::string::npos)
      << r.erro;
  EXPECT_EQ(Md5(cliente_ / nome_), original);
  EXPECT_FALSE(fs::exists(cliente_ / (nome_ + ".old")));
  EXPECT_NE(Log().find("Erro ao fazer download do arquivo: " + nome_), std::string::npos) << Log();

  // It still runs, and updates itself once the server offers a good copy
  // (the program's files current, so that the run is the self-update's).
  ProgramaAtual();
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  EXPECT_EQ(Roda({"0"}).codigo, 0);
  ASSERT_TRUE(ProgramaIniciado());
  ASSERT_TRUE(SemAtualizador());
  EXPECT_EQ(Md5(cliente_ / nome_), Md5(pub_ / nome_));
}

TEST_F(AtualizadorE2E, UpdaterNameLeadingOutsideTheClientFolderTouchesNothing) {
  // The server names the updater "../fora": a file beside the client folder,
  // next to an unrelated "fora.old".
  Grava(pasta_ / "fora", "not the updater");
  Grava(pasta_ / "fora.old", "unrelated");
  Grava(pub_ / "fora", "published");
  IniciaServidor();
  std::string ini = Le(pasta_ / "appserver.ini");
  ini.replace(ini.find("atualizador = " + nome_), ("atualizador = " + nome_).size(), "atualizador = ../fora");
  Grava(pasta_ / "appserver.ini", ini);
  porta_ = teste::IniciaServidor(servidor_, pasta_ / "appserver.ini");
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));

  const auto r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("[Erro] Não foi possível fazer download dos arquivos necessários!"),
            std::string::npos)
      << r.erro;
  EXPECT_EQ(Le(pasta_ / "fora"), "not the updater");
  EXPECT_EQ(Le(pasta_ / "fora.old"), "unrelated");
  EXPECT_FALSE(fs::exists(cliente_ / "Bibliote.exe"));
}

// The updater killed a number of milliseconds after it started, one case per
// moment, so that the cases run side by side. The program's files are
// current: what is killed is the self-update.
class AtualizadorE2EMorto : public AtualizadorE2E, public ::testing::WithParamInterface<int> {};

TEST_P(AtualizadorE2EMorto, KilledAnywhereDuringASelfUpdateItStillRunsAndCompletes) {
  Grava(pub_ / nome_, Le(cliente_ / nome_) + "nova versao");
  ProgramaAtual();
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  {
    ProcessoFundo primeiro({(cliente_ / nome_).string(), "0"}, Opcoes());
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    primeiro.Sinal(SIGKILL);
    // Whatever the killed one had started finishes first: the output it
    // passed on ends with the last of them.
    ASSERT_TRUE(primeiro.EsperaFimDaSaida(kLimiteExecucao));
    primeiro.Espera();
  }
  ASSERT_TRUE(SemAtualizador());
  fs::remove(cliente_ / "iniciado.txt");
  const auto r = Roda({"0"});
  ASSERT_EQ(r.codigo, 0) << r.erro;
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  ASSERT_TRUE(SemAtualizador());
  EXPECT_EQ(Md5(cliente_ / nome_), Md5(pub_ / nome_));
}

INSTANTIATE_TEST_SUITE_P(Momentos, AtualizadorE2EMorto,
                         ::testing::Values(0, 3, 8, 15, 25, 40, 60, 90, 130, 200, 300),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "ms";
                         });

// The updater installed by root, the client folder open to a user who runs
// it: the system protects root's file from being linked by that user, so the
// old updater's ".old" name is a copy, and the self-update completes.
TEST_F(AtualizadorE2E, SelfUpdateByAUserWhoDoesNotOwnTheUpdater) {
  if (geteuid() != 0) GTEST_SKIP() << "installing the updater as another user needs root";
  if (Le("/proc/sys/fs/protected_hardlinks").rfind('1', 0) != 0)
    GTEST_SKIP() << "hard links of other users' files are not protected here (fs.protected_hardlinks)";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  if (!teste::AlcancavelPorTodos(pasta_.path())) GTEST_SKIP() << "the temporary folder is private";
  fs::permissions(pasta_.path(), fs::perms(0755));
  fs::permissions(cliente_, fs::perms(0777));
  Grava(pub_ / nome_, Le(pub_ / nome_) + "nova versao");
  IniciaServidor();
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto antes = fs::status(cliente_ / nome_).permissions();

  const std::string usuario = std::to_string(teste::kUidNinguem), grupo = std::to_string(teste::kGidNinguem);
  const auto r = Executa({"/usr/bin/setpriv", "--reuid=" + usuario, "--regid=" + grupo, "--clear-groups",
                          (cliente_ / nome_).string(), "0"},
                         Opcoes());
  EXPECT_EQ(r.codigo, 0) << r.erro;
  EXPECT_EQ(r.erro.find("Não foi possível atualizar o atualizador!"), std::string::npos) << r.erro;
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  ASSERT_TRUE(SemAtualizador());
  EXPECT_EQ(Md5(cliente_ / nome_), Md5(pub_ / nome_));
  EXPECT_EQ(fs::status(cliente_ / nome_).permissions(), antes);
  EXPECT_FALSE(fs::exists(cliente_ / (nome_ + ".old")));  // the new updater deleted the copy
  EXPECT_FALSE(fs::exists(cliente_ / "temp" / "LogError.txt")) << Log();
}

TEST_F(AtualizadorE2E, FailuresOfTheSelfUpdateCheck) {
  struct Caso {
    std::string falha;
    std::string caixa;
    std::string log;
  };
  const Caso casos[] = {
      {"[falhas AutoAtualiza]\nmensagem_erro = Sistema em manutenção\n", "[Erro] Sistema em manutenção",
       "Rotina/Tabela: AutoAtualiza\r\n"},
      {"[falhas AutoAtualiza]\nexcecao = TVX00403- Licença expirada\n", "[Erro] Licença expirada\n",
       "Erro: Erro: An exception was raised on the server: TVX00403- Licença expirada"},
      {"[falhas AutoAtualiza]\nlista_vazia = sim\n", "[Erro] O Servidor Tarvex não foi encontrado!",
       "Rotina/Tabela: Atualizador: AutoAtualiza"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.falha);
    IniciaServidor(c.falha);
    GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
    fs::remove_all(cliente_ / "temp");
    const auto r = Roda({"0"});
    EXPECT_EQ(r.codigo, 0);
    EXPECT_NE(r.erro.find(c.caixa), std::string::npos) << r.erro;
    EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(cliente_ / "Bibliote.exe"));
    for (const auto& chamada : Chamadas()) EXPECT_EQ(chamada.find("AtualizaCliente"), std::string::npos);
  }
}

TEST_F(AtualizadorE2E, UnreachableServerAndTimeOut) {
  // A port nobody listens on.
  GravaAcessoCfg("127.0.0.1", "1");
  auto r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("[Erro] O Servidor Tarvex não foi encontrado!"), std::string::npos) << r.erro;
  EXPECT_NE(Log().find("Rotina/Tabela: Atualizador: AutoAtualiza"), std::string::npos);

  IniciaServidor("[falhas AutoAtualiza]\nsem_resposta = sim\n");
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto inicio = std::chrono::steady_clock::now();
  r = Roda({"0"});
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 9s);  // the channel's read time-out
  EXPECT_NE(r.erro.find("[Erro] O Servidor Tarvex não foi encontrado!"), std::string::npos) << r.erro;
}

TEST_F(AtualizadorE2E, WrongModuloEndsSilently) {
  IniciaServidor("[falhas AutoAtualiza]\nmodulo = 9\n");
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.erro, "");
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"srvAtualizador.AutoAtualiza(0)"}));
  EXPECT_FALSE(fs::exists(cliente_ / "Bibliote.exe"));
}

TEST_F(AtualizadorE2E, FileNotOfferedStopsTheRunBeforeTheProgram) {
  IniciaServidor("[falhas AtualizaCliente]\nnao_existe = TARVEX_IMG.dll\n");
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  const auto r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("[Erro] Não foi possível fazer download dos arquivos necessários!"),
            std::string::npos);
  EXPECT_NE(Log().find("Erro: Erro ao fazer download do arquivo: TARVEX_IMG.dll"), std::string::npos)
      << Log();
  EXPECT_TRUE(fs::exists(cliente_ / "Bibliote.exe"));               // fetched before it
  EXPECT_FALSE(fs::exists(cliente_ / "Relatorios" / "rbIDE.ptb"));  // the loop was left
  EXPECT_FALSE(ProgramaIniciado());
  EXPECT_EQ(Chamadas(), Junta(Ciclo("AutoAtualiza"), Ciclo("AtualizaCliente")));
}

TEST_F(AtualizadorE2E, LegacyAccessFileIsMigrated) {
  IniciaServidor();
  Grava(cliente_ / "acesso.ini", "[SrvTarvex]\r\nIP=127.0.0.1\r\nPORTA=" + std::to_string(porta_) + "\r\n");
  EXPECT_EQ(Roda({"0"}).codigo, 0);
  ASSERT_TRUE(ProgramaIniciado());
  EXPECT_TRUE(fs::exists(cliente_ / "acesso.ini"));
  const TBibConfigFile cfg(EsquemaAtualizador(), (cliente_ / "acesso.cfg").string());
  EXPECT_EQ(cfg.LeValor("SrvTarvex", "IP"), "127.0.0.1");
  EXPECT_EQ(cfg.LeValor("SrvTarvex", "Porta"), std::to_string(porta_));
}

TEST_F(AtualizadorE2E, CommandLineAndStartUpChecks) {
  Grava(cliente_ / (nome_ + ".old"), "left behind");
  auto r = Roda({});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("[Erro] Este executável só poderá ser executado através de seu atalho"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(cliente_ / (nome_ + ".old")));  // deleted before the argument check

  r = Roda({"7"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("[Erro] O número do sistema (7) não é válido."), std::string::npos) << r.erro;

  r = Roda({"abc"});
  EXPECT_EQ(r.codigo, 1);
  EXPECT_NE(r.erro.find("'abc' is not a valid integer value"), std::string::npos) << r.erro;

  // No address stored and nobody at a terminal: the access window counts as cancelled.
  r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_FALSE(fs::exists(cliente_ / "acesso.cfg"));

  // A stored port that is not a number shows the error and asks again.
  GravaAcessoCfg("127.0.0.1", "80a");
  r = Roda({"0"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("[Erro] '80a' is not a valid integer value"), std::string::npos) << r.erro;
}

TEST_F(AtualizadorE2E, SecondInstanceIsRefusedUnlessHandedOver) {
  IniciaServidor("[falhas AutoAtualiza]\nsem_resposta = sim\n");
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  ProcessoFundo primeiro({(cliente_ / nome_).string(), "0"}, Opcoes());
  // Once its call has reached the server, the first copy is past its own
  // single-instance check and waits for the answer; stopped there, it runs
  // on for as long as the test takes, not only for the channel's time-out.
  ASSERT_TRUE(teste::EsperaAte([&] { return !Chamadas().empty(); }));
  primeiro.Sinal(SIGSTOP);
  auto r = Roda({"0"});
  EXPECT_NE(r.erro.find("[Erro] O sistema já foi inicializado!"), std::string::npos)
      << r.erro << " (copies running: " << ContaProcessos(nome_) << ")";
  r = Roda({"0", "d"});  // only "D" hands over
  EXPECT_NE(r.erro.find("[Erro] O sistema já foi inicializado!"), std::string::npos) << r.erro;
  kill(primeiro.Pid(), SIGKILL);
}

TEST_F(AtualizadorE2E, DataCentreModeFindsTheClientFolderThroughTheDirectory) {
  IniciaServidor();
  const fs::path instalacao = pasta_ / "dc";
  const fs::path atualizador = pasta_ / "bin";
  fs::create_directories(atualizador);
  fs::copy_file(kAtualizador, atualizador / nome_);
  Grava(atualizador / "config.ini", "[DATACENTER]\r\nINSTALL= " + instalacao.string() + " \r\n");
  const std::string secao = "WinNT://" + NomeMaquinaCurto() + "/" + NomeUsuarioEfetivo();
  Grava(pasta_ / "diretorio.ini", "[" + secao + "]\r\nDescription=cliente042\r\nFullName=Maria\r\n");

  cliente_ = instalacao / "cliente042";
  fs::create_directories(cliente_);
  GravaAcessoCfg("127.0.0.1", std::to_string(porta_));
  OpcoesProcesso op = Opcoes();
  op.ambiente["TARVEX_DIRECTORY"] = (pasta_ / "diretorio.ini").string();
  auto r = Executa({(atualizador / nome_).string(), "0"}, op);
  EXPECT_EQ(r.codigo, 0) << r.erro;
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  EXPECT_TRUE(fs::exists(cliente_ / "TARVEX_IMG.dll"));

  // A user without a description: the two-line box, and the log says whose.
  Grava(pasta_ / "diretorio.ini", "[" + secao + "]\r\nDescription=  \r\nFullName=Maria\r\n");
  r = Executa({(atualizador / nome_).string(), "0"}, op);
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.erro.find("Não foi possível obter a identificação do cliente no Active Directory.\n"
                        "Uma mensagem foi gravada no arquivo LogError.txt"),
            std::string::npos)
      << r.erro;
  const std::string log = DeCp1252(Le(atualizador / "temp" / "LogError.txt"));
  EXPECT_NE(log.find("RotinaActiveDirectory\r\n"), std::string::npos) << log;
  EXPECT_NE(
      log.find("Informação: A identificação do usuário \"Maria\" não está preenchida no Active Directory."),
      std::string::npos)
      << log;

  Grava(atualizador / "config.ini", "[OUTRA]\r\nINSTALL=x\r\n");
  r = Executa({(atualizador / nome_).string(), "0"}, op);
  EXPECT_NE(r.erro.find("[Erro] O diretório de instalação do Data Center não foi configurado."),
            std::string::npos);
}

}  // namespace
}  // namespace tarvex
