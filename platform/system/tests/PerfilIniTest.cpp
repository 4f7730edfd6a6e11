/*
 * Checks the reading and writing of INI files through LePerfil, GravaPerfil and TIniFile. LePerfil
 * and GravaPerfil handle one key per call, while a TIniFile loads the file once, takes WriteString
 * calls in memory and puts them on disk at UpdateFile. Fixed tables pin the parsing rules, the two
 * encodings, error codes, file modes and exact bytes written. Two randomized tests compare ways of
 * making the same writes, which must end in equivalent files and reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/system/core/Texto.h"
#include "platform/system/ini/PerfilIni.h"
#include "platform/system/tests/AberturasTeste.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// The test framework builds a new fixture object for each test, so no test sees files another one
// left.
class PerfilIni : public ::testing::Test {
 protected:
  std::string Caminho(const std::string& nome) const { return (pasta_ / nome).string(); }
  void Escreve(const std::string& nome, const std::string& bytes) const {
    teste::Grava(pasta_ / nome, bytes);
  }
  std::string Le(const std::string& nome) const { return teste::Le(pasta_ / nome); }

  PastaTemporaria pasta_;
};

TEST_F(PerfilIni, ReadsByTheProfileRules) {
  // The spaces around the equals sign and after the value are not part of it. [bd] repeats the
  // first section in another case, so its "segunda" must not be what BD/IP gives.
  Escreve("a.ini",
          "; comment\r\n[BD]\r\nIP = 10.0.0.5 \r\nNome=\"Acervo\"\r\nSimples='x'\r\nMeia=\"abc\r\n"
          "Vazio=\r\nAcento=a\xE7\xE3o\r\n[bd]\r\nIP=segunda\r\n[Outra]\nK=v\n");
  struct Caso {
    const char* secao;
    const char* chave;
    const char* esperado;
  };
  const Caso casos[] = {
      {"BD", "IP", "10.0.0.5"},  {"bd", "ip", "10.0.0.5"},  // first section of the name, any case
      {"BD", "Nome", "Acervo"},  {"BD", "Simples", "x"},    // one pair of quotes stripped
      {"BD", "Meia", "\"abc"},   {"BD", "Vazio", ""},       // unmatched quote stays; empty value
      {"BD", "Acento", "ação"},  {"OUTRA", "k", "v"},       // code page 1252; LF-only lines
      {"BD", "Falta", "padrão"}, {"Nenhuma", "IP", "padrão"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(LePerfil(Caminho("a.ini"), c.secao, c.chave, "padrão"), c.esperado)
        << c.secao << "/" << c.chave;
  }
  // A missing file is no error here: the caller's default comes back, as for a missing key.
  EXPECT_EQ(LePerfil(Caminho("falta.ini"), "BD", "IP", "d"), "d");
}

TEST_F(PerfilIni, ValuesEndAtTheirFirstZeroByte) {
  using namespace std::string_literals;
  // The s suffix keeps the whole literal; as a plain C string it would end at its first zero byte
  // and the file would stop at "abc".
  Escreve("a.ini", "[BD]\r\nConfSenha=abc\0def\r\nAspas=\"x\0y\"\r\nInicio=\0z\r\nDepois=1\r\n"s);
  EXPECT_EQ(LePerfil(Caminho("a.ini"), "BD", "ConfSenha", "d"), "abc");
  // The quotes go before the cut: cutting first would leave "x with an unmatched quote, which
  // stays in a value. The lines after the zero byte are still read, as Depois shows.
  EXPECT_EQ(LePerfil(Caminho("a.ini"), "BD", "Aspas", "d"), "x");
  EXPECT_EQ(LePerfil(Caminho("a.ini"), "BD", "Inicio", "d"), "");
  EXPECT_EQ(LePerfil(Caminho("a.ini"), "BD", "Depois", "d"), "1");
}

TEST_F(PerfilIni, SectionsAndWholeNumbers) {
  Escreve("acesso.ini", "[SrvTarvex]\r\nIP=10.0.0.9\r\nPORTA= 8088\r\nHex=0x1F\r\nRuim=80a\r\n[Vazia]\r\n");
  const TIniFile ini(Caminho("acesso.ini"));
  EXPECT_TRUE(ini.SectionExists("srvtarvex"));
  // A section with no keys still exists.
  EXPECT_TRUE(ini.SectionExists("Vazia"));
  EXPECT_FALSE(ini.SectionExists("DATACENTER"));
  EXPECT_FALSE(TIniFile(Caminho("falta.ini")).SectionExists("SrvTarvex"));
  EXPECT_EQ(ini.ReadInteger("SrvTarvex", "PORTA", 0), 8088);
  // 0x1F is read as hexadecimal, 1 * 16 + 15 = 31. "80a" below is no whole number, so it gives the
  // default 0 and not the 80 it starts with.
  EXPECT_EQ(ini.ReadInteger("SrvTarvex", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("SrvTarvex", "Ruim", 0), 0);
  EXPECT_EQ(ini.ReadInteger("SrvTarvex", "Falta", 7), 7);
}

// A file that is missing or cannot be read reads as empty either way; what
// the read met tells them apart.
TEST_F(PerfilIni, TellsAMissingFileFromOneThatCannotBeRead) {
  Escreve("vazio.ini", "");
  Escreve("a.ini", "[BD]\r\nIP=1\r\n");
  fs::create_directories(pasta_ / "pasta.ini");
  struct Caso {
    std::string nome;
    int erro;
  };
  // The code is that of the step that failed: a folder can be opened for reading but not read,
  // which gives EISDIR, and a path that goes through a plain file gives ENOTDIR. An empty file is
  // no error.
  const Caso casos[] = {{Caminho("a.ini"), 0},
                        {Caminho("vazio.ini"), 0},
                        {Caminho("falta.ini"), ENOENT},
                        {Caminho("falta/a.ini"), ENOENT},
                        {"", ENOENT},
                        {Caminho("pasta.ini"), EISDIR},
                        {Caminho("a.ini/x.ini"), ENOTDIR}};
  for (const auto& c : casos) {
    const TIniFile ini(c.nome);
    EXPECT_EQ(ini.ErroLeitura(), c.erro) << c.nome;
    // Every other case reads as having no sections, so ErroLeitura is what separates them.
    EXPECT_EQ(ini.SectionExists("BD"), c.nome == Caminho("a.ini")) << c.nome;
  }
}

TEST_F(PerfilIni, CutsLongValuesTo2047Characters) {
  const std::string longo(3000, 'x');
  // In Q the opening quote must not count towards the 2047: a cut made before the quotes are
  // stripped would give a quote and 2046 x.
  Escreve("a.ini", "[S]\r\nK=" + longo + "\r\nQ=\"" + longo + "\"\r\n");
  EXPECT_EQ(LePerfil(Caminho("a.ini"), "S", "K", ""), std::string(2047, 'x'));
  EXPECT_EQ(LePerfil(Caminho("a.ini"), "S", "Q", ""), std::string(2047, 'x'));

  // In a UTF-8 file a character may take several bytes: the cut counts characters.
  std::string acentos, esperado;
  for (int i = 0; i < 3000; ++i) acentos += "ç€";
  // 2047 characters are 1024 "ç" of two bytes and 1023 "€" of three, 5117 bytes in all; a cut that
  // counted bytes would stop far earlier.
  for (int i = 0; i < 2047; ++i) esperado += i % 2 == 0 ? "ç" : "€";
  Escreve("u.ini", "\xEF\xBB\xBF[S]\r\nK=" + acentos + "\r\nQ=\"" + acentos + "\"\r\n");
  const TIniFile u(Caminho("u.ini"), TCodificacaoPerfil::Cp1252OuUtf8ComMarca);
  EXPECT_EQ(u.ReadString("S", "K", ""), esperado);
  EXPECT_EQ(u.ReadString("S", "Q", ""), esperado);
}

// The profile functions read a UTF-8 file's mark as three characters of its
// first line, so the section behind it is lost; the updater's files are read
// that way. Where the caller asks, a file with the mark is read and written
// as UTF-8.
TEST_F(PerfilIni, AUtf8MarkIsReadOnlyWhereTheCallerAsksForIt) {
  const std::string marca = "\xEF\xBB\xBF";
  // The mark stands right before [BD], so that line alone is affected; [X] is found under either
  // encoding.
  const std::string antes = marca + "[BD]\r\nNome=Acervo Mário\r\n[X]\r\nK=v\r\n";
  struct Caso {
    TCodificacaoPerfil codificacao;
    bool achaBD;
    const char* nome;
    std::string depois;
  };
  // Under Cp1252 the first line does not begin with a bracket, so BD is not found and the write
  // adds a second [BD] at the end, in code page 1252 (\x80 is the euro sign) after text left in
  // UTF-8. With the mark honoured, Nome is replaced in place and IP joins the same section.
  const Caso casos[] = {
      {TCodificacaoPerfil::Cp1252, false, "-",
       marca + "[BD]\r\nNome=Acervo Mário\r\n[X]\r\nK=v\r\n[BD]\r\nNome=A\xE7\xE3o \x80\r\nIP=10\r\n"},
      {TCodificacaoPerfil::Cp1252OuUtf8ComMarca, true, "Acervo Mário",
       marca + "[BD]\r\nNome=Ação €\r\nIP=10\r\n[X]\r\nK=v\r\n"},
  };
  for (const auto& c : casos) {
    Escreve("a.ini", antes);
    TIniFile ini(Caminho("a.ini"), c.codificacao);
    EXPECT_EQ(ini.SectionExists("bd"), c.achaBD);
    EXPECT_EQ(ini.ReadString("BD", "Nome", "-"), c.nome);
    EXPECT_EQ(ini.ReadString("x", "k", "-"), "v");
    ini.WriteString("BD", "Nome", "Ação €");
    ini.WriteString("BD", "IP", "10");
    ini.UpdateFile();
    EXPECT_EQ(Le("a.ini"), c.depois) << c.achaBD;
  }
}

// Where the caller asks for the mark to count, a file without it is read and
// written exactly as the profile functions do, and a file with it as its code
// page 1252 twin would be, in UTF-8 behind the mark.
TEST_F(PerfilIni, AFileWithTheUtf8MarkTakesWritesAsItsCodePage1252TwinDoes) {
  using namespace std::string_literals;
  // The lines mix section names that differ in case or spacing, a comment, a line with no equals
  // sign, one with no key name and a zero byte. All characters exist in code page 1252, so
  // converting there and back loses nothing.
  const std::string linhas[] = {"[S]"s,    "[s]"s,     " [ T ] "s, "k=v"s,   " K = 2 "s, "k2=\"q\""s,
                                ""s,       "; nota"s,  "solta"s,   "[Ção]"s, "x=\0y"s,   "Nome=Mário €"s,
                                "[ação]"s, "=semnome"s};
  // The empty line end glues a line to the next: "[S]" and "k=v" then make the one line "[S]k=v".
  const std::string fins[] = {"\r\n"s, "\n"s, ""s};
  const std::string secoes[] = {"S"s, "T"s, "Nova"s, "ção"s, "AÇÃO"s, "Q\nR"s};
  const std::string chaves[] = {"k"s, "K2"s, "nome"s, "novo"s, "x"s, "[x"s};
  const std::string valores[] = {"1"s, ""s, "x y"s, "ação"s, "“€”"s, "q\nr"s, "[z]"s};
  const std::string marca = "\xEF\xBB\xBF";
  const auto utf8 = TCodificacaoPerfil::Cp1252OuUtf8ComMarca;
  // The fixed seed repeats the same rounds on each run, so a failure can be reproduced.
  std::mt19937 gerador(11);
  auto um = [&](const auto& tabela) -> const std::string& {
    return tabela[std::uniform_int_distribution<size_t>(0, std::size(tabela) - 1)(gerador)];
  };
  for (int rodada = 0; rodada < 200; ++rodada) {
    std::string texto;
    for (int n = std::uniform_int_distribution<int>(0, 10)(gerador); n > 0; --n)
      texto += um(linhas) + um(fins);
    Escreve("perfil.ini", ParaCp1252(texto));  // as the profile functions take it
    Escreve("sem.ini", ParaCp1252(texto));     // no mark, the mark asked for
    Escreve("com.ini", marca + texto);         // the mark
    TIniFile perfil(Caminho("perfil.ini")), sem(Caminho("sem.ini"), utf8), com(Caminho("com.ini"), utf8);
    for (int n = std::uniform_int_distribution<int>(1, 6)(gerador); n > 0; --n) {
      // Drawn once per write and then given to all three objects, whose files must stay
      // comparable.
      const std::string &secao = um(secoes), &chave = um(chaves), &valor = um(valores);
      for (TIniFile* ini : {&perfil, &sem, &com}) ini->WriteString(secao, chave, valor);
    }
    for (TIniFile* ini : {&perfil, &sem, &com}) ini->UpdateFile();
    ASSERT_EQ(Le("sem.ini"), Le("perfil.ini")) << texto;
    // The marked file has to equal its twin byte for byte once the twin is converted to UTF-8 and
    // the mark put in front.
    ASSERT_EQ(Le("com.ini"), marca + DeCp1252(Le("perfil.ini"))) << texto;
    for (const auto& secao : secoes) {
      EXPECT_EQ(com.SectionExists(secao), perfil.SectionExists(secao)) << texto;
      for (const auto& chave : chaves) {
        EXPECT_EQ(sem.ReadString(secao, chave, "-"), perfil.ReadString(secao, chave, "-")) << texto;
        EXPECT_EQ(com.ReadString(secao, chave, "-"), perfil.ReadString(secao, chave, "-")) << texto;
      }
    }
  }
}

TEST_F(PerfilIni, WritesInPlaceAndKeepsTheRest) {
  // The first line ends in a bare line feed and Outra has odd spacing: both must come through
  // untouched, although added lines end in \r\n.
  const std::string antes = "; keep me\n[SQLSERVER]\r\nVersao=9.00\r\n  Outra = 1\r\n\r\n[X]\r\nA=b\r\n";
  Escreve("a.ini", antes);
  ASSERT_TRUE(GravaPerfil(Caminho("a.ini"), "sqlserver", "VERSAO", "10.50"));  // replaced, stored name kept
  ASSERT_TRUE(GravaPerfil(Caminho("a.ini"), "SqlServer", "ERRO", "falhou ação"));  // added to the section
  ASSERT_TRUE(GravaPerfil(Caminho("a.ini"), "NOVA", "K", "v"));                    // new section at the end
  // ERRO goes after the last line of its section that is not blank, so the blank line before [X]
  // still separates the two.
  EXPECT_EQ(
      Le("a.ini"),
      "; keep me\n[SQLSERVER]\r\nVersao=10.50\r\n  Outra = 1\r\nERRO=falhou a\xE7\xE3o\r\n\r\n[X]\r\nA=b\r\n"
      "[NOVA]\r\nK=v\r\n");
}

TEST_F(PerfilIni, AddsALineEndBeforeAppending) {
  // With no line end after A=1, a plain append would give "A=1B=2".
  Escreve("a.ini", "[S]\r\nA=1");
  ASSERT_TRUE(GravaPerfil(Caminho("a.ini"), "S", "B", "2"));
  // b.ini does not exist yet: the write creates it, with no empty line in front.
  ASSERT_TRUE(GravaPerfil(Caminho("b.ini"), "S", "A", "1"));
  // Here the last line belongs to no section, and the new header must not be glued to it.
  Escreve("c.ini", "x=1");
  ASSERT_TRUE(GravaPerfil(Caminho("c.ini"), "S", "A", "1"));
  EXPECT_EQ(Le("a.ini"), "[S]\r\nA=1\r\nB=2\r\n");
  EXPECT_EQ(Le("b.ini"), "[S]\r\nA=1\r\n");
  EXPECT_EQ(Le("c.ini"), "x=1\r\n[S]\r\nA=1\r\n");
}

// A TIniFile works on the file in memory: many writes and one update must give
// the very bytes that writing each key on its own into the file gives, and
// its reads must be those of the file as written.
TEST_F(PerfilIni, WritesInMemoryGiveTheFileOfOneWriteAtATime) {
  using namespace std::string_literals;
  const std::string linhas[] = {"[S]"s,      "[s]"s,   " [ T ] "s, "[T"s,     "k=v"s,   " K = 2 "s,
                                "k2=\"q\""s, ""s,      "   "s,     "; nota"s, "solta"s, "=semnome"s,
                                "[Ção]"s,    "x=\0y"s, "\t"s,      "[]"s};
  const std::string fins[] = {"\r\n"s, "\n"s, ""s};
  // These names are hostile to the format on purpose: empty, padded with spaces, holding a bracket
  // or a line feed. The keys add a leading bracket and an equals sign.
  const std::string secoes[] = {"S"s, "s"s, "T"s, "Nova"s, "ção"s, " S "s, "a]b"s, ""s, "Q\nR"s};
  const std::string chaves[] = {"k"s, "K"s, "k2"s, "novo"s, "[x"s, "a=b"s, " c "s, "x"s, "l\nm"s};
  const std::string valores[] = {"1"s, ""s, "x y"s, "ação"s, "\"a\""s, "q\nr"s, "[z]"s};
  std::mt19937 gerador(7);
  auto um = [&](const auto& tabela) -> const std::string& {
    return tabela[std::uniform_int_distribution<size_t>(0, std::size(tabela) - 1)(gerador)];
  };
  for (int rodada = 0; rodada < 300; ++rodada) {
    std::string inicial;
    for (int n = std::uniform_int_distribution<int>(0, 12)(gerador); n > 0; --n)
      inicial += um(linhas) + um(fins);
    Escreve("lote.ini", inicial);
    Escreve("um.ini", inicial);
    TIniFile lote(Caminho("lote.ini"));
    for (int n = std::uniform_int_distribution<int>(1, 8)(gerador); n > 0; --n) {
      const std::string &secao = um(secoes), &chave = um(chaves), &valor = um(valores);
      lote.WriteString(secao, chave, valor);
      // GravaPerfil works on the file itself at each call, so each write meets the text as the one
      // before left it on disk.
      ASSERT_TRUE(GravaPerfil(Caminho("um.ini"), secao, chave, valor));
    }
    lote.UpdateFile();
    ASSERT_EQ(Le("lote.ini"), Le("um.ini")) << inicial;
    // Reads um.ini afresh. lote must answer from memory just as a new parse does, even after a key
    // such as "[x" has put a line that begins with a bracket into the text.
    const TIniFile relido(Caminho("um.ini"));
    for (const auto& secao : secoes) {
      EXPECT_EQ(lote.SectionExists(secao), relido.SectionExists(secao)) << inicial;
      for (const auto& chave : chaves) {
        EXPECT_EQ(lote.ReadString(secao, chave, "-"), relido.ReadString(secao, chave, "-")) << inicial;
      }
    }
  }
}

// The whole file is read once and written once however many keys are set.
TEST_F(PerfilIni, ManyKeysCostOneReadAndOneWriteOfTheFile) {
  Escreve("a.ini", "[Outra]\r\nK=v\r\n[S]\r\nk0=velho\r\n");
  const auto aberturas = teste::ContaAberturas(Caminho("a.ini"), [&] {
    TIniFile ini(Caminho("a.ini"));
    for (int i = 0; i < 50; ++i) {
      // Each key is read between writes, and that must not open the file again. Only k0 was there
      // before; the others give the default.
      EXPECT_EQ(ini.ReadString("S", "k" + std::to_string(i), "d"), i == 0 ? "velho" : "d");
      ini.WriteString("S", "k" + std::to_string(i), std::to_string(i));
    }
    ini.UpdateFile();
  });
  // One opening for the read in the constructor and one for the write in UpdateFile.
  EXPECT_EQ(aberturas.abertas, 2);
  EXPECT_EQ(aberturas.fechadasEscrita, 1);
  EXPECT_EQ(LePerfil(Caminho("a.ini"), "s", "K49", ""), "49");
}

TEST_F(PerfilIni, NewFilesAreForTheOwnerOnlyAndOldOnesKeepTheirMode) {
  ASSERT_TRUE(GravaPerfil(Caminho("novo.ini"), "S", "K", "v"));
  // The owner alone may read or write a new file: 0600.
  struct stat st {};
  ASSERT_EQ(::stat(Caminho("novo.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Escreve("velho.ini", "[S]\r\n");
  ::chmod(Caminho("velho.ini").c_str(), 0644);
  // The file's 0644 must survive the update; a replacement made with the mode of a new file would
  // shut other readers out.
  ASSERT_TRUE(GravaPerfil(Caminho("velho.ini"), "S", "K", "v"));
  ASSERT_EQ(::stat(Caminho("velho.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(PerfilIni, BareNamesAreInTheWindowsFolder) {
  ::setenv("TARVEX_WINDIR", pasta_.path().c_str(), 1);
  // A name without a folder is placed under TARVEX_WINDIR; "./x.ini" names a folder, so it is left
  // as it is.
  EXPECT_EQ(CaminhoPerfil("x.ini"), Caminho("x.ini"));
  EXPECT_EQ(CaminhoPerfil("./x.ini"), "./x.ini");
  TIniFile ini("bare.ini");
  ini.WriteString("S", "K", "v");
  ini.UpdateFile();
  // TIniFile resolves its name by the same rule, so the file turns up in the test's folder and not
  // in the working one.
  EXPECT_EQ(Le("bare.ini"), "[S]\r\nK=v\r\n");
  EXPECT_EQ(ini.ReadString("S", "K", ""), "v");
  ::unsetenv("TARVEX_WINDIR");
}

TEST_F(PerfilIni, RefusedWriteRaisesWithTheFileName) {
  // The folder "falta" does not exist, so the file cannot be created. Building the TIniFile on it
  // must not raise, as that happens outside the try.
  const std::string nome = Caminho("falta/a.ini");
  TIniFile ini(nome);
  try {
    // Both calls are inside the try, so the test does not fix which of them raises.
    ini.WriteString("S", "K", "v");
    ini.UpdateFile();
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + nome);
  }
}

}  // namespace
}  // namespace tarvex
