#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/NomesTemporarios.h"
#include "platform/system/core/Processos.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/FilhoTeste.h"
#include "platform/system/tests/OutroUsuarioTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "platform/system/tests/TravaTeste.h"

namespace tarvex {
namespace {

TEST(ArquivosSistema, KnowsTheRunningExecutable) {
  const std::string exe = CaminhoExecutavel();
  EXPECT_EQ(NomeDe(exe), "tarvex_system_tests");
  EXPECT_EQ(exe.front(), '/');
  const auto argumentos = ArgumentosProcesso();
  ASSERT_FALSE(argumentos.empty());
  EXPECT_EQ(NomeDe(argumentos[0]), "tarvex_system_tests");
}

// Where the system cannot say which file runs (no /proc), the program name
// it was started with, found as the shell found it, gives the same file.
TEST(ArquivosSistema, KnowsTheRunningExecutableWithoutProc) {
  const std::string exe = CaminhoExecutavel();
  if (!teste::NoFilho(teste::SemTabelaDeProcessos))
    GTEST_SKIP() << "no mount namespace of its own permitted here";
  EXPECT_TRUE(teste::NoFilho([&] { return teste::SemTabelaDeProcessos() && CaminhoExecutavel() == exe; }));
}

TEST(ArquivosSistema, FindsAProgramAsTheShellFindsIt) {
  const std::set<std::string> executaveis{"/opt/t/atualizador", "/usr/bin/atualizador", "/home/u/atualizador",
                                          "/home/u/bin/atualizador"};
  const auto executavel = [&](const std::string& caminho) { return executaveis.contains(caminho); };
  const struct {
    const char* nome;
    std::string programa, path, pasta;
    std::optional<std::string> arquivo;
  } casos[] = {
      {"the first folder of PATH that holds it", "atualizador", "/usr/local/bin:/opt/t:/usr/bin", "/home/u",
       "/opt/t/atualizador"},
      {"a folder of PATH written with a trailing slash", "atualizador", "/opt/t/", "/home/u",
       "/opt/t/atualizador"},
      {"an empty folder of PATH is the working folder", "atualizador", "/usr/local/bin::/opt/t", "/home/u",
       "/home/u/atualizador"},
      {"so is an empty folder at the end", "atualizador", "/usr/local/bin:", "/home/u",
       "/home/u/atualizador"},
      {"and an empty PATH", "atualizador", "", "/home/u", "/home/u/atualizador"},
      {"a relative folder of PATH", "atualizador", "bin:/usr/bin", "/home/u", "/home/u/bin/atualizador"},
      {"no folder holds it", "fantasma", "/usr/local/bin:/opt/t:/usr/bin", "/home/u", std::nullopt},
      {"an absolute path as it is", "/srv/x/atualizador", "/usr/bin", "/home/u", "/srv/x/atualizador"},
      {"a relative path from the working folder", "./atualizador", "/usr/bin", "/home/u",
       "/home/u/atualizador"},
      {"up from the working folder", "../c/atualizador", "/usr/bin", "/home/u", "/home/c/atualizador"},
      {"a path without dots", "/a/./b/../atualizador", "", "/home/u", "/a/atualizador"},
      {"a relative path without a working folder", "./atualizador", "/usr/bin", "", std::nullopt},
      {"PATH without a working folder", "atualizador", ":/usr/bin", "", "/usr/bin/atualizador"},
      {"an absolute path without a working folder", "/srv/x/atualizador", "", "", "/srv/x/atualizador"},
      {"no name", "", "/usr/bin", "/home/u", std::nullopt},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(ProcuraPrograma(caso.programa, caso.path, caso.pasta, executavel), caso.arquivo);
  }
}

TEST(ArquivosSistema, SplitsFolderAndName) {
  EXPECT_EQ(PastaDe("/a/b/c.exe"), "/a/b/");
  EXPECT_EQ(NomeDe("/a/b/c.exe"), "c.exe");
  EXPECT_EQ(PastaDe("c.exe"), "");
  EXPECT_EQ(NomeDe("c.exe"), "c.exe");
  EXPECT_EQ(PastaDe("/"), "/");
  EXPECT_EQ(NomeDe("/a/"), "");
}

TEST(ArquivosSistema, ReadsAndSetsTheLastWriteTime) {
  const PastaTemporaria pasta;
  const std::string arquivo = pasta / "a.txt";
  std::ofstream(arquivo) << "x";
  EXPECT_TRUE(ArquivoExiste(arquivo));
  EXPECT_FALSE(ArquivoExiste(pasta.path().string()));
  EXPECT_TRUE(PastaExiste(pasta.path().string()));
  ASSERT_TRUE(DefineDataModificacao(arquivo, TempoSistema{1000000000, 500000000}));
  const auto data = DataModificacao(arquivo);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->segundos, 1000000000);
  EXPECT_EQ(data->nanossegundos, 500000000);
  EXPECT_FALSE(DataModificacao(pasta / "nada").has_value());
  EXPECT_FALSE(DefineDataModificacao(pasta / "nada", TempoSistema{0, 0}));
}

TEST(ArquivosSistema, AFileLockedElsewhereCannotBeWritten) {
  const PastaTemporaria pasta;
  const std::string arquivo = pasta / "travado.txt";
  std::ofstream(arquivo) << "x";
  EXPECT_TRUE(PodeEscrever(arquivo));
  EXPECT_FALSE(PodeEscrever(pasta / "nada"));

  teste::TravaLeitura outro(arquivo);
  ASSERT_TRUE(outro.Ativa());
  EXPECT_FALSE(PodeEscrever(arquivo));
  outro.Solta();
  EXPECT_TRUE(PodeEscrever(arquivo));
}

// --- whole-file replacement ------------------------------------------------------

namespace fs = std::filesystem;

struct stat Stat(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

// Replaces the text "velho" of the folder's only file, made mode 0640, while
// a reader has it open: the reader keeps reading the old text, the file has
// the new one and keeps its mode, and no temporary file stays behind.
void VerificaSubstituicao(const PastaTemporaria& pasta, const fs::path& arquivo) {
  ::chmod(arquivo.c_str(), 0640);
  std::ifstream leitor(arquivo, std::ios::binary);
  ASSERT_TRUE(SubstituiArquivo(arquivo, "novo texto"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(leitor), {}), "velho");
  EXPECT_EQ(teste::Le(arquivo), "novo texto");
  EXPECT_EQ(Stat(arquivo).st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.path()), fs::directory_iterator()), 1);
}

// The usual case replaces the file only once the new text is complete.
TEST(SubstituiArquivo, ReplacesTheFileOnlyOnceTheNewTextIsComplete) {
  const PastaTemporaria pasta;
  teste::Grava(pasta / "c.cfg", "velho");
  VerificaSubstituicao(pasta, pasta / "c.cfg");
}

TEST(SubstituiArquivo, WritesThroughSymbolicLinksWhichStayLinks) {
  const PastaTemporaria pasta;
  fs::create_directories(pasta / "real");
  teste::Grava(pasta / "real/c.cfg", "velho");
  fs::create_symlink("real/c.cfg", pasta / "c.cfg");     // relative to the link's folder
  fs::create_symlink(pasta / "c.cfg", pasta / "d.cfg");  // a link to a link
  fs::create_symlink("real/novo.cfg", pasta / "e.cfg");  // a link to a file not there yet

  ASSERT_TRUE(SubstituiArquivo((pasta / "d.cfg").string(), "novo"));
  EXPECT_EQ(teste::Le(pasta / "real/c.cfg"), "novo");
  ASSERT_TRUE(SubstituiArquivo((pasta / "e.cfg").string(), "criado"));
  EXPECT_EQ(teste::Le(pasta / "real/novo.cfg"), "criado");
  for (const char* link : {"c.cfg", "d.cfg", "e.cfg"}) EXPECT_TRUE(fs::is_symlink(pasta / link)) << link;
  EXPECT_EQ(fs::read_symlink(pasta / "c.cfg"), "real/c.cfg");
}

TEST(SubstituiArquivo, AFileWithOtherHardLinksStaysOneFile) {
  const PastaTemporaria pasta;
  teste::Grava(pasta / "a.cfg", "velho e mais longo");
  fs::create_hard_link(pasta / "a.cfg", pasta / "b.cfg");
  const ino_t inode = Stat(pasta / "a.cfg").st_ino;
  ASSERT_TRUE(SubstituiArquivo((pasta / "a.cfg").string(), "novo"));
  EXPECT_EQ(teste::Le(pasta / "b.cfg"), "novo");
  EXPECT_EQ(Stat(pasta / "a.cfg").st_ino, inode);
  EXPECT_EQ(Stat(pasta / "a.cfg").st_nlink, 2u);
}

TEST(SubstituiArquivo, AWritableFileInAFolderThatTakesNoNewFileIsRewritten) {
  const PastaTemporaria pasta;
  if (geteuid() == 0 && !teste::AlcancavelPorTodos(pasta.path()))
    GTEST_SKIP() << "the temporary folder is private";
  fs::permissions(pasta.path(), fs::perms(0755));
  const auto somenteLeitura = pasta / "ro";
  fs::create_directories(somenteLeitura);
  teste::Grava(somenteLeitura / "c.cfg", "velho e mais longo");
  fs::permissions(somenteLeitura / "c.cfg", fs::perms(0666));
  fs::permissions(somenteLeitura, fs::perms(0555));
  const std::string arquivo = (somenteLeitura / "c.cfg").string(), novo = (somenteLeitura / "n.cfg").string();
  const auto resultado = teste::ComoUsuarioComum(
      [&] { return SubstituiArquivo(arquivo, "novo") && !SubstituiArquivo(novo, "x"); });
  fs::permissions(somenteLeitura, fs::perms(0755));
  if (!resultado) GTEST_SKIP() << "running as root without the right to become another user";
  EXPECT_TRUE(*resultado);
  EXPECT_EQ(teste::Le(arquivo), "novo");
  EXPECT_FALSE(fs::exists(novo));
}

// A user who may write another user's file, but not give a new file to that
// user, rewrites it: the file never changes hands.
TEST(SubstituiArquivo, AFileThatCannotKeepItsOwnerInAReplacementIsRewritten) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to set up";
  const PastaTemporaria pasta;
  if (!teste::AlcancavelPorTodos(pasta.path())) GTEST_SKIP() << "the temporary folder is private";
  fs::permissions(pasta.path(), fs::perms(0777));
  const std::string arquivo = (pasta / "c.cfg").string();
  teste::Grava(arquivo, "velho e mais longo");
  fs::permissions(arquivo, fs::perms(0666));
  const auto resultado = teste::ComoUsuarioComum([&] { return SubstituiArquivo(arquivo, "novo"); });
  if (!resultado) GTEST_SKIP() << "running as root without the right to become another user";
  EXPECT_TRUE(*resultado);
  EXPECT_EQ(teste::Le(arquivo), "novo");
  EXPECT_EQ(Stat(arquivo).st_uid, 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.path()), fs::directory_iterator()), 1);
}

TEST(SubstituiArquivo, TheReplacementKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const PastaTemporaria pasta;
  const auto arquivo = pasta / "c.cfg";
  teste::Grava(arquivo, "velho");
  ASSERT_EQ(::chown(arquivo.c_str(), teste::kUidNinguem, teste::kGidNinguem), 0);
  ::chmod(arquivo.c_str(), 0600);
  ASSERT_TRUE(SubstituiArquivo(arquivo, "novo"));
  const struct stat st = Stat(arquivo);
  EXPECT_EQ(st.st_uid, teste::kUidNinguem);
  EXPECT_EQ(st.st_gid, teste::kGidNinguem);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(teste::Le(arquivo), "novo");
}

// The extended attributes of a file, by name.
std::map<std::string, std::string> Atributos(const fs::path& p) {
  std::map<std::string, std::string> atributos;
  std::string nomes(::listxattr(p.c_str(), nullptr, 0), '\0');
  nomes.resize(static_cast<size_t>(::listxattr(p.c_str(), nomes.data(), nomes.size())));
  for (size_t i = 0; i < nomes.size(); i = nomes.find('\0', i) + 1) {
    const std::string nome = nomes.c_str() + i;
    std::string valor(static_cast<size_t>(::getxattr(p.c_str(), nome.c_str(), nullptr, 0)), '\0');
    valor.resize(static_cast<size_t>(::getxattr(p.c_str(), nome.c_str(), valor.data(), valor.size())));
    atributos[nome] = valor;
  }
  return atributos;
}

// A POSIX access ACL as the system stores it in "system.posix_acl_access":
// owner rw, the user "nobody" r, group r, mask r, others nothing.
std::string AclLeituraNinguem() {
  std::string acl;
  const auto poe = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  poe(2, 4);  // version
  const struct {
    std::uint16_t tipo, permissao;
    std::uint32_t id;
  } entradas[] = {{0x01, 6, 0xFFFFFFFF},
                  {0x02, 4, teste::kUidNinguem},
                  {0x04, 4, 0xFFFFFFFF},
                  {0x10, 4, 0xFFFFFFFF},
                  {0x20, 0, 0xFFFFFFFF}};
  for (const auto& e : entradas) {
    poe(e.tipo, 2);
    poe(e.permissao, 2);
    poe(e.id, 4);
  }
  return acl;
}

// An administrator may have given a service account read access through an
// ACL, or tagged the file: the replacement carries all of it.
TEST(SubstituiArquivo, TheReplacementKeepsTheExtendedAttributesAndTheAcl) {
  const PastaTemporaria pasta;
  const auto arquivo = pasta / "c.cfg";
  teste::Grava(arquivo, "velho");
  ::chmod(arquivo.c_str(), 0640);
  if (::setxattr(arquivo.c_str(), "user.tarvex.papel", "servico", 7, 0) != 0)
    GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
  const std::string acl = AclLeituraNinguem();
  if (::setxattr(arquivo.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
  const auto antes = Atributos(arquivo);
  const ino_t inode = Stat(arquivo).st_ino;
  ASSERT_TRUE(SubstituiArquivo(arquivo, "novo"));
  EXPECT_NE(Stat(arquivo).st_ino, inode);  // replaced, not rewritten
  EXPECT_EQ(Atributos(arquivo), antes);
  EXPECT_EQ(Atributos(arquivo).count("system.posix_acl_access"), 1u);
  EXPECT_EQ(Stat(arquivo).st_mode & 07777, 0640u);
  EXPECT_EQ(teste::Le(arquivo), "novo");
}

// A file its caller may not write stays as it is, as the open for writing of
// a plain save would fail on it. Root may write any file that grants writing
// to anybody, so for root only a file without any write permission counts.
TEST(SubstituiArquivo, AFileTheCallerMayNotWriteIsLeftAlone) {
  const PastaTemporaria pasta;
  const auto arquivo = pasta / "c.cfg";
  teste::Grava(arquivo, "velho");
  ::chmod(arquivo.c_str(), 0444);
  EXPECT_FALSE(SubstituiArquivo(arquivo, "novo"));
  EXPECT_EQ(teste::Le(arquivo), "velho");
  EXPECT_EQ(Stat(arquivo).st_mode & 07777, 0444u);
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.path()), fs::directory_iterator()), 1);

  if (geteuid() != 0) return;
  if (!teste::AlcancavelPorTodos(pasta.path())) GTEST_SKIP() << "the temporary folder is private";
  fs::permissions(pasta.path(), fs::perms(0777));
  // A user's own read-only file, in a folder that user may write.
  ASSERT_EQ(::chown(arquivo.c_str(), teste::kUidNinguem, teste::kGidNinguem), 0);
  const auto resultado = teste::ComoUsuarioComum([&] { return !SubstituiArquivo(arquivo, "novo"); });
  if (!resultado) GTEST_SKIP() << "running as root without the right to become another user";
  EXPECT_TRUE(*resultado);
  EXPECT_EQ(teste::Le(arquivo), "velho");
  EXPECT_EQ(std::distance(fs::directory_iterator(pasta.path()), fs::directory_iterator()), 1);
  // Root writes it as soon as anybody may.
  ::chmod(arquivo.c_str(), 0644);
  EXPECT_TRUE(SubstituiArquivo(arquivo, "novo"));
  EXPECT_EQ(Stat(arquivo).st_uid, teste::kUidNinguem);
}

// A name up to the file systems' limit is replaced as a short one is: the
// hidden file's name is cut to fit, so the save neither fails nor falls back
// to a rewrite in place (a reader that has the old file open keeps it).
TEST(SubstituiArquivo, NamesUpToTheFileSystemsLimitAreReplacedAsShortOnesAre) {
  const PastaTemporaria pasta;
  for (const std::size_t tamanho :
       {std::size_t{200}, std::size_t{230}, std::size_t{231}, std::size_t{254}, std::size_t{255}}) {
    std::string acentuado = tamanho % 2 ? "a" : "";
    while (acentuado.size() < tamanho) acentuado += "ç";
    for (const std::string& nome : {std::string(tamanho, 'n'), acentuado}) {
      SCOPED_TRACE(nome.size());
      ASSERT_TRUE(SubstituiArquivo(pasta / nome, "velho"));
      VerificaSubstituicao(pasta, pasta / nome);
      fs::remove(pasta / nome);
    }
  }
}

// The hidden files that killed saves left beside a file go with its next
// save only when certainly abandoned: those of this machine whose process no
// longer runs. A save that may be under way (a process that runs here, this
// one included; any process of another machine sharing the folder) keeps
// its file, and so does a file of the older form without a machine mark,
// while it is younger than a day.
TEST(SubstituiArquivo, ASaveRemovesTheHiddenFilesOfItsFileThatAreCertainlyAbandoned) {
  const PastaTemporaria pasta;
  teste::ProcessoFundo terminado({"/bin/true"});
  const long morto = terminado.Pid();
  terminado.Espera();
  teste::ProcessoFundo vivo({"/bin/sleep", "60"});
  const std::string aqui = MarcaMaquina();
  const std::string outra = aqui == "0123456789ab" ? "ba9876543210" : "0123456789ab";
  const std::string longo = std::string(250, 'l');
  // ".<name>.salvando-<machine>-<process>-<random>", the name cut to fit.
  const auto oculto = [](const std::string& nome, const std::string& cauda) {
    const std::string marca = ".salvando-" + cauda;
    return "." + nome.substr(0, std::min(nome.size(), 254 - marca.size())) + marca;
  };
  const auto cauda = [](const std::string& maquina, long processo) {
    return maquina + "-" + std::to_string(processo) + "-0a1b2c3d";
  };
  std::vector<std::string> vao, ficam;
  for (const std::string& nome : {std::string("c.cfg"), longo}) {
    teste::Grava(pasta / nome, "velho");
    vao.push_back(oculto(nome, cauda(aqui, morto)));
    ficam.push_back(oculto(nome, cauda(aqui, vivo.Pid())));
    ficam.push_back(oculto(nome, cauda(aqui, IdProcessoAtual())));
    ficam.push_back(oculto(nome, cauda(outra, morto)));
    ficam.push_back(oculto(nome, std::to_string(morto) + "-aZ09xY"));
    ficam.push_back(oculto(nome, aqui + "-" + std::to_string(morto) + "-0A1B2C3D"));
  }
  // Another file's, and one of the same name that is a folder.
  ficam.push_back(oculto("d.cfg", cauda(aqui, morto)));
  ficam.push_back(oculto("c.cfg", aqui + "-" + std::to_string(morto) + "-ffffffff"));
  for (const auto& nome : vao) teste::Grava(pasta / nome, "meio salvo");
  for (std::size_t i = 0; i + 1 < ficam.size(); ++i) teste::Grava(pasta / ficam[i], "meio salvo");
  fs::create_directory(pasta / ficam.back());
  ASSERT_EQ(vao[1].size(), 255u);

  for (const std::string& nome : {std::string("c.cfg"), longo})
    ASSERT_TRUE(SubstituiArquivo((pasta / nome).string(), "novo"));
  for (const auto& nome : vao) EXPECT_FALSE(fs::exists(pasta / nome)) << nome;
  for (const auto& nome : ficam) EXPECT_TRUE(fs::exists(pasta / nome)) << nome;
  EXPECT_EQ(teste::Le(pasta / "c.cfg"), "novo");
  EXPECT_EQ(teste::Le(pasta / longo), "novo");
}

}  // namespace
}  // namespace tarvex
