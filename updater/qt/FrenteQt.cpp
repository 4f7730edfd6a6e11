#include "updater/qt/FrenteQt.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Processos.h"
#include "platform/system/core/Texto.h"
#include "updater/qt/DownloadFRM.h"
#include "updater/qt/acessoFRM.h"

namespace tarvex {

std::optional<EnderecoDigitado> FrenteQt::PerguntaAcesso(const Acesso& acesso) {
  return TfrmAcesso::Executa(acesso);
}

std::unique_ptr<VistaDownload> FrenteQt::CriaVistaDownload() {
  return std::make_unique<TfrmDownload>(caixas_);
}

bool PlataformaQtAbre(std::string_view plataformas, const std::function<bool()>& xAtende,
                      const std::function<bool()>& waylandAtende) {
  while (!plataformas.empty()) {
    const std::size_t fim = std::min(plataformas.find(';'), plataformas.size());
    const std::string_view entrada = plataformas.substr(0, fim);
    plataformas.remove_prefix(std::min(fim + 1, plataformas.size()));
    const std::string nome = MaiusculasAscii(entrada.substr(0, entrada.find(':')));
    if (nome.empty()) continue;
    if (nome == "XCB") {
      if (xAtende()) return true;
    } else if (nome.starts_with("WAYLAND")) {
      if (waylandAtende()) return true;
    } else {
      return true;  // needs no display server
    }
  }
  return false;
}

void PreparaAmbienteQt() {
  const char* atual = std::getenv("XDG_RUNTIME_DIR");
  if (atual && *atual) return;
  if (const auto pasta = PastaPrivadaTemporaria("runtime")) DefineVariavelAmbiente("XDG_RUNTIME_DIR", *pasta);
}

}  // namespace tarvex
