// The application-server stand-in: answers the update service's remote calls
// from a publish folder, starts and stops HTTP and TFTP file services over
// that folder, and logs every call it receives, in order. Its configuration
// file (docs in README.md, "Application-server stand-in") can make it answer
// with the faults the updater's tests need.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/remoting/ROBinMessage.h"
#include "platform/system/core/ArquivoAberto.h"
#include "platform/system/core/DataHora.h"
#include "platform/system/core/VersaoArquivo.h"

namespace tarvex {

class ServidorHttpArquivos;
class ServidorTftpArquivos;
class TInfoArquivo;

// Faults of an answer. Those of section [falhas] apply to every operation;
// those of [falhas <Operação>] replace them for that operation.
struct FalhasServidor {
  std::optional<std::string> MensagemErro;  // MensagemErro of the answer
  std::optional<std::string> Excecao;       // answer with a server exception of this text
  std::string ClasseExcecao = "Exception";  // its class name
  bool SemResposta = false;                 // read the request, never answer
  std::optional<int32_t> Modulo;            // Modulo other than the number asked
  std::vector<std::string> NaoExiste;       // names sent with Existe false ("*": all)
  bool MD5Maiusculo = false;                // digests in upper case
  bool ListaVazia = false;                  // no files at all
  std::optional<int32_t> Protocolo;         // 0 HTTP (default), other TFTP
  std::optional<int32_t> PortaHTTP;         // port announced to the client
};

struct ConfigServidor {
  std::filesystem::path Publicacao;  // the publish folder
  std::string Host = "127.0.0.1";
  int Porta = 0;                                      // remote calls; 0 lets the system choose
  std::filesystem::path Log;                          // call log file; empty: none
  std::string Atualizador = "Atualizador.exe";        // the updater's own file
  std::map<int, std::vector<std::string>> Programas;  // files per program number ("*": every file)
  FalhasServidor Falhas;
  std::map<std::string, FalhasServidor> FalhasPorOperacao;
  std::optional<int> TftpSilencioAposBlocos;
  std::optional<std::string> TftpErro;
  // How long the TFTP service waits for a client that does not acknowledge:
  // the time before it sends a packet again and the time after which it gives
  // up on the transfer (unset: the file server's own, 1 s and 5 s).
  std::optional<std::chrono::milliseconds> TftpRetransmissao;
  std::optional<std::chrono::milliseconds> TftpDesistencia;
  bool Eco = false;  // also print each call on standard output
  // Pace of each HTTP answer and TFTP transfer, in bytes per second (0: no
  // limit), so that a person or a test can watch a small file arrive.
  std::int64_t BytesPorSegundo = 0;
};

// Reads the configuration file; relative paths are taken from the file's
// folder. Raises EInOutError when the file cannot be read and EConvertError
// for a value of the wrong form.
ConfigServidor LeConfigServidor(const std::filesystem::path& arquivo);

// Answers one operation: reads the request's parameters, writes the reply's
// values and sets `argumentos` to the text logged between the parentheses of
// the call ("5", "8080", ""). Raising a kit error answers a server exception.
using TratadorOperacao = std::function<void(TROBinMessage& pedido, TROBinMessage& resposta,
                                            const FalhasServidor& falhas, std::string& argumentos)>;

class ServidorAplicacao {
 public:
  explicit ServidorAplicacao(ConfigServidor config);
  ~ServidorAplicacao();
  ServidorAplicacao(const ServidorAplicacao&) = delete;
  ServidorAplicacao& operator=(const ServidorAplicacao&) = delete;

  // Starts listening for remote calls; raises EInOutError, naming the folder,
  // when the publish folder does not exist or is not a folder, and EOSError
  // when it cannot listen.
  void Inicia();
  int Porta() const { return FPorta; }
  // The port announced as PortaHTTP (configured, or chosen free at start-up).
  int PortaArquivos() const { return FPortaArquivos; }
  // Stops listening, ends every connection and stops the file services.
  void Para();

  // Adds or replaces the handler of an operation. The update service's six
  // operations are there from construction; other services join the same way.
  // Call before Inicia().
  void RegistraOperacao(const std::string& interface, const std::string& operacao, TratadorOperacao tratador);

  // One request in, its reply out; nothing when the configuration says the
  // call goes unanswered. Used by the connections and, in process, by tests.
  std::optional<std::vector<uint8_t>> Responde(std::span<const uint8_t> pedido);

  // The calls received so far, one line each: "srvAtualizador.AtualizaCliente(5)".
  std::vector<std::string> Chamadas() const;
  // Ports the file services run on now (0: stopped). A service runs from the
  // first start (IniciaSrvHTTP, IniciaSrvFTP) until every start has been
  // finalised, so that one client's end does not cut another's transfer.
  int PortaHttpAtiva() const;
  int PortaTftpAtiva() const;

 private:
  const FalhasServidor& FalhasDe(const std::string& operacao) const;
  void Registra(const std::string& linha);
  void Atende(TROBinMessage& pedido, TROBinMessage& resposta, const FalhasServidor& falhas);
  void RegistraAtualizador();
  void IniciaServicoArquivos(bool http, int porta);
  void FinalizaServicoArquivos(bool http);
  void ResponderAtualizador(const std::string& operacao, int sistema, TROBinMessage& resposta,
                            const FalhasServidor& falhas);
  void Aceita();
  void Conexao(int fd);
  void RecolheConexoes();

  // What the update service says of a published file, and of which state of
  // it (size, last-write time, inode): a file is hashed again only when that
  // state changed since it was last described.
  struct Descricao {
    EstadoArquivo estado;
    std::optional<NumerosVersao> versao;
    std::optional<DateTime> data;
    std::string md5;
  };
  // A file of an answer: the name, the file it leads to when that is not
  // simply the name under the publish folder, and that file's state now (none
  // when the name is refused or names no plain file).
  struct ArquivoResposta {
    std::string nome;
    std::optional<std::string> caminho;
    std::optional<EstadoArquivo> estado;
  };
  // The description of the file in the state given.
  Descricao Descreve(const std::string& caminho, const EstadoArquivo& estado);
  std::unique_ptr<TInfoArquivo> InfoArquivo(const ArquivoResposta& arquivo, const FalhasServidor& falhas);
  // The bytes of the last answer to an operation for a program, with the
  // files and states it was made of: the same files in the same states give
  // the same answer, which is then sent again as it is.
  struct RespostaGuardada {
    std::vector<ArquivoResposta> arquivos;
    std::vector<uint8_t> bytes;
  };
  // What the answer being made on this thread needs from Responde around it.
  struct ContextoResposta;
  static thread_local ContextoResposta* FContextoResposta;

  ConfigServidor FConfig;
  int FPorta = 0;
  int FPortaArquivos = 0;
  int FReservaArquivos = -1;  // the socket that holds the file services' port chosen at start-up
  int FEscuta = -1;
  int FPipeParada[2] = {-1, -1};
  std::thread FAceitador;
  // A connection's thread, joined once it has ended (at the next connection
  // or at the stop), so that ended connections hold no thread.
  struct LinhaConexao {
    std::thread linha;
    std::atomic<bool> terminou{false};
  };
  std::list<LinhaConexao> FConexoes;
  std::atomic<bool> FParando{false};
  mutable std::mutex FMutex;  // calls, log, file services, connection list
  std::vector<std::string> FChamadas;
  std::map<std::string, TratadorOperacao> FOperacoes;  // "interface.operação"
  std::unique_ptr<ServidorHttpArquivos> FHttp;
  std::unique_ptr<ServidorTftpArquivos> FTftp;
  // Starts of each file service not finalised yet.
  int FIniciosHttp = 0;
  int FIniciosTftp = 0;
  std::mutex FMutexDescricoes;                         // descriptions and answers kept
  std::map<std::string, Descricao> FDescricoes;        // by path
  std::map<std::string, RespostaGuardada> FRespostas;  // by "operation program"
};

}  // namespace tarvex
