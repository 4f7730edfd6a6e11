/*
 * Makes the names under which files are written before they take their place, reads such names
 * back from folder entries and judges which left-overs may go. A tail joins the machine mark, the
 * process number and a random part; the name is built around it, and reading it back yields the
 * mark and number on which the judgement rests. The mark is kept per process behind a mutex, so
 * threads share one value.
 */
#include "platform/system/core/NomesTemporarios.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>

#include "platform/system/core/Processos.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

constexpr std::size_t kDigitosMarca = 12;
constexpr std::size_t kDigitosAleatorios = 8;
// Process numbers reach 4194304 on Linux; ten digits leave room for any.
constexpr std::size_t kDigitosProcesso = 10;

bool SoHexadecimal(std::string_view texto, std::size_t tamanho) {
  return texto.size() == tamanho && texto.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A process number: 1 to kDigitosProcesso digits.
std::optional<long> NumeroProcesso(std::string_view texto) {
  // These checks come before std::stol, which throws on empty text or a number too large; ten
  // digits fit a 64-bit long.
  if (texto.empty() || texto.size() > kDigitosProcesso ||
      texto.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::stol(std::string(texto));
}

bool SoLetrasEDigitos(std::string_view texto) {
  return !texto.empty() &&
         texto.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
             std::string_view::npos;
}

std::uint64_t Aleatorio() {
  std::uint64_t valor = 0;
  // A failed or short answer from getrandom falls through to std::random_device, whose 32-bit
  // values are joined in pairs to fill 64 bits.
  if (getrandom(&valor, sizeof valor, 0) == static_cast<ssize_t>(sizeof valor)) return valor;
  std::random_device fonte;
  return (static_cast<std::uint64_t>(fonte()) << 32) ^ fonte();
}

std::string PrimeiraLinha(const char* caminho) {
  // A file that cannot be opened leaves the line empty, which the caller takes as unreadable.
  std::ifstream in(caminho);
  std::string linha;
  std::getline(in, linha);
  return linha;
}

}  // namespace

std::optional<std::string> MarcaMaquinaDoSistema() {
  const std::string boot = PrimeiraLinha("/proc/sys/kernel/random/boot_id");
  // /proc/self/ns/pid names this process's own namespace even when /proc was
  // mounted for another one, as long as this process shows there at all.
  std::array<char, 128> espaco{};
  const ssize_t n = readlink("/proc/self/ns/pid", espaco.data(), espaco.size());
  // readlink cuts a long target without saying so and adds no terminator, so a count that fills
  // the buffer is treated as unread.
  if (boot.empty() || n <= 0 || static_cast<std::size_t>(n) >= espaco.size()) return std::nullopt;
  const std::string_view ns(espaco.data(), static_cast<std::size_t>(n));
  // Twelve digits of four bits are 48 bits: the shift by 64 - 48 = 16 keeps the upper ones of the
  // digest.
  return Hexadecimal(Fnv1a(boot + "\n" + std::string(ns)) >> (64 - 4 * kDigitosMarca), kDigitosMarca);
}

std::string MarcaMaquina() {
  // Worked out once per process: a child made by fork() works it out anew,
  // since it may have been made in another namespace.
  static std::mutex trava;
  static long processo = 0;
  static std::string marca;
  const std::lock_guard<std::mutex> guarda(trava);
  // No caller has process number 0, so the first call computes the mark; after a fork the number
  // differs and the child replaces the inherited one.
  if (processo != IdProcessoAtual()) {
    processo = IdProcessoAtual();
    marca = MarcaMaquinaDoSistema().value_or(Hexadecimal(Aleatorio(), kDigitosMarca));
  }
  return marca;
}

std::string CaudaTemporaria() {
  return MarcaMaquina() + "-" + std::to_string(IdProcessoAtual()) + "-" +
         Hexadecimal(Aleatorio(), kDigitosAleatorios);
}

std::string NomeTemporario(const FormaTemporario& forma, std::string_view nome, std::string_view cauda) {
  const std::size_t fixo = forma.prefixo.size() + forma.marca.size() + cauda.size();
  // With a four-digit process number the tail has 26 bytes; "." and ".salvando-" add 11, leaving
  // 255 - 37 = 218 for the name. The test against the limit keeps the unsigned subtraction from
  // wrapping.
  const std::size_t corte = CorteUtf8(nome, fixo < kLimiteNomeArquivo ? kLimiteNomeArquivo - fixo : 0);
  std::string resultado(forma.prefixo);
  resultado.append(nome.substr(0, corte)).append(forma.marca).append(cauda);
  return resultado;
}

std::optional<TemporarioLido> LeNomeTemporario(const FormaTemporario& forma, std::string_view entrada) {
  if (!entrada.starts_with(forma.prefixo)) return std::nullopt;
  const std::string_view resto = entrada.substr(forma.prefixo.size());
  // The last marker counts, since the file's own name may contain one:
  // "a.baixando-b.baixando-<tail>" yields "a.baixando-b". A marker at position 0 would leave no
  // name.
  const std::size_t marca = resto.rfind(forma.marca);
  if (marca == std::string_view::npos || marca == 0) return std::nullopt;
  const std::string_view cauda = resto.substr(marca + forma.marca.size());
  TemporarioLido lido{std::string(resto.substr(0, marca)), std::string(cauda), {}, 0};
  const std::size_t primeiro = cauda.find('-');
  if (primeiro == std::string_view::npos) return std::nullopt;
  const std::size_t segundo = cauda.find('-', primeiro + 1);
  if (segundo == std::string_view::npos) {
    // The older "<process>-<letters or digits>".
    const auto processo = NumeroProcesso(cauda.substr(0, primeiro));
    if (!processo || !SoLetrasEDigitos(cauda.substr(primeiro + 1))) return std::nullopt;
    // The machine field stays empty here, which keeps SobraAbandonada from looking up the number
    // among this machine's processes.
    lido.processo = *processo;
    return lido;
  }
  // "<machine>-<process>-<random>"
  const std::string_view maquina = cauda.substr(0, primeiro);
  const auto processo = NumeroProcesso(cauda.substr(primeiro + 1, segundo - primeiro - 1));
  // A further hyphen in the tail ends up in the random part and fails this check.
  if (!SoHexadecimal(maquina, kDigitosMarca) || !processo ||
      !SoHexadecimal(cauda.substr(segundo + 1), kDigitosAleatorios))
    return std::nullopt;
  lido.maquina = std::string(maquina);
  lido.processo = *processo;
  return lido;
}

bool TemporarioDe(const FormaTemporario& forma, std::string_view nome, std::string_view entrada,
                  const TemporarioLido& lido) {
  // The name is rebuilt instead of compared with lido.nome, because a long one was cut; the same
  // tail leads to the same cut.
  return NomeTemporario(forma, nome, lido.cauda) == entrada;
}

LocalSobras LocalSobrasAtual() {
  return {MarcaMaquina(), IdProcessoAtual(), ProcessoEmExecucao, std::chrono::system_clock::now()};
}

bool SobraAbandonada(const TemporarioLido& sobra, std::chrono::system_clock::time_point alteracao,
                     const LocalSobras& local) {
  if (local.agora - alteracao >= kIdadeAbandono) return true;
  // The mark is compared before the number, which means nothing under another mark. A file changed
  // 23 hours ago elsewhere stays; at exactly 24 hours the test above has already let it go.
  if (sobra.maquina.empty() || sobra.maquina != local.maquina) return false;
  return sobra.processo != local.processo && !local.emExecucao(sobra.processo);
}

std::optional<std::chrono::system_clock::time_point> UltimaAlteracao(const std::string& caminho) {
  struct stat st {};
  if (lstat(caminho.c_str(), &st) != 0) return std::nullopt;
  const auto instante = [](const timespec& t) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                        std::chrono::nanoseconds(t.tv_nsec)));
  };
  return std::max(instante(st.st_mtim), instante(st.st_ctim));
}

}  // namespace tarvex
