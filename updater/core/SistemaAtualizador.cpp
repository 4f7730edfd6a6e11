#include "updater/core/SistemaAtualizador.h"

#include <thread>

#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/ArquivosSistema.h"

namespace tarvex {

SistemaAtualizador SistemaAtualizadorReal() {
  SistemaAtualizador sistema;
  sistema.executa = [](const std::string& arquivo, const std::string& parametros, JanelaShell janela) {
    return ExecutaShell(arquivo, parametros, janela);
  };
  sistema.vincula = CriaVinculo;
  sistema.copia = CopiaArquivo;
  sistema.renomeia = RenomeiaArquivo;
  sistema.remove = [](const std::string& arquivo) { static_cast<void>(RemoveArquivo(arquivo)); };
  sistema.permissoes = PermissoesArquivo;
  sistema.definePermissoes = DefinePermissoes;
  sistema.lista = NomesNaPasta;
  sistema.grava = GravaArquivo;
  sistema.existe = ArquivoExiste;
  sistema.instanciaAnterior = [](const std::string& nome) { return InstanciaAnterior(nome); };
  sistema.pausa = [](std::chrono::milliseconds tempo) { std::this_thread::sleep_for(tempo); };
  return sistema;
}

}  // namespace tarvex
