/*
 * Runs the start-up as a chain of checks on client folder, module number and single instance, each
 * of which shows an error box and returns 0 when it fails. The server address then comes from
 * acesso.cfg, else from acesso.ini, else from the access window, and ends up in the data module's
 * Conecta. SistemaAtual has to be set before the address is read, because it picks the section.
 */
#include "updater/Atualizador.h"

#include <cstdio>

#include "common/BibConfigFile.h"
#include "common/ConfigFileServicos.h"
#include "common/QZ_Aplicat.h"
#include "platform/system/ArquivosSistema.h"
#include "platform/system/DataHora.h"
#include "platform/system/Erros.h"
#include "platform/system/PerfilIni.h"
#include "platform/system/Texto.h"
#include "updater/AtualizadorDefs.h"
#include "updater/DataCenter.h"
#include "updater/PrincipalDM.h"

namespace tarvex {

// A dot counts as an extension only after the last slash: "/opt/app.d/updater" becomes
// "/opt/app.d/updater.old", and "/opt/updater.exe" becomes "/opt/updater.old".
std::string CaminhoOld(const std::string& caminho) {
  const size_t barra = caminho.find_last_of('/');
  const size_t ponto = caminho.find_last_of('.');
  const bool temExtensao = ponto != std::string::npos && (barra == std::string::npos || ponto > barra);
  return (temExtensao ? caminho.substr(0, ponto) : caminho) + ".old";
}

namespace {

// The client folder; empty after an error box (the program then ends).
std::string PastaCliente(TAplicacao& aplicacao, const std::string& pastaAtualizador) {
  // Without a config.ini beside the updater, its own folder is the client folder and none of the
  // lookups below run.
  if (!ArquivoExiste(pastaAtualizador + "config.ini")) return pastaAtualizador;
  Dialogos& d = aplicacao.dialogos();
  std::string instalacao, identificacao;
  if (!DiretorioDataCenter(instalacao, pastaAtualizador)) {
    MostraErro(d, "O diretório de instalação do Data Center não foi configurado.");
    return {};
  }
  if (!IdentificacaoCliente(identificacao)) {
    MostraErro(d,
               "Não foi possível obter a identificação do cliente no Active Directory.\r\n"
               "Uma mensagem foi gravada no arquivo LogError.txt");
    return {};
  }
  // The first two parts are joined with no separator, so the installation folder must arrive with
  // its trailing slash. The slash added here lets callers append file names directly.
  const std::string pasta = instalacao + identificacao + "/";
  if (!PastaExiste(pasta)) {
    MostraErro(d, "O diretório do cliente (" + pasta + ") não foi localizado.");
    return {};
  }
  return pasta;
}

}  // namespace

int ExecutaAtualizador(TAplicacao& aplicacao, const FrenteAtualizador& frente) {
  Dialogos& dialogos = aplicacao.dialogos();
  const std::string executavel = aplicacao.Executavel();
  const std::string pastaAtualizador = PastaDe(executavel);

  const std::string dir = PastaCliente(aplicacao, pastaAtualizador);
  if (dir.empty()) return 0;

  const std::string old = CaminhoOld(executavel);
  if (ArquivoExiste(old)) {
    // The result is not checked: a copy that cannot be deleted does not stop the start, and the
    // pause follows either way.
    std::remove(old.c_str());
    frente.pausa(std::chrono::milliseconds(1000));
  }

  if (aplicacao.ParamStr(1).empty()) {
    MostraErro(dialogos, "Este executável só poderá ser executado através de seu atalho");
    return 0;
  }
  // A first argument that is not a number throws here and goes to the caller, unlike the stored
  // port below, which is caught.
  const int numero = ParaInteiro(aplicacao.ParamStr(1));
  // The module table has rows 0 to 6 only.
  if (numero < 0 || numero >= static_cast<int>(ListaSistemas.size())) {
    MostraErro(dialogos, "O número do sistema (" + aplicacao.ParamStr(1) + ") não é válido.");
    return 0;
  }
  SistemaAtual = static_cast<uint8_t>(numero);

  // The limit is 1 because this process is itself counted. "D" as the second argument lets a
  // further instance start.
  if (ContaProcessos(NomeDe(executavel)) > 1 && aplicacao.ParamStr(2) != "D") {
    MostraErro(dialogos, "O sistema já foi inicializado!");
    return 0;
  }

  DefineFormatoDataCurta("dd/mm/yyyy");
  aplicacao.Title = "Atualizador Tarvex";
  const auto dm = TdmPrincipal::Cria(aplicacao, dir);
  // Set after Cria because it captures dm itself; the captures are references, so it must not be
  // called once this function has returned.
  dm->executaAcesso = [&](const std::string& pasta) {
    const Acesso acesso(
        dialogos, pasta, [&](const std::string& ip, int porta) { dm->Conecta(ip, porta); }, aplicacao.Title);
    return frente.executaAcesso(acesso);
  };

  const std::string cfg = dir + "acesso.cfg";
  const std::string ini = dir + "acesso.ini";
  if (!ArquivoExiste(cfg) && !ArquivoExiste(ini)) {
    dm->executaAcesso(dir);
    return 0;
  }

  const std::string& secao = ListaSistemas[SistemaAtual].Servidor;
  std::string ip;
  int porta;
  if (ArquivoExiste(cfg)) {
    const TBibConfigFile config(EsquemaAtualizador(), cfg, EdicaoServicosAtualizador());
    ip = config.LeValor(secao, "IP");
    try {
      porta = ParaInteiro(config.LeValor(secao, "Porta"));
    } catch (const EConvertError& e) {
      // A stored port that is not a number must not lock the user out: the
      // access window lets them type a good one.
      MostraErro(dialogos, e.what());
      dm->executaAcesso(dir);
      return 0;
    }
  } else {
    // Missing keys read as port 0 and an empty address. Once the values are saved to acesso.cfg,
    // the next start takes the branch above and no longer reads the ini.
    const TIniFile legado(ini);
    porta = legado.ReadInteger(secao, "PORTA", 0);
    ip = legado.ReadString(secao, "IP", "");
    TBibConfigFile config(EsquemaAtualizador(), cfg, EdicaoServicosAtualizador());
    config.DefineValor(secao, "IP", ip);
    config.DefineValor(secao, "Porta", std::to_string(porta));
    config.SalvaArquivo(cfg);
  }

  dm->Conecta(ip, porta);
  return 0;
}

}  // namespace tarvex
