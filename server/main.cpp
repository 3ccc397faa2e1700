// velmora-server: serves an installation over HTTP.
#include <cstdio>

int main() {
  std::puts("velmora-server: not built yet");
  return 0;
}
