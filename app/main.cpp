// The entry point runs StartUp and nothing else.
#include "app/entry.h"
#include "app/startup.h"

int main(int argc, char** argv) { return RunEntry(StartUp, argc, argv); }
