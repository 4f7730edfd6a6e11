/*
 * Tests the decision whether a local file must be fetched again, the disk readings it rests on,
 * and the turning of a server's file name into a path under the client folder. The decision is
 * first driven with a fake file that logs its readings, so that a case can demand both the answer
 * and the point where reading stopped. It then runs on real files in a temporary folder, dated
 * only after their content is written, since a write would change the date. The path checks need
 * their folders and links in place before any name is resolved.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/config/MD5.h"
#include "common/util/QZ_Aplicat.h"
#include "updater/core/AtualizadorFuncs.h"
#include "updater/tests/Apoio.h"

namespace tarvex {
namespace {

using namespace teste;

const std::string kMd5 = "0123456789abcdef0123456789abcdef";
const std::string kMd5Maiusculas = "0123456789ABCDEF0123456789ABCDEF";
// 4294967396 in full: a size cut to 32 bits would read as 100, equal the server's, and let the
// decision go on to the digest.
constexpr std::int64_t kMaisDe4GiB = (std::int64_t{1} << 32) + 100;  // the same low 32 bits as 100

// A local file whose readings are given, and which records the readings the
// decision made, in order: E(xiste), V(ersão), D(ata), T(amanho), M(D5).
class ArquivoFicticio : public ArquivoLocal {
 public:
  bool existe = true;
  TVersaoLocal versao;
  DateTime data = 45000;
  std::int64_t tamanho = 100;
  std::string md5 = kMd5;
  // Mutable because the readings are const and still have to leave their letter here.
  mutable std::string leituras;

  // The comma operator adds the letter first and then yields the value, so a reading is logged
  // whenever it is asked for.
  bool Existe() const override { return leituras += 'E', existe; }
  TVersaoLocal Versao() const override { return leituras += 'V', versao; }
  DateTime Data() const override { return leituras += 'D', data; }
  std::int64_t Tamanho() const override { return leituras += 'T', tamanho; }
  std::string MD5() const override { return leituras += 'M', md5; }
};

// Takes the numbers in the order major, minor, release, build; the caller owns the result and
// hands it on to the server's record.
std::unique_ptr<TVersaoArquivo> Versao(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  auto versao = std::make_unique<TVersaoArquivo>();
  versao->SetMajor(a);
  versao->SetMinor(b);
  versao->SetRelease(c);
  versao->SetBuild(d);
  return versao;
}

TEST(PrecisaAtualizar, DecidesByTheFirstTestThatHoldsAndReadsNoFurther) {
  const struct Caso {
    const char* nome;
    bool existe;
    TVersaoLocal local;
    std::array<std::int32_t, 4> servidor;
    DateTime dataLocal;
    std::int64_t tamanhoLocal;
    std::string md5Servidor;
    bool esperado;
    const char* leituras;
  } casos[] = {
      {"missing file", false, {}, {9, 9, 9, 9}, 45000, 100, "", true, "E"},
      {"greater build, release ignored", true, {1, 2, 9, 5}, {1, 2, 0, 7}, 45000, 100, "", true, "EV"},
      {"smaller build, greater release", true, {1, 2, 0, 7}, {1, 2, 9, 5}, 45000, 100, kMd5, false, "EVDTM"},
      {"greater minor, smaller major", true, {3, 0, 0, 0}, {2, 5, 0, 0}, 45000, 100, "", true, "EV"},
      {"greater major", true, {2, 5, 0, 0}, {3, 0, 0, 0}, 45000, 100, "", true, "EV"},
      {"greater build, other major", true, {1, 2, 0, 1}, {0, 2, 0, 9}, 45000, 100, kMd5, false, "EVDTM"},
      {"negative numbers are smaller", true, {0, 0, 0, 0}, {-1, -1, 0, -1}, 45000, 100, kMd5, false, "EVDTM"},
      {"no version resource, server 0.0.0.0", true, {}, {0, 0, 0, 0}, 45000, 100, kMd5, false, "EVDTM"},
      {"local date earlier", true, {}, {0, 0, 0, 0}, 44999.5, 100, "", true, "EVD"},
      {"unreadable local date (0)", true, {}, {0, 0, 0, 0}, 0, 100, "", true, "EVD"},
      {"local date later", true, {}, {0, 0, 0, 0}, 45001, 100, kMd5, false, "EVDTM"},
      {"size differs", true, {}, {0, 0, 0, 0}, 45000, 99, "", true, "EVDT"},
      {"size differs beyond 32 bits", true, {}, {0, 0, 0, 0}, 45000, kMaisDe4GiB, kMd5, true, "EVDT"},
      {"digest in upper case", true, {}, {0, 0, 0, 0}, 45000, 100, kMd5Maiusculas, true, "EVDTM"},
  };
  // A new fake for each row starts with an empty trail. Its digest keeps the default, so a digest
  // mismatch can come only from the server's side.
  for (const Caso& caso : casos) {
    ArquivoFicticio local;
    local.existe = caso.existe;
    local.versao = caso.local;
    local.data = caso.dataLocal;
    local.tamanho = caso.tamanhoLocal;
    TInfoArquivo servidor;
    servidor.SetVersao(Versao(caso.servidor[0], caso.servidor[1], caso.servidor[2], caso.servidor[3]));
    // Server date and size are the same for all rows: a local 44999.5 is half a day older and
    // means a fetch, while 45001 is newer and passes on to the size.
    servidor.SetData(45000);
    servidor.SetTamanho(100);
    servidor.SetMD5(caso.md5Servidor);
    EXPECT_EQ(PrecisaAtualizar(local, servidor), caso.esperado) << caso.nome;
    // Has to follow the call above, which fills the trail; comparing the whole string also catches
    // a reading too many or out of order.
    EXPECT_EQ(local.leituras, caso.leituras) << caso.nome;
  }
}

class ArquivoLocalTest : public ::testing::Test {
 protected:
  std::string Arquivo(const std::string& nome, const std::string& dados) {
    const fs::path caminho = pasta_.path() / nome;
    Grava(caminho, dados);
    return caminho.string();
  }
  PastaTemporaria pasta_;
};

TEST_F(ArquivoLocalTest, ReadsVersionSizeDigestAndDate) {
  const std::string caminho = Arquivo("a.txt", "abc");
  // Starts with non-zero numbers so that the zeros expected next prove that the call overwrites
  // them.
  TVersaoLocal versao{1, 2, 3, 4};
  VersaoArquivo(caminho, versao);
  EXPECT_EQ(versao, TVersaoLocal{});  // no version resource: zeros
  VersaoArquivo((pasta_.path() / "falta").string(), versao);
  EXPECT_EQ(versao, TVersaoLocal{});
  VersaoArquivo("/proc/self/exe", versao);  // our own executables carry the project's version
  // The inner parentheses keep the macro from splitting its arguments at the commas in the braces.
  // The numbers must follow the version built into the test executable.
  EXPECT_EQ(versao, (TVersaoLocal{1, 0, 0, 1}));

  EXPECT_EQ(TamanhoArquivo(caminho), 3);
  // A missing file or a folder has no size to report and throws, whereas the date reading further
  // down answers 0 for a missing file.
  EXPECT_THROW(TamanhoArquivo((pasta_.path() / "falta").string()), EInOutError);
  EXPECT_THROW(TamanhoArquivo(pasta_.path().string()), EInOutError);
  EXPECT_EQ(MD5Arquivo(caminho), "900150983cd24fb0d6963f7d28e17f72");

  // The seconds are even because file dates are kept in two-second steps; an odd value would not
  // come back equal.
  const DateTime data = CodificaDataHora(2024, 5, 17, 10, 30, 42);
  ASSERT_TRUE(AlteraDataArquivo(caminho, data));
  EXPECT_DOUBLE_EQ(DataLocalArquivo(caminho), data);
  EXPECT_EQ(DataLocalArquivo((pasta_.path() / "falta").string()), 0);
}

TEST_F(ArquivoLocalTest, AFileOnDiskIsCurrentOnlyWhenDateSizeAndDigestAgree) {
  const std::string caminho = Arquivo("b.dll", "conteudo");
  TInfoArquivo servidor;
  // No version is set in this record, and the file has no version resource, so date, size and
  // digest are left to decide.
  servidor.SetData(CodificaDataHora(2024, 5, 17, 10, 30, 42));
  servidor.SetTamanho(8);
  servidor.SetMD5(MD5Arquivo(caminho));
  ASSERT_TRUE(AlteraDataArquivo(caminho, servidor.Data()));
  EXPECT_FALSE(PrecisaAtualizar(caminho, servidor));
  EXPECT_TRUE(PrecisaAtualizar((pasta_.path() / "falta.dll").string(), servidor));

  TInfoArquivo maiusculas;
  maiusculas.SetData(servidor.Data());
  maiusculas.SetTamanho(8);
  std::string md5 = servidor.MD5();
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  maiusculas.SetMD5(md5);
  EXPECT_TRUE(PrecisaAtualizar(caminho, maiusculas));

  // A server date between two DOS steps: the file can only be dated a second
  // earlier, so it is fetched again every time.
  TInfoArquivo impar;
  // Second 43 is stored as 42, so the local date counts as earlier and the equal size and digest
  // no longer matter.
  impar.SetData(CodificaDataHora(2024, 5, 17, 10, 30, 43));
  impar.SetTamanho(8);
  impar.SetMD5(servidor.MD5());
  ASSERT_TRUE(AlteraDataArquivo(caminho, impar.Data()));
  EXPECT_TRUE(PrecisaAtualizar(caminho, impar));
}

// The readings of one decision all speak of the file found at the first:
// another file put under its name meanwhile changes none of them.
TEST_F(ArquivoLocalTest, EveryReadingIsOfTheFileFoundFirst) {
  const std::string caminho = Arquivo("c.dll", "primeiro");
  const DateTime data = CodificaDataHora(2024, 5, 17, 10, 30, 42);
  ASSERT_TRUE(AlteraDataArquivo(caminho, data));
  ArquivoLocalDisco local(caminho);
  // More than a check: this first reading ties the object to the file, so it has to come before
  // the rename.
  ASSERT_TRUE(local.Existe());
  // The rename replaces the name in one step. The newcomer has 21 bytes against 8, so a reading by
  // name would show up in size and digest.
  fs::rename(Arquivo("novo.dll", "o segundo, mais longo"), caminho);
  EXPECT_EQ(local.Versao(), TVersaoLocal{});
  EXPECT_DOUBLE_EQ(local.Data(), data);
  EXPECT_EQ(local.Tamanho(), 8);
  EXPECT_EQ(local.MD5(), MD5ToHex(MD5DigestOfString("primeiro")));
}

// Accepted names come back with "/" for "\\" but otherwise as written, even "./d.dll". Two dots
// count only as a whole path component, so "a..b.dll" passes and "sub/.." does not. Links are
// judged by where they lead, at whatever depth.
TEST(CaminhoLocal, RefusesNamesThatLeaveTheClientFolder) {
  PastaTemporaria pasta;
  const std::string cliente = pasta.path().string() + "/";
  fs::create_directories(pasta.path() / "dentro");
  fs::create_directory_symlink("/tmp", pasta.path() / "fora");
  fs::create_directory_symlink(pasta.path() / "dentro", pasta.path() / "atalho");  // a link that stays inside
  fs::create_directory_symlink("/tmp", pasta.path() / "dentro" / "fundo");  // one further down that leaves
  const struct {
    const char* nome;
    const char* esperado;  // nullptr: refused
  } casos[] = {
      {"a.dll", "a.dll"},
      {"sub\\pasta\\b.dll", "sub/pasta/b.dll"},
      {"sub/c.dll", "sub/c.dll"},
      {"./d.dll", "./d.dll"},
      {"a..b.dll", "a..b.dll"},
      {"dentro/e.dll", "dentro/e.dll"},
      {"", nullptr},
      {"/etc/passwd", nullptr},
      {"\\etc\\passwd", nullptr},
      {"..\\x.dll", nullptr},
      {"sub/../../x.dll", nullptr},
      {"sub/..", nullptr},
      {"C:\\Windows\\x.dll", nullptr},
      {"sub/", nullptr},
      {"fora/x.dll", nullptr},  // a link to elsewhere
      {"atalho/f.dll", "atalho/f.dll"},
      {"novo/sub/g.dll", "novo/sub/g.dll"},  // folders that are not there yet
      {"dentro/fundo/x.dll", nullptr},
      {"atalho/fundo/x.dll", nullptr},
      {"dentro/./fundo/x.dll", nullptr},
      {"atalho//fundo/x.dll", nullptr},
  };
  // The client folder as given, and reached through a link to it; each name
  // alone, and all of them against the folder resolved once.
  fs::create_directory_symlink(pasta.path(), pasta.path() / "dentro" / "volta");
  // The second base goes through a link back to the client folder. The answer must still begin
  // with the base as given, not with its resolved form.
  for (const std::string& base : {cliente, cliente + "dentro/volta/"}) {
    const PastaClienteResolvida resolvida(base);
    for (const auto& caso : casos) {
      // Both ways of asking must give the same answer for a name.
      for (const auto& caminho : {CaminhoLocal(base, caso.nome), resolvida.CaminhoLocal(caso.nome)}) {
        if (caso.esperado) {
          // ASSERT leaves the test on an empty result, so the dereference below is never reached
          // without a path.
          ASSERT_TRUE(caminho) << base << " " << caso.nome;
          EXPECT_EQ(*caminho, base + caso.esperado) << caso.nome;
        } else {
          EXPECT_FALSE(caminho) << base << " " << caso.nome;
        }
      }
    }
  }
  // The folder may come without its final separator.
  EXPECT_EQ(CaminhoLocal(pasta.path().string(), "a.dll"), cliente + "a.dll");
}

}  // namespace
}  // namespace tarvex
