/*
 * Answers the updater's remote calls from a publish folder, with faults that a configuration file
 * can switch on. A connection thread takes each framed request to Responde, which runs the
 * registered handler through Atende and returns either bytes to send or silence. Answers about
 * files are rebuilt only when a listed file's state has changed; descriptions and finished answers
 * are cached under FMutexDescricoes, while FMutex guards the call log, the connections and the two
 * file services. Operations must be registered before Inicia, since connection threads read their
 * table without a lock. Para undoes Inicia, and the destructor calls it first.
 */
#include "tools/appserver/ServidorAplicacao.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <tuple>

#include "common/config/MD5.h"
#include "platform/net/server/ServidorArquivos.h"
#include "platform/remoting/ROIndyTCPChannel.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/DataHora.h"
#include "platform/system/core/Texto.h"
#include "platform/system/core/VersaoArquivo.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"

namespace tarvex {

namespace fs = std::filesystem;

// ---- Configuration ------------------------------------------------------------

namespace {

// An empty value counts as no, so "eco =" leaves the echo off. Any word outside the two sets
// raises instead of falling back to a default.
bool Sim(const std::string& v) {
  const std::string m = MaiusculasAscii(v);
  if (m == "SIM" || m == "1" || m == "TRUE" || m == "YES") return true;
  if (m == "NAO" || m == "NÃO" || m == "0" || m == "FALSE" || m == "NO" || m.empty()) return false;
  throw EConvertError("'" + v + "' is not a yes/no value");
}

// The whole text must be a number: for "12ms" the conversion stops at position 2 of 4, so the
// value is refused. The library's own exceptions for text without digits or out of range are
// swallowed, so that each failure ends in the same EConvertError.
int32_t Inteiro(const std::string& v) {
  try {
    size_t fim = 0;
    const long n = std::stol(v, &fim);
    if (fim == v.size() && n >= INT32_MIN && n <= INT32_MAX) return static_cast<int32_t>(n);
  } catch (const std::exception&) {
  }
  throw EConvertError("'" + v + "' is not a valid integer value");
}

// A time in milliseconds, above zero.
std::chrono::milliseconds Milissegundos(const std::string& v) {
  const int32_t n = Inteiro(v);
  if (n <= 0) throw EConvertError("'" + v + "' is not a number of milliseconds above zero");
  return std::chrono::milliseconds(n);
}

// Blank items are dropped and the rest trimmed: "a.dll, ,b.dll" gives two names, and an empty
// value gives an empty list.
std::vector<std::string> Lista(const std::string& v) {
  std::vector<std::string> r;
  std::stringstream s(v);
  std::string item;
  while (std::getline(s, item, ',')) {
    const std::string_view a = Apara(item);
    if (!a.empty()) r.emplace_back(a);
  }
  return r;
}

// Sets only the field the key names and leaves the others as they were, which lets an operation's
// faults be laid over a copy of the general ones. For the optional texts an empty value still
// counts as set: "excecao =" raises an exception with an empty message.
void AplicaFalha(FalhasServidor& f, const std::string& chave, const std::string& valor) {
  if (chave == "mensagem_erro")
    f.MensagemErro = valor;
  else if (chave == "excecao")
    f.Excecao = valor;
  else if (chave == "excecao_classe")
    f.ClasseExcecao = valor;
  else if (chave == "sem_resposta")
    f.SemResposta = Sim(valor);
  else if (chave == "modulo")
    f.Modulo = Inteiro(valor);
  else if (chave == "nao_existe")
    f.NaoExiste = Lista(valor);
  else if (chave == "md5_maiusculo")
    f.MD5Maiusculo = Sim(valor);
  else if (chave == "lista_vazia")
    f.ListaVazia = Sim(valor);
  else if (chave == "protocolo")
    f.Protocolo = Inteiro(valor);
  else if (chave == "porta_http")
    f.PortaHTTP = Inteiro(valor);
  else
    throw EConvertError("unknown key '" + chave + "' in a [falhas] section");
}

}  // namespace

// Reads the file line by line and raises at the first line it does not understand, so that a
// mistyped key or section cannot pass for a default. Only the per-operation faults wait until the
// end of the file.
ConfigServidor LeConfigServidor(const fs::path& arquivo) {
  std::ifstream in(arquivo);
  if (!in) throw EInOutError("Cannot open configuration file " + arquivo.string());
  const fs::path base = arquivo.parent_path();
  // Relative paths start from the configuration file's folder, not the working directory: "pub" in
  // /srv/site/appserver.ini is /srv/site/pub.
  auto relativo = [&](const std::string& v) { return fs::path(v).is_absolute() ? fs::path(v) : base / v; };
  ConfigServidor c;
  c.Publicacao = base;
  std::string secao, linha;
  std::vector<std::string> chavesFalhas;  // [falhas] keys are applied after every section is read
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> falhas;
  while (std::getline(in, linha)) {
    const std::string_view l = Apara(linha);
    // A comment takes a whole line; a ';' or '#' after a value stays part of the value.
    if (l.empty() || l[0] == ';' || l[0] == '#') continue;
    if (l.front() == '[') {
      if (l.back() != ']') throw EConvertError("malformed section line: " + std::string(l));
      // The section keeps its letter case here, because an operation's name taken from it is later
      // matched exactly; the lower-case copy serves only to recognise the kind of section.
      secao = std::string(Apara(l.substr(1, l.size() - 2)));
      const std::string s = Minusculas(secao);
      if (s != "servidor" && s != "falhas" && s != "tftp" && s.rfind("programa ", 0) != 0 &&
          s.rfind("falhas ", 0) != 0)
        throw EConvertError("unknown section [" + secao + "]");
      continue;
    }
    // The first '=' divides the line, so a value may itself contain others.
    const auto igual = l.find('=');
    if (igual == std::string_view::npos) throw EConvertError("line without '=': " + std::string(l));
    const std::string chave = Minusculas(Apara(l.substr(0, igual)));
    const std::string valor(Apara(l.substr(igual + 1)));
    const std::string s = Minusculas(secao);
    if (s == "servidor") {
      if (chave == "publicacao")
        c.Publicacao = relativo(valor);
      else if (chave == "host")
        c.Host = valor;
      else if (chave == "porta")
        c.Porta = Inteiro(valor);
      else if (chave == "log")
        c.Log = valor.empty() ? fs::path() : relativo(valor);
      else if (chave == "atualizador")
        c.Atualizador = valor;
      else if (chave == "eco")
        c.Eco = Sim(valor);
      else if (chave == "bytes_por_segundo")
        c.BytesPorSegundo = Inteiro(valor);
      else
        throw EConvertError("unknown key '" + chave + "' in [servidor]");
    } else if (s.rfind("programa ", 0) == 0) {
      if (chave != "arquivos") throw EConvertError("unknown key '" + chave + "' in [" + secao + "]");
      // The number after the nine characters of "programa " is the system that clients send:
      // "[programa 3]" fills entry 3. A second "arquivos" line for the same number replaces the
      // first.
      c.Programas[Inteiro(std::string(Apara(s.substr(9))))] = Lista(valor);
    } else if (s == "falhas") {
      AplicaFalha(c.Falhas, chave, valor);
    } else if (s.rfind("falhas ", 0) == 0) {
      // Taken from the section as written, not from its lower-case copy: FalhasDe looks the
      // operation up by the exact name in the request.
      falhas.push_back({std::string(Apara(secao.substr(7))), {chave, valor}});
    } else if (s == "tftp") {
      if (chave == "silencio_apos_blocos")
        c.TftpSilencioAposBlocos = Inteiro(valor);
      else if (chave == "erro")
        c.TftpErro = valor;
      else if (chave == "retransmissao_ms")
        c.TftpRetransmissao = Milissegundos(valor);
      else if (chave == "desistencia_ms")
        c.TftpDesistencia = Milissegundos(valor);
      else
        throw EConvertError("unknown key '" + chave + "' in [tftp]");
    } else {
      // Reached by a key that stands above the first section header, as headers with unknown names
      // were refused when read.
      throw EConvertError("unknown section [" + secao + "]");
    }
  }
  // An operation's own faults start from the general ones.
  for (const auto& [operacao, kv] : falhas) {
    // The general faults are copied at an operation's first key only; its later keys change that
    // same copy. With "modulo = 2" under [falhas] and "lista_vazia = sim" under [falhas
    // AutoAtualiza], AutoAtualiza gets both, whichever section comes first in the file.
    auto [it, novo] = c.FalhasPorOperacao.try_emplace(operacao, c.Falhas);
    AplicaFalha(it->second, kv.first, kv.second);
  }
  return c;
}

// ---- Answers --------------------------------------------------------------------

namespace {

// Size and time alone would miss a file replaced by another of equal size and date; the inode and
// device tell the two apart.
bool MesmoEstado(const EstadoArquivo& a, const EstadoArquivo& b) {
  return a.tamanho == b.tamanho && a.modificacao == b.modificacao && a.inode == b.inode &&
         a.dispositivo == b.dispositivo;
}

// Same name, leading to a file in the same state (or to none in both).
template <class A>
bool MesmoArquivo(const A& a, const A& b) {
  return a.nome == b.nome && a.estado.has_value() == b.estado.has_value() &&
         (!a.estado || MesmoEstado(*a.estado, *b.estado));
}

// Every plain file of the publish folder but the updater's, by name.
std::vector<ArquivoEncontrado> TodosOsArquivos(const fs::path& publicacao, const std::string& exceto) {
  std::vector<ArquivoEncontrado> r = ListaArquivos(publicacao.string());
  std::erase_if(r, [&](const ArquivoEncontrado& a) {
    return !a.estado || !a.estado->regular || IguaisSemCaixa(a.nome, exceto);
  });
  // Sorted through their places: only the names are compared and each entry
  // moves once.
  std::vector<std::size_t> ordem(r.size());
  std::iota(ordem.begin(), ordem.end(), std::size_t{0});
  std::sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) { return r[a].nome < r[b].nome; });
  std::vector<ArquivoEncontrado> ordenados;
  ordenados.reserve(r.size());
  for (const std::size_t i : ordem) ordenados.push_back(std::move(r[i]));
  return ordenados;
}

// A port free for both TCP and UDP on the host, for the file services, and
// the TCP socket that holds it. The file services start and stop on it many
// times, and a port left free in between may be taken by any connection or
// server of the machine; the socket, bound with address reuse and never
// listening, keeps the system from giving the port to anyone else and lets an
// HTTP file service, bound with address reuse too, listen on it.
std::pair<int, int> ReservaPortaLivre(const std::string& host) {
  // The address starts with port zero, so the system picks a free TCP port. It may be taken for
  // UDP, in which case the socket is closed and another pick is made, up to 50 times.
  for (int tentativa = 0; tentativa < 50; ++tentativa) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int um = 1;
    ::setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    socklen_t n = sizeof a;
    // getsockname writes the chosen port back into the address, so the UDP bind below tries that
    // same number.
    if (::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      ::close(tcp);
      continue;
    }
    int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool livre = ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(udp);
    // The TCP socket is handed over open and the caller must close it; here it ends up in
    // FReservaArquivos, which Para closes. The UDP socket was only a test and is already closed.
    if (livre) return {ntohs(a.sin_port), tcp};
    ::close(tcp);
  }
  throw EOSError("No free port for the file services");
}

}  // namespace

// An answer that keeps its bytes sets `chave` and `arquivos`; one found kept
// sets `pronta`.
struct ServidorAplicacao::ContextoResposta {
  std::optional<std::vector<uint8_t>> pronta;  // an answer kept, to send as it is
  std::string chave;                           // where to keep the answer made
  std::vector<ArquivoResposta> arquivos;
};
// Lets ResponderAtualizador reach the context of the request being answered without passing it
// through every handler. Each connection thread has its own pointer, so simultaneous requests do
// not mix, and it is null outside a call to Atende.
thread_local ServidorAplicacao::ContextoResposta* ServidorAplicacao::FContextoResposta = nullptr;

ServidorAplicacao::ServidorAplicacao(ConfigServidor config) : FConfig(std::move(config)) {
  InicializaSrvTarvexBib_Lib_Intf();
  RegistraAtualizador();
}

ServidorAplicacao::~ServidorAplicacao() {
  // The connection threads must be gone before the interface library is finalised, since they
  // build their answers from its types.
  Para();
  FinalizaSrvTarvexBib_Lib_Intf();
}

// An operation with its own entry uses that alone; the general faults were already merged into it
// when the configuration was read. The reference points into FConfig.
const FalhasServidor& ServidorAplicacao::FalhasDe(const std::string& operacao) const {
  auto it = FConfig.FalhasPorOperacao.find(operacao);
  return it != FConfig.FalhasPorOperacao.end() ? it->second : FConfig.Falhas;
}

// Connection threads call this at the same time, and the lock keeps their lines whole and in one
// order in memory, file and console. It takes FMutex itself, so it must be called without it. The
// log is opened and closed for each line, which puts the line in the file before the call returns.
void ServidorAplicacao::Registra(const std::string& linha) {
  std::lock_guard trava(FMutex);
  FChamadas.push_back(linha);
  if (!FConfig.Log.empty()) {
    std::ofstream log(FConfig.Log, std::ios::app);
    log << linha << '\n';
  }
  if (FConfig.Eco) std::cout << linha << std::endl;
}

std::vector<std::string> ServidorAplicacao::Chamadas() const {
  std::lock_guard trava(FMutex);
  return FChamadas;
}

// Zero means that the service is not running. The lock is needed because a start or finalisation
// on another thread may destroy the service meanwhile.
int ServidorAplicacao::PortaHttpAtiva() const {
  std::lock_guard trava(FMutex);
  return FHttp ? FHttp->Porta() : 0;
}

int ServidorAplicacao::PortaTftpAtiva() const {
  std::lock_guard trava(FMutex);
  return FTftp ? FTftp->Porta() : 0;
}

// Turns one request into the bytes to send, or into nothing when the client is to be left waiting.
// A request that cannot be read and a handler that raises both produce an exception message, so
// the client still gets an answer.
std::optional<std::vector<uint8_t>> ServidorAplicacao::Responde(std::span<const uint8_t> bytes) {
  TROBinMessage pedido, resposta;
  std::string interface, operacao;
  // Filled as far as the request can be read; for a malformed one they may still be empty when the
  // exception answer is built.
  try {
    pedido.LoadFromWire(bytes);
    interface = pedido.InterfaceName();
    operacao = pedido.MessageName();
    if (pedido.Kind() != TROTipoMensagem::Pedido) throw EROException("Not a request");
  } catch (const std::exception& e) {
    Registra(std::string("(malformed request: ") + e.what() + ")");
    resposta.InitializeException(interface, operacao, "EROException", e.what());
    resposta.Finalize();
    return resposta.WireBytes();
  }
  const FalhasServidor& falhas = FalhasDe(operacao);
  ContextoResposta contexto;
  FContextoResposta = &contexto;
  // An answer that became an exception is neither an answer kept nor one to
  // keep.
  try {
    resposta.InitializeReply(interface, operacao);
    Atende(pedido, resposta, falhas);
  } catch (const std::exception& e) {
    resposta.InitializeException(interface, operacao, "Exception", e.what());
    contexto = {};
  }
  // The context lives in this call's stack frame, so the pointer must not outlast it.
  FContextoResposta = nullptr;
  // Tested after the handler has run, so an unanswered call still appears in the log. It comes
  // before the configured exception, so silence wins when both are set, and it leaves before
  // anything is stored.
  if (falhas.SemResposta) return std::nullopt;
  if (falhas.Excecao) {
    resposta.InitializeException(interface, operacao, falhas.ClasseExcecao, *falhas.Excecao);
    contexto = {};
  }
  // The kept bytes replace `resposta`, into which the handler wrote no result in this case.
  if (contexto.pronta) return std::move(*contexto.pronta);
  resposta.Finalize();
  // The key is set only when the handler found no matching kept answer. Storing under it replaces
  // the older answer for the same operation and system, so there is one entry for each pair.
  if (!contexto.chave.empty()) {
    std::lock_guard trava(FMutexDescricoes);
    FRespostas[contexto.chave] = {std::move(contexto.arquivos), resposta.WireBytes()};
  }
  return resposta.WireBytes();
}

// The key joins both names, as in "srvAtualizador.AutoAtualiza"; registering the same pair again
// replaces the handler. No lock is taken, so this must not run while connections are being served.
void ServidorAplicacao::RegistraOperacao(const std::string& interface, const std::string& operacao,
                                         TratadorOperacao tratador) {
  FOperacoes[interface + "." + operacao] = std::move(tratador);
}

// Finds the handler by interface and operation and writes one log line for the call, such as
// "srvAtualizador.AutoAtualiza(2)". An unknown operation is logged with "(?)" and raised, which
// Responde turns into an exception answer.
void ServidorAplicacao::Atende(TROBinMessage& pedido, TROBinMessage& resposta, const FalhasServidor& falhas) {
  const std::string chamada = pedido.InterfaceName() + "." + pedido.MessageName();
  auto it = FOperacoes.find(chamada);
  if (it == FOperacoes.end()) {
    Registra(chamada + "(?)");
    throw EROException("Unknown operation " + chamada);
  }
  // The call is logged whether its handler completes or raises.
  std::string argumentos = "?";
  try {
    // The handler fills `argumentos` once it has read them; if reading fails, the log shows the
    // initial "?".
    it->second(pedido, resposta, falhas, argumentos);
  } catch (...) {
    Registra(chamada + "(" + argumentos + ")");
    throw;
  }
  Registra(chamada + "(" + argumentos + ")");
}

// A start on the port the service runs on joins it; a start on another port
// moves the service there. Each start counts until it is finalised.
void ServidorAplicacao::IniciaServicoArquivos(bool http, int porta) {
  std::lock_guard trava(FMutex);
  if (http) {
    if (!FHttp || FHttp->Porta() != porta) {
      // The count is raised only after the service exists, so a start whose construction raises is
      // not counted. Starts counted on the former port carry over to the new one.
      FHttp.reset();
      FHttp = std::make_unique<ServidorHttpArquivos>(FConfig.Publicacao, porta, FConfig.Host);
      FHttp->DefineTaxaMaxima(FConfig.BytesPorSegundo);
    }
    ++FIniciosHttp;
    return;
  }
  if (!FTftp || FTftp->Porta() != porta) {
    FTftp.reset();
    FTftp = std::make_unique<ServidorTftpArquivos>(FConfig.Publicacao, porta, FConfig.Host);
    FalhasTftp f;
    f.silencioAposBlocos = FConfig.TftpSilencioAposBlocos;
    f.erro = FConfig.TftpErro;
    FTftp->DefineFalhas(f);
    TemposTftp tempos;
    // Only the times given in the configuration replace the service's own defaults.
    if (FConfig.TftpRetransmissao) tempos.retransmissao = *FConfig.TftpRetransmissao;
    if (FConfig.TftpDesistencia) tempos.desistencia = *FConfig.TftpDesistencia;
    FTftp->DefineTempos(tempos);
    FTftp->DefineTaxaMaxima(FConfig.BytesPorSegundo);
  }
  ++FIniciosTftp;
}

// The service stops with the last start finalised. A finalisation without a
// start (a client whose start failed) changes nothing.
void ServidorAplicacao::FinalizaServicoArquivos(bool http) {
  std::lock_guard trava(FMutex);
  // After two starts the first finalisation takes the count from 2 to 1 and returns; the second
  // reaches 0 and stops the service. One more finds 0, leaves it there and resets an empty
  // pointer.
  int& inicios = http ? FIniciosHttp : FIniciosTftp;
  if (inicios > 0) --inicios;
  if (inicios > 0) return;
  if (http)
    FHttp.reset();
  else
    FTftp.reset();
}

// Ties the six operations of the interface to this object. The two that describe files share one
// handler, and the start and finalise pairs differ only in the `http` flag; the operations named
// "FTP" drive the TFTP service.
void ServidorAplicacao::RegistraAtualizador() {
  const std::string srv = "srvAtualizador";
  for (const char* op : {"AtualizaCliente", "AutoAtualiza"}) {
    RegistraOperacao(srv, op,
                     [this, op = std::string(op)](TROBinMessage& p, TROBinMessage& r, const FalhasServidor& f,
                                                  std::string& args) {
                       const int sistema = p.ReadEnumerated("Sistema", kQuantosTSistema);
                       // Set before the answer is made, so the log shows the system even if making
                       // it fails.
                       args = std::to_string(sistema);
                       ResponderAtualizador(op, sistema, r, f);
                     });
  }
  for (bool http : {true, false}) {
    RegistraOperacao(
        srv, http ? "IniciaSrvHTTP" : "IniciaSrvFTP",
        [this, http](TROBinMessage& p, TROBinMessage&, const FalhasServidor& f, std::string& args) {
          const int porta = p.ReadInteger("Porta");
          args = std::to_string(porta);
          // A call that is to fail or go unanswered starts nothing.
          if (!f.Excecao && !f.SemResposta) IniciaServicoArquivos(http, porta);
        });
    RegistraOperacao(
        srv, http ? "FinalizaSrvHTTP" : "FinalizaSrvFTP",
        [this, http](TROBinMessage&, TROBinMessage&, const FalhasServidor& f, std::string& args) {
          // This call has no argument to show: the log gets "()" instead of the "(?)" that marks
          // arguments not read.
          args.clear();
          if (!f.Excecao && !f.SemResposta) FinalizaServicoArquivos(http);
        });
  }
}

// Returns the version, date and digest of a file, reading it again only when its state differs
// from the one remembered for that path. The result is a copy, so it stays valid when another
// thread replaces the entry.
ServidorAplicacao::Descricao ServidorAplicacao::Descreve(const std::string& caminho,
                                                         const EstadoArquivo& estado) {
  {
    // Held for the lookup only. Reading and hashing run without the lock, so a large file does not
    // hold up other requests; two threads may then describe the same file, and the later one's
    // result is kept.
    std::lock_guard trava(FMutexDescricoes);
    auto it = FDescricoes.find(caminho);
    if (it != FDescricoes.end() && MesmoEstado(it->second.estado, estado)) return it->second;
  }
  // One open for the version, the date and the digest, so that all three
  // speak of the same file, and the state kept is the one they were read from.
  const ArquivoAberto arquivo(caminho);
  Descricao d;
  // The file may have changed since the caller read its state, so the state of the opened file is
  // preferred; the caller's is used only when the file could not be opened.
  d.estado = arquivo.Aberto() ? arquivo.Estado() : estado;
  d.versao = LeVersaoArquivo(arquivo);
  // The date as the suite's server gives it: local time, DOS two-second resolution.
  d.data = DeDataHoraDos(ParaDataHoraDos(DeTempoSistema(d.estado.modificacao)));
  d.md5 = MD5ToHex(MD5DigestOfFile(arquivo));
  std::lock_guard trava(FMutexDescricoes);
  FDescricoes[caminho] = d;
  return d;
}

// Where the updater finds a file: the name relative to the client folder.
std::unique_ptr<TInfoArquivo> ServidorAplicacao::InfoArquivo(const ArquivoResposta& arquivo,
                                                             const FalhasServidor& falhas) {
  auto info = std::make_unique<TInfoArquivo>();
  info->SetNome(arquivo.nome);
  bool negado = false;
  // "*" denies every file; other names match without regard to case. A denied file that is really
  // there is announced as absent, yet its version, date, digest and size are still filled in
  // below.
  for (const auto& n : falhas.NaoExiste) negado = negado || n == "*" || IguaisSemCaixa(n, arquivo.nome);
  info->SetExiste(arquivo.estado && !negado);
  info->GetVersao();  // 0.0.0.0 unless the file says otherwise
  if (!arquivo.estado) return info;
  // Entries from the folder listing carry no path, so theirs is built here from the publish folder
  // and the name.
  const Descricao d = Descreve(
      arquivo.caminho ? *arquivo.caminho : (FConfig.Publicacao / arquivo.nome).string(), *arquivo.estado);
  if (d.versao) {
    info->GetVersao()->SetMajor(d.versao->principal);
    info->GetVersao()->SetMinor(d.versao->secundaria);
    info->GetVersao()->SetRelease(d.versao->revisao);
    info->GetVersao()->SetBuild(d.versao->compilacao);
  }
  if (d.data) info->SetData(*d.data);
  info->SetMD5(falhas.MD5Maiusculo ? MaiusculasAscii(d.md5) : d.md5);
  // The size comes from the description, not from the state read earlier, so that it belongs to
  // the same content as the digest.
  info->SetTamanho(static_cast<int64_t>(d.estado.tamanho));
  return info;
}

// Collects the files to announce, reads their states, and then either points Responde to a kept
// answer or describes each file and writes the result. Configured faults take the place of the
// normal values field by field.
void ServidorAplicacao::ResponderAtualizador(const std::string& op, int sistema, TROBinMessage& resposta,
                                             const FalhasServidor& falhas) {
  TInfoAtualizador info;
  info.SetModulo(falhas.Modulo.value_or(sistema));
  info.SetMensagemErro(falhas.MensagemErro.value_or(""));
  info.SetProtocolo(falhas.Protocolo.value_or(0));
  info.SetPortaHTTP(falhas.PortaHTTP.value_or(FPortaArquivos));
  // With an empty list forced, the context is left untouched, so such an answer is neither taken
  // from the kept ones nor stored.
  if (!falhas.ListaVazia) {
    std::vector<ArquivoResposta> arquivos;
    const auto porNome = [&](const std::string& nome) {
      // A name for which no path under the publish folder is obtained stays in the list without
      // path or state, and goes out as absent.
      const auto caminho = CaminhoSobRaiz(FConfig.Publicacao, nome);
      arquivos.push_back({nome, caminho ? std::optional(caminho->string()) : std::nullopt, std::nullopt});
    };
    // A self-update offers the updater alone, whatever the system. For a client update, a system
    // without a [programa] section gets an empty list.
    if (op == "AutoAtualiza") {
      porNome(FConfig.Atualizador);
    } else if (auto it = FConfig.Programas.find(sistema); it != FConfig.Programas.end()) {
      for (const auto& n : it->second) {
        if (n != "*") {
          porNome(n);
          continue;
        }
        // "*" is expanded where it stands, so "b.dll, *" announces b.dll first and then the
        // folder's files in name order.
        std::vector<ArquivoEncontrado> todos = TodosOsArquivos(FConfig.Publicacao, FConfig.Atualizador);
        arquivos.reserve(arquivos.size() + todos.size());
        for (auto& p : todos) {
          if (p.link) {
            porNome(p.nome);  // a link may lead out of the folder
          } else {
            // The listing already gave the state, so with no path set the loop below does not read
            // it again.
            arquivos.push_back({std::move(p.nome), std::nullopt, p.estado});
          }
        }
      }
    }
    for (auto& a : arquivos) {
      if (a.caminho) a.estado = LeEstadoArquivo(*a.caminho);
      // A folder or other special file under a published name counts as absent.
      if (a.estado && !a.estado->regular) a.estado.reset();
    }
    // Nothing changed since the last answer: it is sent again as it was.
    if (FContextoResposta) {
      // The key is, for example, "AtualizaCliente 3". The faults need no place in it, because they
      // are chosen by the operation's name. The lock ends with this block, before InfoArquivo
      // leads to Descreve, which takes the same mutex.
      const std::string chave = op + " " + std::to_string(sistema);
      std::lock_guard trava(FMutexDescricoes);
      auto it = FRespostas.find(chave);
      // With both ends given, the comparison also fails when the lists differ in length, so an
      // added or removed file makes a new answer.
      if (it != FRespostas.end() &&
          std::equal(it->second.arquivos.begin(), it->second.arquivos.end(), arquivos.begin(), arquivos.end(),
                     [](const auto& a, const auto& b) { return MesmoArquivo(a, b); })) {
        FContextoResposta->pronta = it->second.bytes;
        return;
      }
      FContextoResposta->chave = chave;
    }
    TInfoArquivos* lista = info.GetArquivos();
    lista->Resize(static_cast<int>(arquivos.size()));
    // The states in `arquivos` were read before these descriptions. If a file changes in between,
    // the answer is kept with the older state, so the next request finds a difference and makes it
    // again.
    for (size_t i = 0; i < arquivos.size(); ++i)
      lista->SetItem(static_cast<int>(i), InfoArquivo(arquivos[i], falhas));
    // The files this answer was made of, kept with it.
    if (FContextoResposta) FContextoResposta->arquivos = std::move(arquivos);
  }
  resposta.WriteStruct("Result", &info);
}

// ---- Listening --------------------------------------------------------------------

void ServidorAplicacao::Inicia() {
  // Every answer describes the files of the publish folder and every transfer
  // serves from it: without the folder each file would go out as absent and
  // a mistyped name would show only as the updater's download errors.
  std::error_code erro;
  // The form with an error code does not throw: a missing folder comes back as a status, which
  // lets the message tell a missing path from one that is not a folder.
  const fs::file_status estado = fs::status(FConfig.Publicacao, erro);
  if (!fs::is_directory(estado)) {
    const std::string pasta = "\"" + fs::absolute(FConfig.Publicacao).lexically_normal().string() + "\"";
    throw EInOutError("The publish folder " + pasta +
                      (fs::exists(estado) ? " is not a folder" : " does not exist"));
  }
  // A configured port is announced as given and nothing is reserved for it; otherwise a free one
  // is found and held until Para.
  FPortaArquivos = FConfig.Falhas.PortaHTTP.value_or(0);
  if (FPortaArquivos == 0) std::tie(FPortaArquivos, FReservaArquivos) = ReservaPortaLivre(FConfig.Host);
  FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int um = 1;
  ::setsockopt(FEscuta, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the system choose; getsockname below then puts the real number in the address,
  // from which FPorta is taken.
  a.sin_port = htons(static_cast<uint16_t>(FConfig.Porta));
  if (::inet_pton(AF_INET, FConfig.Host.c_str(), &a.sin_addr) != 1)
    throw EOSError("Invalid host " + FConfig.Host);
  socklen_t n = sizeof a;
  if (::bind(FEscuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FEscuta, 16) != 0 ||
      ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    // The error text is copied before the socket is closed, as closing may change errno.
    const std::string erro = std::strerror(errno);
    ::close(FEscuta);
    FEscuta = -1;
    throw EOSError("Cannot listen on " + FConfig.Host + ":" + std::to_string(FConfig.Porta) + ": " + erro);
  }
  FPorta = ntohs(a.sin_port);
  if (::pipe2(FPipeParada, O_CLOEXEC) != 0) throw EOSError("Cannot create the stop pipe");
  // Cleared so that the server can start again after Para. The thread comes last because it uses
  // the listening socket and the stop pipe at once.
  FParando = false;
  FAceitador = std::thread([this] { Aceita(); });
}

// Waits on the listening socket and the stop pipe together, without a time limit, so it wakes for
// a client or for Para and does not have to poll at intervals.
void ServidorAplicacao::Aceita() {
  for (;;) {
    pollfd p[2] = {{FEscuta, POLLIN, 0}, {FPipeParada[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents || FParando) return;
    const int c = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // Covers both the sweep of ended connections and the creation of the new thread, so Para
    // cannot take the list between an entry's insertion and its thread's start.
    std::lock_guard trava(FMutex);
    RecolheConexoes();
    // The thread keeps a reference to this entry. The container is a list, so the reference holds
    // while other entries are added or erased, and also when Para swaps the list out.
    LinhaConexao& conexao = FConexoes.emplace_back();
    conexao.linha = std::thread([this, c, &conexao] {
      Conexao(c);
      // Set as the thread's last act, so a join made after seeing it waits hardly at all.
      conexao.terminou = true;
    });
  }
}

// Joins the threads of the connections that have ended (FMutex held).
void ServidorAplicacao::RecolheConexoes() {
  // Runs at each new connection, so ended threads stay in the list until the next client arrives
  // or Para joins them.
  for (auto it = FConexoes.begin(); it != FConexoes.end();) {
    if (it->terminou) {
      it->linha.join();
      it = FConexoes.erase(it);
    } else {
      ++it;
    }
  }
}

// Owns the socket and closes it on every way out. Requests on one connection are answered one
// after another, until the client leaves, a frame does not arrive, a fault asks for silence or the
// server stops.
void ServidorAplicacao::Conexao(int fd) {
  try {
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {FPipeParada[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
      if (p[1].revents || FParando) break;
      // After an interrupted poll both results are still the zeros they were set to, so the loop
      // simply waits again.
      if (!p[0].revents) continue;
      auto pedido = RecebeQuadro(fd, 10000);
      if (!pedido) break;
      auto resposta = Responde(*pedido);
      if (!resposta) {
        // Silence: hold the connection until the client gives up or the server stops.
        pollfd q[2] = {{fd, POLLIN, 0}, {FPipeParada[0], POLLIN, 0}};
        while (::poll(q, 2, -1) < 0 && errno == EINTR) {
        }
        break;
      }
      EnviaQuadro(fd, *resposta, 10000);
    }
  } catch (const std::exception&) {
    // A broken connection ends only itself.
  }
  ::close(fd);
}

// May be called repeatedly, or without a successful Inicia: the threads are stopped only if the
// socket is open, while the file services and the reserved port are released in any case.
void ServidorAplicacao::Para() {
  if (FEscuta >= 0) {
    FParando = true;
    // No thread reads this byte, so the pipe stays readable and one write wakes the acceptor and
    // all the connections.
    const char x = 1;
    (void)!::write(FPipeParada[1], &x, 1);
    // The acceptor ends first; after that no connection can be added to the list taken below.
    if (FAceitador.joinable()) FAceitador.join();
    std::list<LinhaConexao> conexoes;
    {
      std::lock_guard trava(FMutex);
      // The list is taken under the lock but joined without it: a connection finishing its request
      // needs FMutex to log the call or to change a file service, and would otherwise wait for
      // this thread forever.
      conexoes.swap(FConexoes);
    }
    for (auto& c : conexoes) c.linha.join();
    ::close(FEscuta);
    ::close(FPipeParada[0]);
    ::close(FPipeParada[1]);
    FEscuta = -1;
  }
  // The file services go after the connection threads, when no request is left that could start
  // one again.
  std::lock_guard trava(FMutex);
  FHttp.reset();
  FTftp.reset();
  FIniciosHttp = 0;
  FIniciosTftp = 0;
  if (FReservaArquivos >= 0) {
    ::close(FReservaArquivos);
    FReservaArquivos = -1;
  }
}

}  // namespace tarvex
