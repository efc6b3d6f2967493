// Stopping a conversion from outside: SIGINT, SIGQUIT and SIGTERM set the
// stop flag that every stage tests once per block.
#pragma once

#include <csignal>

// 0 at start, 1 from the first stopping signal on; never cleared.
extern volatile sig_atomic_t stop_requested;

// Set by a stopping signal taken since the current stage began: a stop
// during stage one ends stage one, and stage two still finishes what stage
// one wrote.
extern volatile sig_atomic_t stage_stop_requested;

// Starts a new stage: from now on only a further stopping signal sets
// stage_stop_requested.
void begin_stage();

void install_signal_handlers();
void signal_handler(int signal_number, siginfo_t* info, void* context);
