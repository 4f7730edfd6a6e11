/*
 * Reads the data-centre folder from an INI file and the user's client identifier from the
 * directory service; both functions clear their output first, so false leaves it empty.
 */
#include "updater/core/DataCenter.h"

#include <algorithm>

#include "common/apl/QZ_AplicatLog.h"
#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/Texto.h"
#include "platform/system/ini/Diretorio.h"
#include "platform/system/ini/PerfilIni.h"

namespace tarvex {

bool DiretorioDataCenter(std::string& pasta, const std::string& pastaAtualizador) {
  pasta.clear();
  // The two parts are joined as they stand, so pastaAtualizador must already end in a separator.
  const TIniFile config(pastaAtualizador + "config.ini");
  if (config.SectionExists("DATACENTER")) pasta = Apara(config.ReadString("DATACENTER", "INSTALL", ""));
  if (pasta.empty()) return false;
  // Folders written the Windows way ("D:\dados\dc") use "/" here.
  std::replace(pasta.begin(), pasta.end(), '\\', '/');
  // "D:\dados\dc" ends up as "D:/dados/dc/", so a folder name can be appended directly.
  if (pasta.back() != '/') pasta += '/';
  return true;
}

bool IdentificacaoCliente(std::string& identificacao) {
  identificacao.clear();
  const std::string caminho = "WinNT://" + DominioUsuario() + "/" + UsuarioWindows();
  UsuarioDiretorio usuario;
  try {
    usuario = ObtemUsuarioDiretorio(caminho);
  } catch (const Exception& e) {
    GravaLogErro("ActiveDirectory", std::string(e.what()) + "\r\nPath: " + caminho);
    return false;
  }
  // The identifier names a folder: it takes the 8-bit code page's characters.
  identificacao = DeCp1252(ParaCp1252(Apara(usuario.Description)));
  // The trim came first, so a description of blanks alone counts as empty and is logged below.
  if (!identificacao.empty()) return true;
  GravaLog("ActiveDirectory",
           "A identificação do usuário \"" + usuario.FullName + "\" não está preenchida no Active Directory.",
           "LogError.txt", "Rotina", "Informação: ");
  return false;
}

}  // namespace tarvex
