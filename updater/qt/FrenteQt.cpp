#include "updater/qt/FrenteQt.h"

#include <cstdlib>
#include <string>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Processos.h"
#include "updater/qt/DownloadFRM.h"
#include "updater/qt/acessoFRM.h"

namespace tarvex {

std::optional<EnderecoDigitado> FrenteQt::PerguntaAcesso(const Acesso& acesso) {
  return TfrmAcesso::Executa(acesso);
}

std::unique_ptr<VistaDownload> FrenteQt::CriaVistaDownload() {
  return std::make_unique<TfrmDownload>(caixas_);
}

void PreparaAmbienteQt() {
  const char* atual = std::getenv("XDG_RUNTIME_DIR");
  if (atual && *atual) return;
  if (const auto pasta = PastaPrivadaTemporaria("runtime")) DefineVariavelAmbiente("XDG_RUNTIME_DIR", *pasta);
}

}  // namespace tarvex
