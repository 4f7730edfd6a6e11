/*
 * Fills the table that the program number indexes directly, with the texts and file names for each
 * program.
 */
#include "updater/core/AtualizadorDefs.h"

namespace tarvex {

namespace {
// The filled rows all share this section, so an address stored for one program also serves the
// others in the same client folder.
constexpr const char* kServidor = "SrvTarvex";
constexpr const char* kMensagem = "O Servidor Tarvex não foi encontrado!";
// A macro, because only literals join at compile time; with no comma at either end, each row adds
// its own.
#define TARVEX_RELATORIOS                                                                                   \
  "rbDADE.eng,rbIDE.eng,rbPrint.eng,rbRAP.eng,rbDADE.esp,rbIDE.esp,rbPrint.esp,rbRAP.esp,rbDADE.ptb,rbIDE." \
  "ptb,"                                                                                                    \
  "rbPrint.ptb,rbRAP.ptb"
}  // namespace

// Position is the program number: without the empty row 3, number 4 would no longer reach
// "Autoatendimento".
const std::array<TLista, 7> ListaSistemas = {{
    {"Gerenciador", kServidor, "Bibliote.exe",
     "NBSP2Por.dll,NBioBSP.dll,libeay32.dll,ssleay32.dll,mp2032.dll,SiUSBXp.dll,hwinterface.sys,"
     "DarumaFrameWork.dll,"
     "Daruma32.dll," TARVEX_RELATORIOS ",midas.dll,TARVEX_IMG.dll",
     kMensagem},
    {"Módulo de Aquisições", kServidor, "Aquisicoes.exe", TARVEX_RELATORIOS ",TARVEX_IMG.dll", kMensagem},
    {"Portaria", kServidor, "Portaria.exe", TARVEX_RELATORIOS ",TARVEX_IMG.dll", kMensagem},
    {"", "", "", "", ""},
    {"Autoatendimento", kServidor, "Auto_Atend.exe",
     "inpout32.dll,mp2032.dll,SiUSBXp.dll,hwinterface.sys,DarumaFrameWork.dll,Daruma32.dll," TARVEX_RELATORIOS
     ",TARVEX_IMG.dll",
     kMensagem},
    {"Monitor", kServidor, "Monitor.exe", "", kMensagem},
    {"Servidor SIP", kServidor, "srvSIP.exe", "", kMensagem},
}};

#undef TARVEX_RELATORIOS

}  // namespace tarvex
