/*
 * Fills each slot of the bundle with its platform function. Functions that already fit are
 * assigned as they are; lambdas stand where a result is dropped, as for removal and the wait for
 * the successor, or where an object must be carried along.
 */
#include "updater/core/SistemaAtualizador.h"

#include <memory>
#include <thread>

#include "platform/system/core/ArquivosSistema.h"
#include "updater/core/InstanciaUnica.h"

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
  // The two lambdas that take the lock share this one object, and copies of the bundle share it
  // too, so it goes away with the last of them.
  const auto instancia = std::make_shared<InstanciaUnica>();
  sistema.reservaInstancia = [instancia](const std::string& nome) { return instancia->Reserva(nome); };
  sistema.assumeInstancia = [instancia](const std::string& nome) { instancia->Assume(nome); };
  sistema.aguardaSucessor = [](const std::string& nome) { static_cast<void>(AguardaSucessor(nome)); };
  sistema.pausa = [](std::chrono::milliseconds tempo) { std::this_thread::sleep_for(tempo); };
  return sistema;
}

}  // namespace tarvex
