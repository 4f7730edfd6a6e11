/*
 * Exercises ArquivoAberto and ListaArquivos on real files, folders, links and a fifo built in a
 * temporary folder for each test. The reading tests write known bytes, open the file once, and
 * compare both offset reads and the sequential reading with those bytes. Sequencia gathers the
 * pieces that LeSequencia hands to its callback, so a test can check content, success and piece
 * size together. LeEstadoArquivo looks a path up afresh, which lets its inode be set against the
 * state held by an open file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/core/ArquivoAberto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kBloco = ArquivoAberto::kBloco;

// The i / 7 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256 is
// 36. A piece delivered twice or from a wrong offset therefore shows up in the comparison.
std::string Conteudo(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

// Everything LeSequencia hands on, and the size of its largest piece.
std::string Sequencia(const ArquivoAberto& arquivo, bool& leu, std::size_t& maior) {
  std::string tudo;
  // The callback only ever raises this maximum, so it must restart at zero for each reading.
  maior = 0;
  leu = arquivo.LeSequencia([&](const std::uint8_t* p, std::size_t n) {
    tudo.append(reinterpret_cast<const char*>(p), n);
    maior = std::max(maior, n);
  });
  return tudo;
}

TEST(ArquivoAberto, ReadsAnySizeWholeInBoundedPiecesAndByOffset) {
  PastaTemporaria pasta;
  // The sizes sit on both sides of one full piece, and the last needs three pieces and a remainder
  // of 17 bytes.
  for (const std::size_t tamanho :
       {std::size_t{0}, std::size_t{1}, std::size_t{4096}, kBloco - 1, kBloco, kBloco + 1, 3 * kBloco + 17}) {
    SCOPED_TRACE(tamanho);
    const std::string dados = Conteudo(tamanho);
    const fs::path caminho = pasta / ("f" + std::to_string(tamanho));
    teste::Grava(caminho, dados);
    const ArquivoAberto arquivo(caminho.string());
    ASSERT_TRUE(arquivo.Aberto());
    EXPECT_TRUE(arquivo.Estado().regular);
    EXPECT_EQ(arquivo.Estado().tamanho, tamanho);

    // Pieces at the start, across the end of the first piece and further on,
    // in any order, before and after a whole reading.
    for (int volta = 0; volta < 2; ++volta) {
      for (const std::size_t pos : {std::size_t{0}, kBloco - 3, kBloco + 5, 2 * kBloco}) {
        char b[8] = {};
        // A read succeeds only when all 8 bytes lie inside the file; a partly covered range is a
        // failure. At kBloco - 3 the range takes 3 bytes before the piece border and 5 after it,
        // so a file of kBloco + 1 bytes must refuse it.
        const bool cabe = pos + sizeof b <= tamanho;
        ASSERT_EQ(arquivo.Le(pos, b, sizeof b), cabe) << pos;
        if (cabe) {
          EXPECT_EQ(std::string(b, sizeof b), dados.substr(pos, sizeof b)) << pos;
        }
      }
      bool leu = false;
      std::size_t maior = 0;
      EXPECT_EQ(Sequencia(arquivo, leu, maior), dados);
      EXPECT_TRUE(leu);
      EXPECT_LE(maior, kBloco);
    }
  }
}

TEST(ArquivoAberto, ReadingsSpeakOfTheFileOpenedEvenWhenItsNameIsReplaced) {
  PastaTemporaria pasta;
  const fs::path caminho = pasta / "a.dll";
  teste::Grava(caminho, "antes");
  const ArquivoAberto arquivo(caminho.string());
  teste::Grava(pasta / "novo", "depois, mais longo");
  // The rename gives the name to another inode, while the open descriptor keeps the old one alive.
  // Size and content must stay those of "antes", 5 bytes, and not the 18 of the new text.
  fs::rename(pasta / "novo", caminho);
  bool leu = false;
  std::size_t maior = 0;
  EXPECT_EQ(arquivo.Estado().tamanho, 5u);
  EXPECT_EQ(Sequencia(arquivo, leu, maior), "antes");
  EXPECT_NE(LeEstadoArquivo(caminho.string())->inode, arquivo.Estado().inode);
}

TEST(ArquivoAberto, MissingFilesFoldersAndFifos) {
  PastaTemporaria pasta;
  const ArquivoAberto falta((pasta / "falta").string());
  EXPECT_FALSE(falta.Aberto());
  EXPECT_EQ(falta.Erro(), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(falta.Ausente());
  EXPECT_FALSE(LeEstadoArquivo((pasta / "falta").string()));

  const ArquivoAberto pastaAberta(pasta.path().string());
  ASSERT_TRUE(pastaAberta.Aberto());
  EXPECT_TRUE(pastaAberta.Estado().pasta);
  // Starts as true so that the later check for false proves the reading reported its failure.
  bool leu = true;
  std::size_t maior = 0;
  EXPECT_EQ(Sequencia(pastaAberta, leu, maior), "");
  EXPECT_FALSE(leu);
  EXPECT_TRUE(LeEstadoArquivo(pasta.path().string())->pasta);

  // Nobody writes into it: an open that waited for a writer would never end.
  const fs::path fifo = pasta / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ArquivoAberto aberto(fifo.string());
  ASSERT_TRUE(aberto.Aberto());
  EXPECT_FALSE(aberto.Estado().regular);
  EXPECT_FALSE(Sequencia(aberto, leu, maior).size());
  EXPECT_FALSE(leu);
}

TEST(ListaArquivos, EveryFileUnderTheFolderWithItsState) {
  PastaTemporaria pasta;
  teste::Grava(pasta / "a.dll", "aa");
  teste::Grava(pasta / "sub" / "fundo" / "b.ptb", "bbb");
  fs::create_symlink(pasta / "a.dll", pasta / "sub" / "atalho.dll");
  fs::create_symlink(pasta / "falta", pasta / "quebrado");
  fs::create_directory_symlink(pasta / "sub", pasta / "outra");  // a linked folder is not entered
  fs::create_directories(pasta / "vazia");
  // The trailing slash must not leak into the names, which are expected relative to the folder and
  // without a leading slash.
  auto lista = ListaArquivos(pasta.path().string() + "/");
  // Folder order is unspecified, so the list is sorted before entries are checked by index.
  std::sort(lista.begin(), lista.end(), [](const auto& x, const auto& y) { return x.nome < y.nome; });
  // Two files and two file links count. The linked folder "outra" and the empty folder "vazia"
  // give no entry.
  ASSERT_EQ(lista.size(), 4u);
  EXPECT_EQ(lista[0].nome, "a.dll");
  EXPECT_FALSE(lista[0].link);
  ASSERT_TRUE(lista[0].estado);
  EXPECT_TRUE(lista[0].estado->regular);
  EXPECT_EQ(lista[0].estado->tamanho, 2u);
  EXPECT_EQ(lista[0].estado->inode, LeEstadoArquivo((pasta / "a.dll").string())->inode);
  EXPECT_EQ(lista[1].nome, "quebrado");
  EXPECT_TRUE(lista[1].link);
  // A link whose target is missing is still listed, but has no state to report.
  EXPECT_FALSE(lista[1].estado);
  EXPECT_EQ(lista[2].nome, "sub/atalho.dll");
  EXPECT_TRUE(lista[2].link);
  ASSERT_TRUE(lista[2].estado);
  EXPECT_EQ(lista[2].estado->inode, lista[0].estado->inode);  // what the link leads to
  EXPECT_EQ(lista[3].nome, "sub/fundo/b.ptb");
  EXPECT_EQ(lista[3].estado->tamanho, 3u);
  EXPECT_TRUE(ListaArquivos((pasta / "falta").string()).empty());
}

}  // namespace
}  // namespace tarvex
