// Counts how often a file is opened, and opened for writing, while a test
// runs some code: the kernel reports each open of a watched file (inotify), so
// the work a routine does on a file can be bounded without timing it.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace tarvex::teste {

struct Aberturas {
  int abertas = 0;          // opens of any kind
  int fechadasEscrita = 0;  // closes of a descriptor opened for writing
};

// Runs f and gives the opens of the file (which must exist) meanwhile.
template <typename F>
Aberturas ContaAberturas(const std::string& arquivo, F&& f) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw std::runtime_error("inotify_init1 failed");
  // Closes are watched too: the kernel merges an event with an identical one
  // still unread, and a close between two opens keeps them apart.
  if (inotify_add_watch(fd, arquivo.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    close(fd);
    throw std::runtime_error("inotify_add_watch failed for " + arquivo);
  }
  f();
  Aberturas a;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t p = 0; p < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + p);
      a.abertas += (e->mask & IN_OPEN) != 0;
      a.fechadasEscrita += (e->mask & IN_CLOSE_WRITE) != 0;
      p += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(fd);
  return a;
}

}  // namespace tarvex::teste
