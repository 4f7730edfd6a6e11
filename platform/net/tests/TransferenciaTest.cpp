// The limits both clients hold a transfer to, decided against the file system
// of the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "platform/net/client/Transferencia.h"
#include "platform/net/tests/Ajuda.h"
#include "platform/system/tests/DiscoMemoria.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

using namespace teste;

constexpr std::int64_t kReserva = 4096;
constexpr std::int64_t kMaximo = 12345;
constexpr std::int64_t kMaiorTamanho = std::numeric_limits<std::int64_t>::max();

enum class Decisao { Tamanho, Reserva, SemEspaco };

// LimitesDoDestino for a file listed with `tamanho`, the reserve kReserva and
// a largest size of its own, which no decision touches.
Decisao Decide(const fs::path& destino, std::int64_t tamanho) {
  const LimitesTransferencia pedidos{kMaximo, kReserva, tamanho};
  LimitesTransferencia aplicados;
  try {
    aplicados = LimitesDoDestino(destino, pedidos);
  } catch (const EEspacoInsuficiente&) {
    return Decisao::SemEspaco;
  }
  EXPECT_EQ(aplicados.tamanhoMaximo, pedidos.tamanhoMaximo);
  if (aplicados.tamanhoPrevisto == tamanho && aplicados.reservaLivre == 0) return Decisao::Tamanho;
  EXPECT_EQ(aplicados.tamanhoPrevisto, 0);
  EXPECT_EQ(aplicados.reservaLivre, kReserva);
  return Decisao::Reserva;
}

// A listed size that fits the file system is the file's: it needs that much
// free room and no reserve. One that no file system of that size could hold,
// like one not above 0, is no size at all: the reserve bounds the transfer.
TEST(LimitesDoDestino, ASizeBeyondTheWholeFileSystemCountsAsNone) {
  PastaTemporaria pasta;
  const DiscoMemoria disco(pasta.path(), 4 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  Grava(pasta.path() / "ocupa", Conteudo(1 << 20));
  const std::int64_t livre = disco.Livre();
  const std::int64_t total = disco.Total();
  ASSERT_LT(livre, total);
  const fs::path destino = pasta.path() / "a.bin";
  const struct {
    std::int64_t tamanho;
    Decisao decisao;
  } casos[] = {
      {1, Decisao::Tamanho},       {livre, Decisao::Tamanho},     {livre + 1, Decisao::SemEspaco},
      {total, Decisao::SemEspaco}, {total + 1, Decisao::Reserva}, {kMaiorTamanho, Decisao::Reserva},
      {0, Decisao::Reserva},       {-1, Decisao::Reserva},
  };
  for (const auto& c : casos) EXPECT_EQ(Decide(destino, c.tamanho), c.decisao) << c.tamanho;
}

// A file system that reports no size at all (and so no free space: memory
// mounted without a set size has all the room memory gives), and a folder
// that cannot be looked at, give nothing to judge a size by: one above 0
// stays the file's, and only the writes can fail it.
TEST(LimitesDoDestino, WithoutAKnownSizeOfTheFileSystemAListedSizeStands) {
  PastaTemporaria pasta;
  const DiscoMemoria disco(pasta.path(), 0);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  ASSERT_EQ(disco.Total(), 0);
  ASSERT_EQ(disco.Livre(), 0);
  for (const std::int64_t tamanho : {std::int64_t{1}, kMaiorTamanho}) {
    EXPECT_EQ(Decide(pasta.path() / "a.bin", tamanho), Decisao::Tamanho) << tamanho;
    EXPECT_EQ(Decide(pasta.path() / "falta" / "a.bin", tamanho), Decisao::Tamanho) << tamanho;
  }
  EXPECT_EQ(Decide(pasta.path() / "a.bin", 0), Decisao::Reserva);
}

}  // namespace
}  // namespace tarvex
