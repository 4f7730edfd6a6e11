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

// Whether the text is a line of /proc/<id>/stat: "<id> (<command>) ...".
bool LinhaDeEstado(std::string_view linha) {
  const size_t abre = linha.find(" (");
  return abre != std::string_view::npos && abre > 0 &&
         linha.substr(0, abre).find_first_not_of("0123456789") == std::string_view::npos &&
         linha.find(')', abre) != std::string_view::npos;
}

}  // namespace

std::optional<std::vector<ProcessoTabela>> TabelaProcessos() {
  const std::unique_ptr<DIR, FechaPasta> proc(opendir("/proc"));
  // A /proc that does not show this very process is no process table (an
  // empty file system mounted in its place, or the table of another
  // process namespace).
  if (!proc || !LinhaDeEstado(LeLinha("/proc/self/stat"))) return std::nullopt;
  std::vector<ProcessoTabela> tabela;
  while (const dirent* entrada = readdir(proc.get())) {
    const std::string_view nome = entrada->d_name;
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string pasta = "/proc/" + std::string(nome);
    // Kernel threads, zombies and processes that ended meanwhile have an
    // empty command line and no executable.
    std::string caminho(16, '\0');
    const bool temExe = readlink((pasta + "/exe").c_str(), caminho.data(), caminho.size()) > 0;
    if (!temExe && LeLinha(pasta + "/cmdline").empty()) continue;
    std::string executavel = ExecutavelDe(pasta);
    if (executavel.empty()) continue;
    ProcessoTabela processo;
    processo.id = std::stol(std::string(nome));
    processo.executavel = std::move(executavel);
    tabela.push_back(std::move(processo));
  }
  return tabela;
}

std::vector<std::string> ExecutaveisEmExecucao() {
  std::vector<std::string> executaveis;
  for (ProcessoTabela& processo : TabelaProcessos().value_or(std::vector<ProcessoTabela>{}))
    executaveis.push_back(std::move(processo.executavel));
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
