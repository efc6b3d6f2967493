// The program: command line, then stage one (WAV, else MP3) and, for the
// Speex types, stage two; one result line on standard output.
#pragma once

// Returns the exit status: 0 on success, a negative code otherwise.
int voxlathe_main(int argc, char** argv);
