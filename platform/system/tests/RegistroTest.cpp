/*
 * Feeds registry export text to TRegistro and checks the keys and values it gives back. The tests
 * before the last parse text held in memory with DeTexto and query it by paths under
 * HKEY_LOCAL_MACHINE; the last writes files, points TARVEX_REGISTRY at each and calls
 * MaquinaLocal. Bad input splits the two ways in: DeTexto and DeArquivo give a registry without
 * keys, while MaquinaLocal throws ERegistroIlegivel. The variable belongs to the whole process, so
 * the last test unsets it when done.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/system/ini/Registro.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

// Two layers of escapes: C++ turns the Caminho line into "C:\\Tarvex \"novo\"", and the export's
// own escapes then give C:\Tarvex "novo". The hex(2) bytes are UTF-16LE pairs, low byte first:
// 25,00 is "%", e7,00 is "ç", and 00,00 ends the text.
const char* const kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nordu\\Biblioteca]\r\n"
    "\"IP\"=\"10.0.0.1\"\r\n"
    "\"Caminho\"=\"C:\\\\Tarvex \\\"novo\\\"\"\r\n"
    "\"Porta\"=dword:00001f98\r\n"
    "\"Vazio\"=hex:\r\n"
    "\"Bytes\"=hex:01,02,\\\r\n"
    "  03\r\n"
    "\"Exp\"=hex(2):25,00,54,00,e7,00,25,00,00,00\r\n"
    "\"Removido\"=\"x\"\r\n"
    "\"Removido\"=-\r\n"
    "@=\"padrao\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nordu\\Biblioteca\\TC]\r\n"
    "\"IP\"=\"10.0.0.2\"\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Nordu\\Biblioteca\\Outro]\r\n"
    "\"IP\"=\"nao\"\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Nordu\\Apagada]\r\n";

TEST(Registro, ReadsValuesOfEveryKind) {
  const auto r = TRegistro::DeTexto(kExport);
  const std::string k = "\\SOFTWARE\\Nordu\\Biblioteca";
  EXPECT_EQ(r.LeTexto(k, "IP"), "10.0.0.1");
  EXPECT_EQ(r.LeTexto("software\\NORDU\\biblioteca\\", "ip"), "10.0.0.1");  // any case, trailing "\"
  EXPECT_EQ(r.LeTexto(k, "Caminho"), "C:\\Tarvex \"novo\"");
  EXPECT_EQ(r.LeTexto(k, "Exp"), "%Tç%");  // expandable strings are not expanded
  EXPECT_EQ(r.LeTexto(k, ""), "padrao");
  EXPECT_EQ(r.LeTexto(k, "Vazio"), "");  // no bytes: reads as empty text
  // Entries apply in file order: the later "Removido"=- takes away the value set just before it.
  EXPECT_EQ(r.LeTexto(k, "Removido"), std::nullopt);
  EXPECT_EQ(r.LeTexto(k, "Falta"), std::nullopt);
  EXPECT_EQ(r.LeTexto(k + "\\TC", "IP"), "10.0.0.2");
  EXPECT_EQ(r.LeTexto(k + "\\Outro", "IP"), std::nullopt);  // another root branch
  // The empty name between the two backslashes is no wildcard for Biblioteca, so its TC subkey is
  // not found.
  EXPECT_EQ(r.LeTexto("\\SOFTWARE\\Nordu\\\\TC", "IP"), std::nullopt);

  const auto porta = r.LeValor(k, "Porta");
  ASSERT_TRUE(porta);
  EXPECT_EQ(porta->Tipo, TTipoValorRegistro::DWord);
  // 0x1f98 is 4096 + 3840 + 144 + 8 = 8088.
  EXPECT_EQ(porta->DWord, 8088u);
  const auto bytes = r.LeValor(k, "Bytes");
  ASSERT_TRUE(bytes);
  // The backslash ending the first line carries the list on, so the 03 below it belongs to the
  // value.
  EXPECT_EQ(bytes->Dados, (std::vector<uint8_t>{1, 2, 3}));

  // A value that exists but holds no text throws, which keeps it apart from a missing one
  // (nullopt).
  EXPECT_THROW(r.LeTexto(k, "Porta"), ERegistryException);
  EXPECT_THROW(r.LeTexto(k, "Bytes"), ERegistryException);
  EXPECT_TRUE(r.ExisteChave("\\SOFTWARE\\Nordu"));  // keys above a key exist
  EXPECT_FALSE(r.ExisteChave("\\SOFTWARE\\Nordu\\Apagada"));
}

// "A!" and "AB" begin with the deleted name but are its siblings, so matching by bare prefix would
// wrongly remove them. "!" also sorts before "\", which can put "A!" between "A" and "A\B" in an
// ordered container. The deletion is written in lower case and must still match.
TEST(Registro, DeletingAKeyTakesItsSubKeysOnly) {
  const auto r = TRegistro::DeTexto(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B\\C]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A!]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\AB]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"V\"=\"1\"\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\a]\n");
  for (const char* chave : {"\\SOFTWARE\\A", "\\SOFTWARE\\A\\B", "\\SOFTWARE\\A\\B\\C"})
    EXPECT_FALSE(r.ExisteChave(chave)) << chave;
  for (const char* chave : {"\\SOFTWARE", "\\SOFTWARE\\A!", "\\SOFTWARE\\AB"})
    EXPECT_TRUE(r.ExisteChave(chave)) << chave;
}

// Binary values span many lines in an export: every line's bytes join the
// value, in order, and the entry after it is read too. (Reading them is one
// pass over the text; the generator's benchmarks measure it on long values.)
TEST(Registro, ALongBinaryValueIsReadWhole) {
  // 96000 lines of 25 bytes make 2,400,000 bytes, plus the closing ff.
  constexpr int kLinhas = 96000;
  std::string texto =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\N]\r\n\"B\"=hex:";
  std::vector<uint8_t> esperado;
  for (int i = 0; i < kLinhas; ++i) {
    texto += "  ";
    for (int k = 0; k < 25; ++k) {
      const auto b = static_cast<uint8_t>(i * 25 + k);
      esperado.push_back(b);
      static const char kHex[] = "0123456789abcdef";
      texto += kHex[b >> 4];
      texto += kHex[b & 15];
      texto += ',';
    }
    texto += "\\\r\n";
  }
  // With no backslash after ff the value ends here, and "Depois" must be read as a new entry.
  texto += "  ff\r\n\"Depois\"=\"x\"\r\n";
  esperado.push_back(0xff);

  const auto r = TRegistro::DeTexto(texto);
  const auto valor = r.LeValor("\\SOFTWARE\\N", "B");
  ASSERT_TRUE(valor);
  EXPECT_EQ(valor->Dados, esperado);
  EXPECT_EQ(r.LeTexto("\\SOFTWARE\\N", "Depois"), "x");
}

TEST(Registro, A64BitExportGivesTheWow6432NodeView) {
  const auto r = TRegistro::DeTexto(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nordu\\Biblioteca]\n\"IP\"=\"64\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Nordu\\Biblioteca]\n\"IP\"=\"32\"\n");
  // The plain path answers with the Wow6432Node value although a key exists at that exact path.
  EXPECT_EQ(r.LeTexto("\\SOFTWARE\\Nordu\\Biblioteca", "IP"), "32");
}

TEST(Registro, ReadsUtf16ExportsAndRefusesOtherFiles) {
  const std::string utf8 =
      "Windows Registry Editor Version "
      "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\N]\r\n\"Nome\"=\"ação\"\r\n";
  // The byte order mark FF FE announces UTF-16, low byte first.
  std::string utf16 = "\xFF\xFE";
  // The fixture's text is ASCII but for "ç" and "ã", both below U+0100.
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xC3) {
      // Joins the two UTF-8 bytes into one code point: "ç" is C3 A7, and 0xC0 | 0x27 gives 0xE7.
      // The ++i consumes the second byte, which would otherwise be written again as a character.
      utf16 += static_cast<char>(0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      utf16 += static_cast<char>(c);
    }
    utf16 += '\0';
  }
  EXPECT_EQ(TRegistro::DeTexto(utf16).LeTexto("SOFTWARE\\N", "Nome"), "ação");
  EXPECT_FALSE(
      TRegistro::DeTexto("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\N]\r\n").ExisteChave("SOFTWARE\\N"));
  EXPECT_FALSE(TRegistro::DeArquivo("/nonexistent/file.reg").ExisteChave("SOFTWARE"));
}

// TARVEX_REGISTRY unset or empty stands for a registry without keys; a file
// it names that cannot be read, or that is no export, is no registry, and
// says which and why.
TEST(Registro, TheMachinesRegistryIsTheFileTheVariableNames) {
  const PastaTemporaria pasta;
  teste::Grava(pasta / "r.reg", kExport);
  teste::Grava(pasta / "vazio.reg", "");
  teste::Grava(pasta / "troca.ini", "[BD]\r\nTipoBase=0\r\n");
  teste::Grava(pasta / "r4.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\N]\r\n");
  // A folder with an export's name, for the EISDIR case.
  std::filesystem::create_directories(pasta / "pasta.reg");
  struct Caso {
    const char* variavel;  // nullptr: unset
    std::string caminho;
    int erro;  // -1: a registry; 0: read but no export; else the read's error
  };
  const Caso casos[] = {
      {nullptr, "", -1},
      {"", "", -1},
      {"r.reg", (pasta / "r.reg").string(), -1},
      {"falta.reg", (pasta / "falta.reg").string(), ENOENT},
      {"pasta.reg", (pasta / "pasta.reg").string(), EISDIR},
      {"r.reg/x.reg", (pasta / "r.reg/x.reg").string(), ENOTDIR},
      {"vazio.reg", (pasta / "vazio.reg").string(), 0},
      {"troca.ini", (pasta / "troca.ini").string(), 0},
      {"r4.reg", (pasta / "r4.reg").string(), 0},
  };
  for (const auto& c : casos) {
    // The null test must come before the dereference.
    const std::string valor = c.variavel == nullptr || *c.variavel == '\0' ? "" : c.caminho;
    if (c.variavel == nullptr) {
      ::unsetenv("TARVEX_REGISTRY");
    } else {
      ::setenv("TARVEX_REGISTRY", valor.c_str(), 1);
    }
    try {
      // Each pass expects the variable's current value to be used, so a registry kept from an
      // earlier call would fail here.
      const auto r = TRegistro::MaquinaLocal();
      // Reached only when nothing was thrown, so a case that expects an error fails on this line.
      EXPECT_EQ(c.erro, -1) << c.caminho;
      EXPECT_EQ(r.LeTexto("\\SOFTWARE\\Nordu\\Biblioteca", "IP"),
                c.caminho.empty() ? std::nullopt : std::optional<std::string>("10.0.0.1"))
          << c.caminho;
    } catch (const ERegistroIlegivel& e) {
      EXPECT_EQ(e.Caminho(), c.caminho);
      EXPECT_EQ(e.Erro(), c.erro) << c.caminho;
      EXPECT_EQ(std::string(e.what()), c.erro == 0 ? "File \"" + c.caminho + "\" is not a registry export."
                                                   : "Cannot read file \"" + c.caminho + "\".");
    }
  }
  ::unsetenv("TARVEX_REGISTRY");
}

}  // namespace
}  // namespace tarvex
