/*
 * Builds the two editions of the configuration schema from one set of master tables and keeps a
 * store in line with the edition it was given. Monta filters the tables into a TEsquema, where
 * keys and choices refer to sections and keys by 1-based position, so the order of the rows
 * decides the numbers. A store first takes the defaults of its edition; loading a file then goes
 * through CarregaENormaliza, which removes what the schema lacks before it fills the gaps.
 */
#include "common/config/BibConfigFile.h"

#include "platform/system/core/StringList.h"

namespace tarvex {
namespace {

// Which editions hold a row of the master tables below.
enum Edicoes { kAmbas, kSoAtualizador, kSoTolvane };

struct Secao {
  const char* nome;
  const char* descricao;
  Edicoes edicoes;
};

// secao must name a row of kSecoes that is present in every edition holding this key. Otherwise
// Monta gives the key section number 0, and NomeSecao throws when a store asks for the name.
struct Chave {
  const char* secao;
  const char* chave;
  const char* padrao;
  const char* descricao;
  int tipo, extra1, extra2;
  Edicoes edicoes;
  int extra2Tolvane;  // where the generator's edition differs
};

// A value that a list-typed key may take, with its caption. secao and chave together must name a
// row of kChaves.
struct Escolha {
  const char* secao;
  const char* chave;
  const char* descricao;
  const char* valor;
};

// Both editions in one list: each edition keeps its rows in this order.
constexpr Secao kSecoes[] = {
    {"BD", "Banco de Dados", kAmbas},
    {"SrvTarvex", "Servidor Tarvex", kAmbas},
    {"SrvMirel", "Servidor de Aquisições", kSoTolvane},
    {"ServBib", "Servidor de Aplicação", kAmbas},
    {"SrvServicosBib", "Servidor de Serviços", kSoAtualizador},
    {"Monitor", "Tarvex Monitor", kAmbas},
    {"AutoAtend", "Autoatendimento", kAmbas},
    {"WebService", "WebServices", kAmbas},
    {"Bematech", "Impressora Bematech", kAmbas},
    {"SIP", "3M SIP", kAmbas},
    {"Atualizador", "Atualizador", kAmbas},
    {"Autenticacao", "Autenticação", kAmbas},
    {"Homologacao", "Homologação", kAmbas},
    {"txt2bib", "Importação de usuários", kSoAtualizador},
};

// Marks a row whose extra2 is the same in both editions. No row has -1 as its extra2, so the mark
// is unambiguous; 0 could not serve, because it is a real override below.
constexpr int kIgual = -1;

// Section and key names are matched letter by letter against the loaded file. If a spelling
// changes here, the value stored under the old name is dropped at the next load and the default
// takes its place.
constexpr Chave kChaves[] = {
    {"BD", "TipoBase", "0", "Tipo de base", 3, 1, 1, kAmbas, kIgual},
    {"BD", "NET", "0", "Conexão pelo cliente", 2, 1, 1, kAmbas, kIgual},
    {"BD", "IP", "127.0.0.1", "IP da base", 0, 252, 0, kAmbas, kIgual},
    {"BD", "Instancia", "", "Instância (Opcional)", 0, 252, 0, kAmbas, kIgual},
    {"BD", "PortaOra", "1521", "Porta", 1, 0, 0, kAmbas, kIgual},
    {"BD", "Nome", "Biblioteca", "Nome da base", 0, 252, 0, kAmbas, kIgual},
    {"BD", "TSINDICE", "NULL", "Tablespace de Indices", 0, 252, 0, kAmbas, kIgual},
    {"BD", "TSTEMP", "NULL", "Tablespace Temporária", 0, 252, 0, kAmbas, kIgual},
    {"BD", "Usuario", "quarzomint", "Usuário", 0, 252, 0, kAmbas, kIgual},
    {"BD", "Senha", "quarzomint", "Senha", 0, 252, 0, kAmbas, kIgual},
    {"BD", "ConfSenha", "quarzomint", "Confirmação de Senha", 0, 252, 0, kAmbas, kIgual},
    {"SrvTarvex", "IP", "127.0.0.1", "IP", 0, 252, 0, kAmbas, kIgual},
    {"SrvTarvex", "Porta", "8088", "Porta", 1, 0, 0, kAmbas, kIgual},
    {"SrvTarvex", "HTTP", "8098", "HTTP", 1, 0, 0, kAmbas, kIgual},
    {"SrvTarvex", "SrvWin", "1", "Instalado como Serviço", 2, 1, 1, kAmbas, kIgual},
    {"SrvTarvex", "SrvID", "", "Identificação do Serviço", 0, 252, 0, kAmbas, kIgual},
    {"SrvTarvex", "Auto", "1", "Auto", 2, 0, 0, kAmbas, kIgual},
    {"SrvTarvex", "DIC", "0", "Atualizar Dicionário", 2, 0, 0, kAmbas, kIgual},
    {"SrvTarvex", "SrvEsp", "0", "Utiliza Servidor Espelho", 2, 1, 1, kAmbas, kIgual},
    {"SrvTarvex", "IPEsp", "127.0.0.1", "IP (Serv. Espelho)", 0, 252, 0, kAmbas, kIgual},
    {"SrvTarvex", "PortaEsp", "8085", "Porta (Serv. Espelho)", 1, 0, 0, kAmbas, kIgual},
    {"SrvMirel", "IP", "127.0.0.1", "IP", 0, 252, 0, kSoTolvane, kIgual},
    {"SrvMirel", "Porta", "8087", "Porta", 1, 0, 0, kSoTolvane, kIgual},
    {"SrvMirel", "HTTP", "8097", "HTTP", 1, 0, 0, kSoTolvane, kIgual},
    {"SrvMirel", "SrvWin", "1", "Instalado como Serviço", 2, 1, 1, kSoTolvane, kIgual},
    {"SrvMirel", "SrvID", "", "Identificação do Serviço", 0, 252, 0, kSoTolvane, kIgual},
    {"ServBib", "IP", "127.0.0.1", "IP", 0, 252, 0, kAmbas, kIgual},
    {"ServBib", "Porta", "8089", "Porta", 1, 0, 0, kAmbas, kIgual},
    {"ServBib", "HTTP", "8099", "HTTP", 1, 0, 0, kAmbas, kIgual},
    {"ServBib", "SrvWin", "1", "Instalado como Serviço", 2, 1, 1, kAmbas, kIgual},
    {"ServBib", "SrvID", "", "Identificação do Serviço", 0, 252, 0, kAmbas, kIgual},
    {"SrvServicosBib", "SrvID", "", "Identificação do Serviço", 0, 252, 0, kSoAtualizador, kIgual},
    {"Monitor", "TC", "0", "Monitor Servidor de Aplicação", 2, 0, 0, kAmbas, kIgual},
    {"Monitor", "MIREL", "0", "Monitor Servidor de Aquisições", 2, 0, 0, kSoTolvane, kIgual},
    {"Monitor", "SRVTARVEX", "0", "Monitor Servidor Tarvex", 2, 0, 0, kAmbas, kIgual},
    {"Monitor", "SrvWin", "1", "Instalado como Serviço", 2, 1, 1, kAmbas, kIgual},
    {"Monitor", "SrvID", "", "Identificação do Serviço", 0, 252, 0, kAmbas, kIgual},
    {"AutoAtend", "PARALELA", "378", "Paralela", 1, 0, 0, kAmbas, kIgual},
    {"WebService", "WSDL", "NULL", "WSDL", 0, 252, 0, kAmbas, kIgual},
    {"WebService", "URL", "NULL", "Url", 0, 252, 0, kAmbas, kIgual},
    {"WebService", "NAMESPACE", "NULL", "Namespace", 0, 252, 0, kAmbas, kIgual},
    {"Bematech", "PORTA", "LPT1", "Porta", 0, 0, 0, kAmbas, kIgual},
    {"Bematech", "MODELO", "1", "Modelo", 3, 1, 1, kAmbas, kIgual},
    {"SIP", "PORTA", "6001", "Porta", 1, 0, 0, kAmbas, kIgual},
    {"SIP", "PROTOCOLO", "1", "Protocolo", 3, 0, 0, kAmbas, kIgual},
    {"SIP", "SEPARADOR", "|", "Separador", 0, 1, 0, kAmbas, kIgual},
    {"SIP", "SRVSIP", "1", "Instalado como Serviço", 2, 0, 0, kAmbas, kIgual},
    {"SIP", "SIPID", "", "Identificação do Serviço", 0, 252, 0, kAmbas, kIgual},
    {"Atualizador", "PROTOCOLO", "0", "Protocolo", 3, 0, 0, kAmbas, kIgual},
    {"Autenticacao", "INTEGRA_LOGIN_WIN", "0", "Integrar operadores com login do Windows", 2, 0, 0, kAmbas,
     kIgual},
    {"Homologacao", "HOMOLOCACAO", "0", "Ambiente de homologação", 2, 0, 1, kAmbas, 0},
    {"Homologacao", "EmailHomologacao", "", "E-mail de homologação", 0, 252, 0, kSoAtualizador, kIgual},
    {"txt2bib", "SrvWin", "1", "Instalado como Serviço", 2, 1, 1, kSoAtualizador, kIgual},
    {"txt2bib", "SrvID", "", "Identificação do Serviço", 0, 252, 0, kSoAtualizador, kIgual},
};

// These rows have no edition field and Monta copies them all, so they may name only keys held by
// both editions. The position of a choice is not its value: for MODELO, "1" comes before "0".
constexpr Escolha kEscolhas[] = {
    {"BD", "TipoBase", "SQL Server", "0"},     {"BD", "TipoBase", "Oracle", "1"},
    {"Bematech", "MODELO", "Padrão", "1"},     {"Bematech", "MODELO", "Térmica", "0"},
    {"SIP", "PROTOCOLO", "vp200", "0"},        {"SIP", "PROTOCOLO", "vp300", "1"},
    {"Atualizador", "PROTOCOLO", "HTTP", "0"}, {"Atualizador", "PROTOCOLO", "FTP", "1"},
};

// e is the row's mark, and edicao is the single edition being built. Passing kAmbas as edicao
// would keep only the shared rows.
bool Pertence(Edicoes e, Edicoes edicao) {
  return e == kAmbas || e == edicao;
}

// The three passes depend on each other: keys need the section numbers, and choices need both the
// section numbers and the final key rows.
TEsquema Monta(Edicoes edicao) {
  TEsquema esquema;
  // Gives the 1-based number within this edition, or 0 when the section is not in it. ServBib is 3
  // in the updater's edition but 4 in the generator's, where SrvMirel comes before it.
  auto numeroSecao = [&](std::string_view nome) {
    for (size_t i = 0; i < esquema.Contextos.size(); ++i) {
      if (esquema.Contextos[i].Nome == nome) return static_cast<int>(i + 1);
    }
    return 0;
  };
  for (const auto& s : kSecoes) {
    if (Pertence(s.edicoes, edicao)) esquema.Contextos.push_back({s.nome, s.descricao});
  }
  for (const auto& c : kChaves) {
    if (!Pertence(c.edicoes, edicao)) continue;
    // HOMOLOCACAO therefore gets 1 in the updater's edition and 0 in the generator's.
    const int extra2 = (edicao == kSoTolvane && c.extra2Tolvane != kIgual) ? c.extra2Tolvane : c.extra2;
    esquema.ConfigDefaults.push_back(
        {numeroSecao(c.secao), c.chave, c.padrao, c.descricao, c.tipo, c.extra1, extra2});
  }
  for (const auto& e : kEscolhas) {
    const int secao = numeroSecao(e.secao);
    int item = 0;
    // Both section and key must match, because key names repeat: in the updater's edition
    // PROTOCOLO is row 39 under SIP and row 43 under Atualizador.
    for (size_t i = 0; i < esquema.ConfigDefaults.size(); ++i) {
      if (esquema.ConfigDefaults[i].Contexto == secao && esquema.ConfigDefaults[i].Chave == e.chave) {
        item = static_cast<int>(i + 1);
      }
    }
    esquema.ListaDefaults.push_back({secao, item, e.descricao, e.valor});
  }
  return esquema;
}

}  // namespace

const TEsquema& EsquemaAtualizador() {
  // Built at the first call and kept until the program ends, so stores may hold a reference to it.
  static const TEsquema esquema = Monta(kSoAtualizador);
  return esquema;
}

const TEsquema& EsquemaTolvane() {
  static const TEsquema esquema = Monta(kSoTolvane);
  return esquema;
}

// The store keeps a reference to the schema, not a copy, so the schema must outlive it. The
// constructor that loads a file delegates here, so the defaults are in place before the load.
TBibConfigFile::TBibConfigFile(const TEsquema& esquema, std::unique_ptr<ExtensaoConfig> extensao)
    : TConfigFile(std::move(extensao)), esquema_(esquema) {
  DefineDefaults();
}

TBibConfigFile::TBibConfigFile(const TEsquema& esquema, const std::string& NomeArquivo,
                               std::unique_ptr<ExtensaoConfig> extensao)
    : TBibConfigFile(esquema, std::move(extensao)) {
  // A file that is missing or fails its check leaves the schema's defaults,
  // which is what opening a configuration means.
  static_cast<void>(CarregaENormaliza(NomeArquivo));
}

void TBibConfigFile::DefineDefaults() {
  for (const auto& d : esquema_.ConfigDefaults) DefineValor(esquema_.NomeSecao(d), d.Chave, d.ValorPadrao);
}

bool TBibConfigFile::CarregaENormaliza(const std::string& NomeArquivo) {
  // The result is only passed on to the caller. The steps below run after a failed load too, so
  // the store still ends up with every key of the schema.
  const bool resultado = CarregaArquivo(NomeArquivo);

  // Names are compared with regard to case here: a schema section or key
  // spelled in another case is dropped and comes back with its default.
  TStringList& secoes = Secoes();
  // Runs backwards because items are removed on the way: a removal shifts only the items already
  // visited.
  for (int i = secoes.Count() - 1; i >= 0; --i) {
    const std::string nomeSecao(TStringList::NameOf(secoes[i]));
    int contexto = 0;
    // Only whether a match was found matters here; the number itself is not used further.
    for (int c = static_cast<int>(esquema_.Contextos.size()); c >= 1 && !contexto; --c) {
      if (esquema_.Contextos[c - 1].Nome == nomeSecao) contexto = c;
    }
    if (!contexto) {
      secoes.Delete(i);
      continue;
    }
    // A section's value is itself a comma-text list of its keys, so it is unpacked, pruned and
    // written back as one value.
    TStringList chaves;
    chaves.SetCommaText(secoes.Value(nomeSecao));
    for (int k = chaves.Count() - 1; k >= 0; --k) {
      const std::string_view nomeChave = TStringList::NameOf(chaves[k]);
      bool conhecida = false;
      // A key counts as known only within its own section: SrvID is kept under Monitor but dropped
      // under SIP, whose identifier key is SIPID.
      for (auto d = esquema_.ConfigDefaults.rbegin(); d != esquema_.ConfigDefaults.rend() && !conhecida;
           ++d) {
        conhecida = esquema_.NomeSecao(*d) == nomeSecao && d->Chave == nomeChave;
      }
      if (!conhecida) chaves.Delete(k);
    }
    // An empty value removes the section's item.
    secoes.SetValue(nomeSecao, chaves.CommaText());
  }

  // Only absent keys are filled, so values read from the file survive. Each schema section has at
  // least one key, so a section that was missing or emptied above comes back here.
  for (const auto& d : esquema_.ConfigDefaults) {
    if (!ExisteChave(esquema_.NomeSecao(d), d.Chave))
      DefineValor(esquema_.NomeSecao(d), d.Chave, d.ValorPadrao);
  }
  return resultado;
}

}  // namespace tarvex
