#include "platform/system/core/Processos.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <memory>

namespace tarvex {
namespace {

struct FechaPasta {
  void operator()(DIR* d) const { closedir(d); }
};

std::string LeLinha(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::string linha;
  std::getline(in, linha, '\0');
  return linha;
}

std::string ExecutavelDe(const std::string& pasta) {
  std::string caminho(4096, '\0');
  const ssize_t n = readlink((pasta + "/exe").c_str(), caminho.data(), caminho.size());
  if (n > 0 && static_cast<size_t>(n) < caminho.size()) {
    caminho.resize(static_cast<size_t>(n));
    // A running file that was deleted or replaced keeps its old path with this mark.
    constexpr std::string_view kApagado = " (deleted)";
    if (caminho.size() > kApagado.size() && caminho.ends_with(kApagado)) {
      caminho.resize(caminho.size() - kApagado.size());
    }
    return caminho;
  }
  // Other users' processes: the program name of the command line.
  std::string programa = LeLinha(pasta + "/cmdline");
  if (!programa.empty()) return programa;
  std::string comando = LeLinha(pasta + "/comm");
  while (!comando.empty() && comando.back() == '\n') comando.pop_back();
  return comando;
}

}  // namespace

std::vector<std::string> ExecutaveisEmExecucao() {
  std::vector<std::string> executaveis;
  const std::unique_ptr<DIR, FechaPasta> proc(opendir("/proc"));
  if (!proc) return executaveis;
  while (const dirent* entrada = readdir(proc.get())) {
    const std::string_view nome = entrada->d_name;
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string pasta = "/proc/" + std::string(nome);
    // Kernel threads have an empty command line and no executable.
    std::string caminho(16, '\0');
    const bool temExe = readlink((pasta + "/exe").c_str(), caminho.data(), caminho.size()) > 0;
    if (!temExe && LeLinha(pasta + "/cmdline").empty()) continue;
    std::string executavel = ExecutavelDe(pasta);
    if (!executavel.empty()) executaveis.push_back(std::move(executavel));
  }
  return executaveis;
}

long IdProcessoAtual() {
  return static_cast<long>(::getpid());
}

bool ProcessoEmExecucao(long id) {
  // Beyond pid_t a number would wrap to a negative one, which names a
  // process group.
  if (id <= 0 || id > std::numeric_limits<pid_t>::max()) return false;
  // A signal 0 is checked but not sent: it asks the kernel itself, which
  // answers for processes that /proc may hide (another user's, under
  // hidepid) and in this process's own namespace whatever /proc shows.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

void DefineVariavelAmbiente(const std::string& nome, const std::string& valor) {
  ::setenv(nome.c_str(), valor.c_str(), 1);
}

}  // namespace tarvex
