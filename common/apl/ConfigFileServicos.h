// The updater's edition of the configuration store: it knows the suite's six
// server programs that can run as Windows services, and which keys say whether
// each is installed as a service and under which identifier. Every load records
// those settings; every save re-installs the services whose settings changed
// (stop and delete the old service, install and start the new one).
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/config/ConfigFile.h"

namespace tarvex {

// One server, as its settings stood at the last load or save.
struct TServicos {
  std::string Secao;       // the configuration section of the server
  std::string SrvID;       // the service identifier
  std::string Executavel;  // the executable's name without extension: the base of the service name
  std::string Descricao;   // the server's display text
  std::string SrvWin;      // "1" installed as a service, "0" not
};

class TServicosConfig : public ExtensaoConfig {
 public:
  // What the edition does to the system, replaceable for tests.
  struct Sistema {
    // Starts a program elevated and hidden, without waiting; the result is not looked at.
    std::function<void(const std::string& programa, const std::string& parametros)> executa;
    // Whether a service may be treated as stopped.
    std::function<bool(const std::string& nome)> parado;
    std::function<void(std::chrono::milliseconds)> pausa;
    // Where the installers are started from: the updater's own folder.
    std::string pastaAtualizador;
    // The longest wait for a service to stop; a service that never stops (the
    // elevation refused, say) must not hold the updater forever.
    std::chrono::milliseconds esperaMaxima{60000};
  };

  explicit TServicosConfig(Sistema sistema) : sistema_(std::move(sistema)) {}

  void AposCarregar(TConfigFile& config) override { CarregaServicos(config); }
  void AposSalvar(TConfigFile& config) override {
    AplicaServicos(config);
    CarregaServicos(config);
  }

  // Records the six rows from the store.
  void CarregaServicos(const TConfigFile& config);
  // Re-installs the services whose settings differ from the recorded rows.
  // A flag that is not a whole number raises EConvertError; the rows after it
  // are not handled.
  void AplicaServicos(const TConfigFile& config);

  const std::array<TServicos, 6>& Servicos() const { return servicos_; }

 private:
  void Remove(const std::string& nome);

  Sistema sistema_;
  std::array<TServicos, 6> servicos_{};
};

// The updater's edition over the real system: the shell start of programs,
// the service table and the updater's own folder.
std::unique_ptr<ExtensaoConfig> EdicaoServicosAtualizador();

}  // namespace tarvex
