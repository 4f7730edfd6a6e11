// The binary message: one request, reply or server exception, written and read
// value by value. Names are handed in as the callers know them but do not
// travel: the order of the values is what both sides rely on. The byte layout
// is described in docs/wire-format.md.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/remoting/ROClasses.h"
#include "platform/remoting/ROStream.h"

namespace tarvex {

class TROTransportChannel;

enum class TROTipoMensagem : uint8_t { Pedido = 1, Resposta = 2, Excecao = 3 };

// Largest body either side accepts, as it travels or once inflated. The
// largest answer of the update service (a list of 100 000 files) takes about
// 1.25 MB; a body beyond this limit can only be hostile, and refusing it
// bounds what one reply can make the reader allocate.
constexpr uint32_t kTamanhoMaximoCorpo = 64u * 1024 * 1024;
// Largest message (one frame) either side accepts: a body of the largest size
// with the header and what zlib adds to a body it cannot compress.
constexpr uint32_t kTamanhoMaximoMensagem = kTamanhoMaximoCorpo + 64u * 1024;

class TROBinMessage {
 public:
  TROBinMessage();
  ~TROBinMessage();
  TROBinMessage(const TROBinMessage&) = delete;
  TROBinMessage& operator=(const TROBinMessage&) = delete;

  // Bodies of MinSizeForCompression bytes or more travel compressed with zlib.
  bool UseCompression = true;
  int MinSizeForCompression = 4096;
  int CompressionBufferSize = 262144;

  // Starts a request: creates the stream and writes the interface and
  // operation names. The library name is kept for the caller but does not
  // travel.
  void Initialize(TROTransportChannel& canal, const std::string& biblioteca, const std::string& interface,
                  const std::string& operacao);
  // Server side: starts the reply to an operation, or a server exception.
  void InitializeReply(const std::string& interface, const std::string& operacao);
  void InitializeException(const std::string& interface, const std::string& operacao,
                           const std::string& classe, const std::string& mensagem);

  void WriteString(const char* nome, const std::string& v);
  void WriteWideString(const char* nome, const std::u16string& v);
  void WriteInteger(const char* nome, int32_t v);
  void WriteInt64(const char* nome, int64_t v);
  void WriteDouble(const char* nome, double v);
  void WriteCurrency(const char* nome, int64_t dezMilesimos);
  void WriteDateTime(const char* nome, double v);  // the date-time attribute
  void WriteBoolean(const char* nome, bool v);
  void WriteEnumerated(const char* nome, uint8_t ordinal);
  void WriteVariant(const char* nome, const TROVariante& v);
  void WriteBinary(const char* nome, const TROBinaryMemoryStream* v);
  void WriteStruct(const char* nome, const TROComplexType* v);
  void WriteArray(const char* nome, const TROArray* v);

  // Closes the body and builds the bytes that travel (compressed when large).
  void Finalize();
  const std::vector<uint8_t>& WireBytes() const { return FWire; }

  // Takes a received message. A server exception raises it here: the
  // registered class for the server's class name, else EROServerException.
  // Anything malformed raises EROException. The vector form keeps the
  // received bytes instead of copying them.
  void LoadFromWire(std::span<const uint8_t> bytes);
  void LoadFromWire(std::vector<uint8_t>&& bytes);

  // Takes the reply to the request this message holds, as LoadFromWire, and
  // refuses one that is not a reply to the same interface and operation: a
  // server must not make the caller read another call's values.
  void CarregaResposta(std::vector<uint8_t>&& bytes);

  std::string ReadString(const char* nome);
  std::u16string ReadWideString(const char* nome);
  int32_t ReadInteger(const char* nome);
  int64_t ReadInt64(const char* nome);
  double ReadDouble(const char* nome);
  int64_t ReadCurrency(const char* nome);
  double ReadDateTime(const char* nome);
  bool ReadBoolean(const char* nome);
  uint8_t ReadEnumerated(const char* nome, unsigned quantosMembros);
  TROVariante ReadVariant(const char* nome);
  std::unique_ptr<TROBinaryMemoryStream> ReadBinary(const char* nome);
  std::unique_ptr<TROComplexType> ReadStruct(const char* nome, const TROClassInfo& declarada);
  std::unique_ptr<TROArray> ReadArray(const char* nome, const TROClassInfo& declarada);
  template <class T>
  std::unique_ptr<T> ReadStruct(const char* nome) {
    return std::unique_ptr<T>(static_cast<T*>(ReadStruct(nome, T::ClassInfo()).release()));
  }
  template <class T>
  std::unique_ptr<T> ReadArray(const char* nome) {
    return std::unique_ptr<T>(static_cast<T*>(ReadArray(nome, T::ClassInfo()).release()));
  }
  // True when every value of the received message has been read.
  bool FimDosValores() const;

  // Drops the stream (the body and the received bytes).
  void FreeStream();
  bool TemStream() const { return FTemStream; }

  TROTipoMensagem Kind() const { return FTipo; }
  const std::string& InterfaceName() const { return FInterface; }
  const std::string& MessageName() const { return FOperacao; }
  const std::string& LibraryName() const { return FBiblioteca; }
  // Whether the last message built or taken travelled compressed.
  bool Comprimida() const { return FComprimida; }

  // The class registry that replies are read against (the process's by default).
  void SetRegistro(const TROClassRegistry& registro) { FRegistro = &registro; }

 private:
  void Inicia(TROTipoMensagem tipo, const std::string& interface, const std::string& operacao);
  TROEscritor& Escritor();
  TROLeitor& Leitor();

  const TROClassRegistry* FRegistro;
  TROTipoMensagem FTipo = TROTipoMensagem::Pedido;
  std::string FBiblioteca, FInterface, FOperacao;
  std::vector<uint8_t> FCorpo;     // the body written, or the body inflated from a reply
  std::vector<uint8_t> FRecebido;  // a received message whose body travelled as it is
  std::vector<uint8_t> FWire;
  std::unique_ptr<TROEscritor> FEscritor;
  std::unique_ptr<TROLeitor> FLeitor;
  bool FTemStream = false;
  bool FComprimida = false;
};

// Frees the message's stream when the call ends, whether it completed or
// raised (the last step of every proxy call).
class TROLiberaStream {
 public:
  explicit TROLiberaStream(TROBinMessage& m) : FMensagem(m) {}
  ~TROLiberaStream() { FMensagem.FreeStream(); }
  TROLiberaStream(const TROLiberaStream&) = delete;
  TROLiberaStream& operator=(const TROLiberaStream&) = delete;

 private:
  TROBinMessage& FMensagem;
};

}  // namespace tarvex
