#include "hook/hook_fatal.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

namespace tarv::hook {

std::atomic<bool> hook_panic_fail_open{false};

namespace {

std::terminate_handler g_kept_terminate = nullptr;

int fatal_status() { return hook_panic_fail_open.load() ? 0 : 2; }

void write_stderr(const char* text) {
  size_t len = std::strlen(text);
  while (len > 0) {
    ssize_t n = ::write(STDERR_FILENO, text, len);
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

// Runs on whatever thread faulted; only async-signal-safe calls from here on.
void on_fatal_signal(int sig) {
  const char* name = sig == SIGSEGV   ? "SIGSEGV"
                     : sig == SIGABRT ? "SIGABRT"
                     : sig == SIGBUS  ? "SIGBUS"
                     : sig == SIGFPE  ? "SIGFPE"
                     : sig == SIGILL  ? "SIGILL"
                                      : "a fatal signal";
  write_stderr("tarv hook: internal fatal error (");
  write_stderr(name);
  write_stderr(fatal_status() == 0 ? ") (ride-along: not blocking)\n" : ") — failing closed\n");
  ::_exit(fatal_status());
}

void on_terminate() {
  // The kept handler prints the usual diagnostic and normally aborts, which lands in
  // on_fatal_signal; should it return, end the process here.
  if (g_kept_terminate != nullptr) g_kept_terminate();
  write_stderr("tarv hook: internal fatal error (terminate)\n");
  ::_exit(fatal_status());
}

}  // namespace

void install_fail_closed_panic_hook() {
  // A crash from a stack overflow needs a stack of its own to run the handler on. Static
  // storage: its pages cost nothing until a handler runs on them.
  alignas(16) static char alt_stack[1 << 16];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);

  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::sigaction(sig, &action, nullptr);

  g_kept_terminate = std::set_terminate(on_terminate);
}

void die_internal(const char* what) {
  std::fflush(stdout);
  write_stderr("tarv hook: internal error: ");
  write_stderr(what);
  write_stderr(fatal_status() == 0 ? " (ride-along: not blocking)\n" : " — failing closed\n");
  ::_exit(fatal_status());
}

}  // namespace tarv::hook
