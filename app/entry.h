// The program's entry, with its rule for faults it does not test for: an
// exception that nothing catches (a failed allocation, a vector too long
// for the address space) is the fatal error, silent, exit code 1, never
// the runtime's abort and its message.
#pragma once

// Runs `startUp` over main's command line and gives the exit code of its
// return, 0.
int RunEntry(void (*startUp)(), int argc, char** argv);
