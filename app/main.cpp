// The entry point runs StartUp and nothing else.
#include "app/startup.h"

int main() {
  StartUp();
  return 0;
}
