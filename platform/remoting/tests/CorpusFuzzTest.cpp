// Replays the fuzz target's committed seed corpus through the same reader, so
// that every normal test run checks what the fuzzer starts from; and, when
// asked, writes that corpus afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/remoting/tests/EstruturasTeste.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace teste;

// Both tests use the corpus in the source tree, not a copy in the build directory, so the
// rewriting test changes the committed files themselves.
const fs::path kCorpus = fs::path(TARVEX_SOURCE_DIR) / "platform/remoting/fuzz/corpus";

TEST(CorpusFuzz, SementesLidasSoComErrosDaCamada) {
  int arquivos = 0, aceitas = 0;
  for (const auto& e : fs::directory_iterator(kCorpus)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++arquivos;
    try {
      LeRespostaTeste(bytes);
      // Reached only when the whole message was read. A seed whose Result is absent counts too,
      // since the reader then returns 0 instead of raising. Errors other than Exception are not
      // caught here and fail the test.
      ++aceitas;
    } catch (const Exception&) {
    }
  }
  EXPECT_GE(arquivos, 5);
  EXPECT_GE(aceitas, 2);  // the well-formed seeds read completely
}

// Run with --gtest_also_run_disabled_tests to rewrite the seeds.
TEST(CorpusFuzz, DISABLED_EscreveSementes) {
  RegistraEstruturasTeste(RegistroClassesRO());
  auto grava = [](const char* nome, const std::vector<uint8_t>& b) {
    std::ofstream(kCorpus / nome, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  };
  auto resposta = [](const TTudo* t, bool comprimir) {
    TROBinMessage m;
    m.UseCompression = comprimir;
    // The sample's body is far smaller than the default threshold of 4096, so the compressed seed
    // lowers it to 64; otherwise both seeds would travel uncompressed.
    m.MinSizeForCompression = comprimir ? 64 : 4096;
    m.InitializeReply("srvTeste", "Tudo");
    m.WriteStruct("Result", t);
    TROBinaryMemoryStream bin({0, 1, 2, 0xFF});
    m.WriteBinary("Dados", &bin);
    m.WriteVariant("Valor", TROVariante(std::u16string(u"ç")));
    m.Finalize();
    return m.WireBytes();
  };
  TTudo t;
  t.Texto = "Módulo";
  t.Largo = u"ação";
  t.Cor = TCor::Verde;
  t.Sim = true;
  t.Qualquer = 3.5;
  // A derived object in a member declared as TFolha makes the seed carry a class name other than
  // the declared one.
  t.Folha = std::make_unique<TFolhaDerivada>();
  t.Folhas = std::make_unique<TFolhas>();
  t.Folhas->Resize(3);
  t.Folhas->SetItem(1, nullptr);
  t.Textos = std::make_unique<TTextos>();
  t.Textos->Resize(2);
  t.Textos->SetItem(0, "um");
  grava("tudo", resposta(&t, false));
  grava("tudo-comprimido", resposta(&t, true));
  grava("resultado-ausente", resposta(nullptr, false));
  auto truncada = resposta(&t, false);
  // Half of a good message gives the fuzzer a valid header and first values that stop in mid-body.
  truncada.resize(truncada.size() / 2);
  grava("truncada", truncada);
  TROBinMessage e;
  e.InitializeException("srvTeste", "Tudo", "Exception", "falhou");
  e.Finalize();
  grava("excecao", e.WireBytes());
}

}  // namespace
}  // namespace tarvex
