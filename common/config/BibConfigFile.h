// The configuration store bound to the suite's schema: the fixed sections, the
// keys each may hold with their defaults, and the choices of the list-typed
// keys. Loading keeps only what the schema knows and adds every missing
// default. The schema comes in two editions, the updater's and the
// generator's; a store is made for one of them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/ConfigFile.h"

namespace tarvex {

// One section.
struct TTipoContexto {
  std::string Nome;       // as written in the file
  std::string Descricao;  // caption
};

// One key of a section.
struct TConfigDefault {
  int Contexto;  // 1-based number of the section in Contextos
  std::string Chave;
  std::string ValorPadrao;  // empty is stored as "NULL"
  std::string Descricao;
  int TipoCampo;  // 0 free text, 1 number, 2 flag "0"/"1", 3 one of the key's choices
  int Extra1;
  int Extra2;
};

// One choice of a list-typed key.
struct TListaDefault {
  int Contexto;  // section number
  int Item;      // 1-based row in ConfigDefaults of the key the choice belongs to
  std::string Descricao;
  std::string Valor;
};

// One edition of the schema.
struct TEsquema {
  std::vector<TTipoContexto> Contextos;
  std::vector<TConfigDefault> ConfigDefaults;
  std::vector<TListaDefault> ListaDefaults;

  const std::string& NomeSecao(const TConfigDefault& d) const { return Contextos.at(d.Contexto - 1).Nome; }
};

// The updater's edition: 13 sections, 48 keys, 8 choices.
const TEsquema& EsquemaAtualizador();
// The generator's edition: 12 sections, 50 keys, 8 choices.
const TEsquema& EsquemaTolvane();

class TBibConfigFile : public TConfigFile {
 public:
  // A store holding every default of the edition, in table order.
  explicit TBibConfigFile(const TEsquema& esquema, std::unique_ptr<ExtensaoConfig> extensao = nullptr);
  // A store loaded from the file and normalised; the load's result is not
  // kept, so a missing or damaged file simply leaves the defaults in place.
  TBibConfigFile(const TEsquema& esquema, const std::string& NomeArquivo,
                 std::unique_ptr<ExtensaoConfig> extensao = nullptr);

  // Loads the file, drops the sections and keys the schema does not know
  // (names compared with regard to case), then adds every missing default.
  // Returns the load's result.
  [[nodiscard]] bool CarregaENormaliza(const std::string& NomeArquivo);

  const TEsquema& Esquema() const { return esquema_; }

 private:
  void DefineDefaults();

  const TEsquema& esquema_;
};

}  // namespace tarvex
