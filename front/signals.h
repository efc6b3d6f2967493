// Stopping a conversion from outside: SIGINT, SIGQUIT and SIGTERM set the
// stop flag that every stage tests once per block.
#pragma once

#include <csignal>

// 0 at start, 1 from the first stopping signal on; never cleared.
extern volatile sig_atomic_t stop_requested;

void install_signal_handlers();
void signal_handler(int signal_number, siginfo_t* info, void* context);
