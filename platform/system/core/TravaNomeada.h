// Locks that exclude processes of the whole machine and that the system lets
// go when their process ends, however it ends (a crash, SIGKILL): names in
// the abstract namespace of local sockets. A name is held by a socket bound
// to it; while one is bound no other socket can be, whoever runs it; closing
// the socket, or the end of its process, frees the name at once. Nothing is
// written to any folder, so there is no file to leave behind, to protect or
// to find unwritable. The namespace is that of the network namespace: two
// containers with networks of their own never meet.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

enum class EstadoTrava {
  Obtida,       // this process holds it now
  Ocupada,      // another socket holds the name (this process's own included)
  Indisponivel  // the system refused the socket: nothing is known of other holders
};

class TravaNomeada {
 public:
  // Holds nothing (Indisponivel).
  TravaNomeada() = default;
  ~TravaNomeada() { Solta(); }
  TravaNomeada(TravaNomeada&& outra) noexcept;
  TravaNomeada& operator=(TravaNomeada&& outra) noexcept;
  TravaNomeada(const TravaNomeada&) = delete;
  TravaNomeada& operator=(const TravaNomeada&) = delete;

  // Takes the lock of that name without waiting. The socket that holds it
  // closes on exec: no program this process starts holds it.
  static TravaNomeada Toma(std::string_view nome);

  EstadoTrava estado() const { return estado_; }
  bool obtida() const { return estado_ == EstadoTrava::Obtida; }
  // The system's reason when it is Indisponivel.
  int erro() const { return erro_; }

  // Lets the name go (nothing when it was not held).
  void Solta();

 private:
  int fd_ = -1;
  EstadoTrava estado_ = EstadoTrava::Indisponivel;
  int erro_ = 0;
};

// Whether a process holds the lock of that name, asked without taking it;
// nothing when the system does not say.
std::optional<bool> TravaTomada(std::string_view nome);

// The longest name the system keeps whole. A longer one is cut and ends with
// "~" and a digest of the whole name, so that names that differ only past the
// cut still name different locks.
inline constexpr std::size_t kLimiteNomeTrava = 107;
std::string NomeTravaNoSistema(std::string_view nome);

}  // namespace tarvex
