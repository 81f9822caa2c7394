#include <cstdio>

int main()
{
  std::puts("Quorvex: the converter window is not built yet; the drawing library is under construction.");
  return 0;
}
