#include "updater/core/Atualizador.h"

#include <optional>

#include "common/apl/ConfigFileServicos.h"
#include "common/apl/QZ_AplicatCaixas.h"
#include "common/config/BibConfigFile.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/DataHora.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/Texto.h"
#include "platform/system/ini/PerfilIni.h"
#include "updater/core/Acesso.h"
#include "updater/core/AtualizadorDefs.h"
#include "updater/core/AtualizadorFuncs.h"
#include "updater/core/DataCenter.h"
#include "updater/core/PrincipalDM.h"

namespace tarvex {

namespace {

constexpr std::string_view kTitulo = "Atualizador Tarvex";

// The client folder; empty after an error box (the program then ends).
std::string PastaCliente(Dialogos& d, const SistemaAtualizador& sistema,
                         const std::string& pastaAtualizador) {
  if (!sistema.existe(pastaAtualizador + "config.ini")) return pastaAtualizador;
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
  const std::string pasta = instalacao + identificacao + "/";
  if (!PastaExiste(pasta)) {
    MostraErro(d, "O diretório do cliente (" + pasta + ") não foi localizado.");
    return {};
  }
  return pasta;
}

// The address of the next run: as stored, or as the user typed it.
struct Endereco {
  std::string ip;
  int porta = 0;
  bool digitado = false;
};

// What ends the program after an address the user typed: an error of its run,
// or a port that is not a whole number. The text may quote the server, line
// breaks included.
void MostraErroDigitado(Dialogos& caixas, const std::exception& erro) {
  MostraErro(caixas, TextoServidor(erro.what(), Leiaute::Mantido), kTitulo);
}

// Asks for an address and stores it as typed; nothing when the question may
// not be asked or the user cancelled, or after the box of a port that is not
// a whole number (the program then ends).
std::optional<Endereco> PerguntaEndereco(FrenteAtualizador& frente, const Acesso& acesso) {
  if (!acesso.Permitido()) return std::nullopt;
  const std::optional<EnderecoDigitado> digitado = frente.PerguntaAcesso(acesso);
  if (!digitado) return std::nullopt;
  acesso.GravaAcesso(digitado->ip, digitado->porta);
  try {
    return Endereco{digitado->ip, ParaInteiro(digitado->porta), true};
  } catch (const EConvertError& e) {
    MostraErroDigitado(frente.Caixas(), e);
    return std::nullopt;
  }
}

// The stored address of the program's server section, from "acesso.cfg" or,
// when there is none, from "acesso.ini" (then moved into a new "acesso.cfg").
// Nothing after a box when the stored port is not a whole number.
std::optional<Endereco> EnderecoGravado(Dialogos& caixas, const SistemaAtualizador& sistema,
                                        const std::string& dir, const std::string& secao) {
  const std::string cfg = dir + "acesso.cfg";
  Endereco endereco;
  if (sistema.existe(cfg)) {
    const TBibConfigFile config(EsquemaAtualizador(), cfg, EdicaoServicosAtualizador());
    endereco.ip = config.LeValor(secao, "IP");
    try {
      endereco.porta = ParaInteiro(config.LeValor(secao, "Porta"));
    } catch (const EConvertError& e) {
      // A stored port that is not a number must not lock the user out: the
      // access question lets them type a good one.
      MostraErro(caixas, e.what());
      return std::nullopt;
    }
    return endereco;
  }
  const TIniFile legado(dir + "acesso.ini");
  endereco.porta = legado.ReadInteger(secao, "PORTA", 0);
  endereco.ip = legado.ReadString(secao, "IP", "");
  TBibConfigFile config(EsquemaAtualizador(), cfg, EdicaoServicosAtualizador());
  config.DefineValor(secao, "IP", endereco.ip);
  config.DefineValor(secao, "Porta", std::to_string(endereco.porta));
  // A file that cannot be written leaves the legacy one in use.
  static_cast<void>(config.SalvaArquivo(cfg));
  return endereco;
}

}  // namespace

std::string CaminhoOld(const std::string& caminho) {
  const size_t barra = caminho.find_last_of('/');
  const size_t ponto = caminho.find_last_of('.');
  const bool temExtensao = ponto != std::string::npos && (barra == std::string::npos || ponto > barra);
  return (temExtensao ? caminho.substr(0, ponto) : caminho) + ".old";
}

int ExecutaAtualizador(const AmbienteAtualizador& ambiente) {
  FrenteAtualizador& frente = ambiente.frente;
  Dialogos& caixas = frente.Caixas();
  const std::string& executavel = ambiente.processo.executavel;
  const std::vector<std::string>& argumentos = ambiente.processo.argumentos;
  const std::string primeiro = argumentos.empty() ? std::string() : argumentos[0];
  const std::string segundo = argumentos.size() < 2 ? std::string() : argumentos[1];

  // Without its own folder the updater has no place for its files: a
  // relative path would lead into the caller's working folder.
  if (executavel.empty()) {
    MostraErro(caixas, "Não foi possível localizar o diretório do atualizador.");
    return 0;
  }
  // The updater that handed over to this one lets the lock go as it ends;
  // this run takes it first thing, so that no start in between takes it.
  if (segundo == "D") ambiente.sistema.assumeInstancia(NomeDe(executavel));
  const std::string dir = PastaCliente(caixas, ambiente.sistema, PastaDe(executavel));
  if (dir.empty()) return 0;

  const std::string old = CaminhoOld(executavel);
  if (ambiente.sistema.existe(old)) {
    ambiente.sistema.remove(old);
    ambiente.sistema.pausa(std::chrono::milliseconds(1000));
  }

  if (primeiro.empty()) {
    MostraErro(caixas, "Este executável só poderá ser executado através de seu atalho");
    return 0;
  }
  const int numero = ParaInteiro(primeiro);
  // The module table has rows 0 to 6 only.
  if (numero < 0 || numero >= static_cast<int>(ListaSistemas.size())) {
    MostraErro(caixas, "O número do sistema (" + primeiro + ") não é válido.");
    return 0;
  }
  const auto sistema = static_cast<std::uint8_t>(numero);
  // A row without a server section (row 3 is empty) has no address to read
  // or store and no program to start.
  if (ListaSistemas[sistema].Servidor.empty()) {
    MostraErro(caixas, "O sistema número " + std::to_string(numero) + " não está configurado.");
    return 0;
  }

  // An updater started by the one it replaced goes on (it took the lock
  // above as soon as it could).
  if (segundo != "D" && !ambiente.sistema.reservaInstancia(NomeDe(executavel))) {
    MostraErro(caixas, "O sistema já foi inicializado!");
    return 0;
  }

  DefineFormatoDataCurta("dd/mm/yyyy");
  ContextoAtualizacao contexto;
  contexto.processo = ambiente.processo;
  contexto.sistema = sistema;
  contexto.dir = dir;
  contexto.transferencia = ambiente.transferencia;
  TdmPrincipal dm(contexto, frente, ambiente.canal, ambiente.sistema);
  const Acesso acesso(caixas, dir, sistema);

  std::optional<Endereco> endereco;
  if (!ambiente.sistema.existe(dir + "acesso.cfg") && !ambiente.sistema.existe(dir + "acesso.ini")) {
    endereco = PerguntaEndereco(frente, acesso);
  } else {
    endereco = EnderecoGravado(caixas, ambiente.sistema, dir, ListaSistemas[sistema].Servidor);
    if (!endereco) endereco = PerguntaEndereco(frente, acesso);
  }

  // One run per address, each after the one before has ended: an address
  // the user types is tried only once the failed run is over.
  while (endereco) {
    ResultadoExecucao resultado;
    try {
      resultado = dm.Conecta(endereco->ip, endereco->porta);
    } catch (const std::exception& e) {
      if (!endereco->digitado) throw;
      MostraErroDigitado(caixas, e);
      return 0;
    }
    if (resultado != ResultadoExecucao::ServidorInalcancavel && resultado != ResultadoExecucao::ErroServidor)
      break;
    endereco = PerguntaEndereco(frente, acesso);
  }
  return 0;
}

}  // namespace tarvex
