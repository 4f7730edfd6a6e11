/*
 * Builds and parses framed messages: an eight-byte header, then a body that starts with the
 * interface and operation names and continues with the values. Writing goes from an Initialize
 * method through the Write methods to Finalize, which leaves the finished bytes in FWire; reading
 * starts with LoadFromWire, which checks the frame, inflates the body if needed and sets up the
 * reader behind the Read methods. One object serves both directions in turn, and starting either
 * one drops the buffers of the other. The writer and reader work on buffers this object owns, so
 * they must go before those buffers do.
 */
#include "platform/remoting/ROBinMessage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/system/core/Texto.h"

namespace tarvex {

namespace {
constexpr uint8_t kMarca[4] = {'T', 'R', 'V', 'X'};
constexpr uint8_t kVersao = 1;
// The one flag bit in use; LoadFromWire refuses a message with any other bit set.
constexpr uint8_t kFlagComprimida = 0x01;
// Four marker bytes, then one each for version, kind and flags, and a last one that must be zero.
constexpr size_t kCabecalho = 8;
// zlib never expands data more than about 1032 to 1: a declared body size
// beyond that ratio cannot be honest, and is refused before allocating it.
constexpr uint64_t kRazaoMaximaZlib = 1032;

// Being noreturn, it lets callers use a pointer or a size right after the check that calls it.
[[noreturn]] void Falha(const std::string& texto) {
  throw EROException(texto);
}

// Collects the output one buffer at a time: with the default 262144 bytes, a result of 600000
// takes three rounds, of 262144, 262144 and 75712. A buffer size of zero or less falls back to
// that default. The body must fit zlib's 32-bit input count, which the limit in Finalize ensures.
std::vector<uint8_t> Comprime(const std::vector<uint8_t>& corpo, int tamanhoBuffer) {
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) Falha("Could not start message compression");
  std::vector<uint8_t> saida;
  std::vector<uint8_t> buffer(static_cast<size_t>(tamanhoBuffer > 0 ? tamanhoBuffer : 262144));
  z.next_in = const_cast<Bytef*>(corpo.data());
  z.avail_in = static_cast<uInt>(corpo.size());
  int rc;
  do {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    // With Z_FINISH, Z_OK means the output buffer filled up and more is to come; Z_STREAM_END is
    // the one good ending.
    rc = deflate(&z, Z_FINISH);
    saida.insert(saida.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
  } while (rc == Z_OK);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) Falha("Message compression failed");
  return saida;
}

// Inflates a compressed body into `corpo`. The body grows with what the
// stream really yields, never to the declared length at once, and never past
// it: a stream that yields more or less than it declared, or that is
// followed by anything, is refused. A declared length beyond the body limit
// or beyond zlib's ratio is refused before anything is inflated.
void Descomprime(std::span<const uint8_t> dados, uint32_t declarado, std::vector<uint8_t>& corpo) {
  // Ten compressed bytes, for example, may declare at most 10 * 1032 + 64 = 10384; the 64 gives
  // very short streams some slack.
  if (declarado > kTamanhoMaximoCorpo || declarado > dados.size() * kRazaoMaximaZlib + 64)
    Falha("Compressed message declares an impossible size");
  z_stream z{};
  if (inflateInit(&z) != Z_OK) Falha("Could not start message decompression");
  // Falha throws, so the inflate state is released by a destructor on every way out.
  struct Encerra {
    z_stream& z;
    ~Encerra() { inflateEnd(&z); }
  } encerra{z};
  z.next_in = const_cast<Bytef*>(dados.data());
  z.avail_in = static_cast<uInt>(dados.size());
  corpo.clear();
  constexpr size_t kPasso = 256 * 1024;
  std::vector<uint8_t> pedaco(kPasso);
  int rc;
  do {
    z.next_out = pedaco.data();
    z.avail_out = static_cast<uInt>(kPasso);
    // A truncated stream ends here too: once the input runs out, inflate can make no progress and
    // returns Z_BUF_ERROR, so the loop cannot spin.
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) Falha("Corrupt compressed message");
    const size_t n = kPasso - z.avail_out;
    // The subtraction cannot wrap, because earlier rounds kept the body within the declared size.
    // With 300000 declared, the first full round leaves 37856, and a second one yielding 37857 is
    // refused.
    if (n > declarado - corpo.size()) Falha("Corrupt compressed message");
    // Capacity doubles but stops at the declared size: for 1000000 it goes 262144, 524288,
    // 1000000. The check above guarantees that the new bytes fit under that cap.
    if (corpo.capacity() < corpo.size() + n)
      corpo.reserve(std::min<size_t>(declarado, std::max(corpo.capacity() * 2, corpo.size() + n)));
    corpo.insert(corpo.end(), pedaco.data(), pedaco.data() + n);
  } while (rc != Z_STREAM_END);
  if (corpo.size() != declarado || z.avail_in != 0) Falha("Corrupt compressed message");
}
}  // namespace

// The registry is held by pointer, so one given later to SetRegistro must outlive its use here.
TROBinMessage::TROBinMessage() : FRegistro(&RegistroClassesRO()) {}
TROBinMessage::~TROBinMessage() = default;

// Common start of all three kinds. The old stream goes first because its writer or reader may
// still refer to FCorpo. The two names open the body, in the order LoadFromWire takes them out.
void TROBinMessage::Inicia(TROTipoMensagem tipo, const std::string& interface, const std::string& operacao) {
  FreeStream();
  FTipo = tipo;
  FInterface = interface;
  FOperacao = operacao;
  FTemStream = true;
  FEscritor = std::make_unique<TROEscritor>(FCorpo);
  FEscritor->TextoCru(ParaCp1252(interface));
  FEscritor->TextoCru(ParaCp1252(operacao));
}

void TROBinMessage::Initialize(TROTransportChannel&, const std::string& biblioteca,
                               const std::string& interface, const std::string& operacao) {
  Inicia(TROTipoMensagem::Pedido, interface, operacao);
  FBiblioteca = biblioteca;
}

void TROBinMessage::InitializeReply(const std::string& interface, const std::string& operacao) {
  Inicia(TROTipoMensagem::Resposta, interface, operacao);
}

// The class name and then the text are the whole content after the names; LoadFromWire reads them
// in this order to raise the exception on the other side.
void TROBinMessage::InitializeException(const std::string& interface, const std::string& operacao,
                                        const std::string& classe, const std::string& mensagem) {
  Inicia(TROTipoMensagem::Excecao, interface, operacao);
  FEscritor->String(classe);
  FEscritor->String(mensagem);
}

// There is a writer only between an Initialize method and Finalize, so a value written too early
// or too late raises instead of being lost.
TROEscritor& TROBinMessage::Escritor() {
  if (!FEscritor) Falha("Message not initialized for writing");
  return *FEscritor;
}
// There is no reader before a message has passed the header checks, nor after FreeStream.
TROLeitor& TROBinMessage::Leitor() {
  if (!FLeitor) Falha("No message received to read from");
  return *FLeitor;
}

void TROBinMessage::WriteString(const char*, const std::string& v) {
  Escritor().String(v);
}
void TROBinMessage::WriteWideString(const char*, const std::u16string& v) {
  Escritor().WideString(v);
}
void TROBinMessage::WriteInteger(const char*, int32_t v) {
  Escritor().Integer(v);
}
void TROBinMessage::WriteInt64(const char*, int64_t v) {
  Escritor().Int64(v);
}
void TROBinMessage::WriteDouble(const char*, double v) {
  Escritor().Double(v);
}
void TROBinMessage::WriteCurrency(const char*, int64_t v) {
  Escritor().Currency(v);
}
void TROBinMessage::WriteDateTime(const char*, double v) {
  Escritor().DateTime(v);
}
void TROBinMessage::WriteBoolean(const char*, bool v) {
  Escritor().Boolean(v);
}
void TROBinMessage::WriteEnumerated(const char*, uint8_t v) {
  Escritor().Enumeration(v);
}
void TROBinMessage::WriteVariant(const char*, const TROVariante& v) {
  Escritor().Variant(v);
}
void TROBinMessage::WriteBinary(const char*, const TROBinaryMemoryStream* v) {
  Escritor().Binary(v);
}
void TROBinMessage::WriteStruct(const char*, const TROComplexType* v) {
  Escritor().Structure(v);
}
void TROBinMessage::WriteArray(const char*, const TROArray* v) {
  Escritor().Array(v);
}

void TROBinMessage::Finalize() {
  if (!FEscritor) Falha("Message not initialized for writing");
  // Measured before compression, since the receiver applies the same limit to the inflated size.
  if (FCorpo.size() > kTamanhoMaximoCorpo) Falha("Message body exceeds the limit");
  // The threshold is inclusive: by default 4095 bytes travel as they are and 4096 compressed. A
  // negative threshold becomes a huge size_t, so nothing is compressed.
  FComprimida = UseCompression && FCorpo.size() >= static_cast<size_t>(MinSizeForCompression);
  FWire = {kMarca[0],
           kMarca[1],
           kMarca[2],
           kMarca[3],
           kVersao,
           static_cast<uint8_t>(FTipo),
           static_cast<uint8_t>(FComprimida ? kFlagComprimida : 0),
           0};
  FWire.reserve(kCabecalho + 4 + FCorpo.size());
  if (FComprimida) {
    // The uncompressed size goes between the header and the zlib data, and the receiver checks the
    // inflated body against it.
    TROEscritor(FWire).U32(static_cast<uint32_t>(FCorpo.size()));
    const std::vector<uint8_t> z = Comprime(FCorpo, CompressionBufferSize);
    FWire.insert(FWire.end(), z.begin(), z.end());
  } else {
    FWire.insert(FWire.end(), FCorpo.begin(), FCorpo.end());
  }
  // Closes the message to further values, which would no longer reach the bytes already built.
  FEscritor.reset();
}

// The copy is made before the other overload frees the stream, so the span may even view this
// message's own WireBytes.
void TROBinMessage::LoadFromWire(std::span<const uint8_t> bytes) {
  LoadFromWire(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void TROBinMessage::LoadFromWire(std::vector<uint8_t>&& bytes) {
  FreeStream();
  FTemStream = true;
  FRecebido = std::move(bytes);
  const std::span<const uint8_t> recebido(FRecebido);
  // The length is tested first: it keeps the comparison and the reads of bytes 4 to 7 inside the
  // buffer.
  if (recebido.size() < kCabecalho || std::memcmp(recebido.data(), kMarca, 4) != 0)
    Falha("Invalid message: not a Tarvex binary message");
  if (recebido[4] != kVersao) Falha("Unsupported message version " + std::to_string(recebido[4]));
  const uint8_t tipo = recebido[5];
  // Checked before the cast below, so FTipo holds one of the three declared kinds.
  if (tipo < 1 || tipo > 3) Falha("Invalid message kind " + std::to_string(tipo));
  const uint8_t flags = recebido[6];
  if ((flags & ~kFlagComprimida) != 0 || recebido[7] != 0) Falha("Invalid message flags");
  FTipo = static_cast<TROTipoMensagem>(tipo);
  FComprimida = (flags & kFlagComprimida) != 0;
  std::span<const uint8_t> corpo = recebido.subspan(kCabecalho);
  if (FComprimida) {
    if (corpo.size() < 4) Falha("Unexpected end of message");
    // Low byte first: 00 10 00 00 gives 4096. Each byte is widened before shifting so that a high
    // top byte does not land in the sign bit of an int.
    const uint32_t tamanho =
        uint32_t(corpo[0]) | uint32_t(corpo[1]) << 8 | uint32_t(corpo[2]) << 16 | uint32_t(corpo[3]) << 24;
    Descomprime(corpo.subspan(4), tamanho, FCorpo);
    // From here until the assignment below, corpo points at released memory and must not be read.
    FRecebido.clear();
    FRecebido.shrink_to_fit();  // the compressed bytes are not needed any more
    corpo = FCorpo;
  } else if (corpo.size() > kTamanhoMaximoCorpo) {
    Falha("Message body exceeds the limit");
  }
  // The reader gets a view of either FCorpo or the tail of FRecebido, so neither may change while
  // it lives.
  FLeitor = std::make_unique<TROLeitor>(corpo, *FRegistro);
  FInterface = DeCp1252(FLeitor->TextoCru());
  FOperacao = DeCp1252(FLeitor->TextoCru());
  if (FTipo == TROTipoMensagem::Excecao) {
    const std::string classe = FLeitor->String();
    const std::string mensagem = FLeitor->String();
    // The message stays loaded when this raises, with Kind() telling Excecao, until FreeStream is
    // called.
    LancaExcecaoServidor(classe, mensagem);
  }
}

void TROBinMessage::CarregaResposta(std::vector<uint8_t>&& bytes) {
  // Copied because LoadFromWire overwrites both fields with the names in the reply. Without the
  // comparison below, a GetTableSchema reply to a GetSchema request would pass as a valid string.
  const std::string interface = FInterface;
  const std::string operacao = FOperacao;
  LoadFromWire(std::move(bytes));  // raises the server's exception
  if (Kind() != TROTipoMensagem::Resposta || InterfaceName() != interface || MessageName() != operacao)
    throw EROException("Reply does not answer the request " + interface + "." + operacao);
}

std::string TROBinMessage::ReadString(const char*) {
  return Leitor().String();
}
std::u16string TROBinMessage::ReadWideString(const char*) {
  return Leitor().WideString();
}
int32_t TROBinMessage::ReadInteger(const char*) {
  return Leitor().Integer();
}
int64_t TROBinMessage::ReadInt64(const char*) {
  return Leitor().Int64();
}
double TROBinMessage::ReadDouble(const char*) {
  return Leitor().Double();
}
int64_t TROBinMessage::ReadCurrency(const char*) {
  return Leitor().Currency();
}
double TROBinMessage::ReadDateTime(const char*) {
  return Leitor().DateTime();
}
bool TROBinMessage::ReadBoolean(const char*) {
  return Leitor().Boolean();
}
uint8_t TROBinMessage::ReadEnumerated(const char*, unsigned quantos) {
  return Leitor().Enumeration(quantos);
}
TROVariante TROBinMessage::ReadVariant(const char*) {
  return Leitor().Variant();
}
std::unique_ptr<TROBinaryMemoryStream> TROBinMessage::ReadBinary(const char*) {
  return Leitor().Binary();
}
std::unique_ptr<TROComplexType> TROBinMessage::ReadStruct(const char*, const TROClassInfo& declarada) {
  return Leitor().Structure(declarada);
}
std::unique_ptr<TROArray> TROBinMessage::ReadArray(const char*, const TROClassInfo& declarada) {
  return Leitor().Array(declarada);
}

// Also false when no message is loaded, so false alone does not mean that values remain.
bool TROBinMessage::FimDosValores() const {
  return FLeitor && FLeitor->Fim();
}

// The reader and writer go before the buffers they use. Clearing alone would keep the capacity, so
// each buffer is also asked to shrink. The names, the kind and the compressed mark survive for
// later queries, and calling this twice does no harm.
void TROBinMessage::FreeStream() {
  FLeitor.reset();
  FEscritor.reset();
  FCorpo.clear();
  FCorpo.shrink_to_fit();
  FRecebido.clear();
  FRecebido.shrink_to_fit();
  FWire.clear();
  FWire.shrink_to_fit();
  FTemStream = false;
}

}  // namespace tarvex
