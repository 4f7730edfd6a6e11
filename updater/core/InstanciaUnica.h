// One updater at a time per executable name on the machine, decided by a lock
// the system lets go when its holder ends (TravaNomeada), not by the process
// table: a run that takes the lock goes on and holds it to its end; a run that
// finds it held gives way, whichever process was created first and whoever
// runs the two. Nothing waits on other programs' processes.
//
// The name of the lock is that of the executable's file name in ASCII upper
// case (as ContaProcessos compares it) under this machine's mark
// (MarcaMaquinaDoSistema: the boot and the process-number namespace), so that
// two containers, or two machines sharing one folder, whose process tables do
// not see each other do not refuse each other either:
//   tarvex/atualizador/<mark>/<NAME>   (tarvex/atualizador/<NAME> without /proc)
//
// A self-update hands over: the new updater, started with "D", says so under
// the hand-over name (tarvex/entrega/...), the old one waits until it has said
// so before it ends, and the new one takes the lock as soon as the old one has
// let it go. A start that finds the lock free while a hand-over is under way
// gives way too, so a third start during a hand-over never runs beside it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/system/core/TravaNomeada.h"

namespace tarvex {

std::string NomeTravaInstancia(std::string_view nomeExe);
std::string NomeTravaEntrega(std::string_view nomeExe);

// How long a handed-over updater waits for its predecessor to let the lock
// go before it goes on without it, and how long the predecessor waits for the
// new updater to say it is there before it ends all the same.
inline constexpr std::chrono::milliseconds kEsperaEntrega{5000};
inline constexpr std::chrono::milliseconds kEsperaSucessor{10000};

class InstanciaUnica {
 public:
  // A start: takes the lock without waiting. True when this run goes on; it
  // then holds the lock for as long as this object lives. False when another
  // run holds it or a hand-over is under way. Where the system gives no lock
  // at all, the count of running copies decides (ContaProcessos: this process
  // and no other goes on).
  bool Reserva(std::string_view nomeExe);

  // A start handed over by its predecessor ("D"), first thing: says so,
  // takes the lock as soon as the predecessor has let it go, waiting at most
  // `espera`, and goes on with or without it.
  void Assume(std::string_view nomeExe, std::chrono::milliseconds espera = kEsperaEntrega);

  // Whether this run holds the lock.
  bool Detem() const { return trava_.obtida(); }

 private:
  TravaNomeada trava_;
};

// The updater that has just started its successor: waits until the successor
// has said it is there (InstanciaUnica::Assume), at most `espera`, so that the
// lock it lets go when it ends goes to the successor and to no third start.
// False when the successor did not say so in time, or the system cannot tell.
bool AguardaSucessor(std::string_view nomeExe, std::chrono::milliseconds espera = kEsperaSucessor);

}  // namespace tarvex
