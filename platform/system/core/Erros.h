// The kit's exception hierarchy. Every error the programs report carries the
// system's own message text; callers catch by kind.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvex {

// The common exception class: every error of the kit derives from it.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is not a number or a date of the expected form.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be created, opened, read or written.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// An operating-system call that failed where the caller must know.
class EOSError : public Exception {
 public:
  using Exception::Exception;
};

// Copying an object from one of an unrelated class, or from none.
class EAssignError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tarvex
