// The yardstick of the start-up runs: a C++ program that does nothing, linked as any C++
// program is (the standard library included), started and ended as the tools are.
#include <iostream>

int main() {
  std::cout.flush();
  return 0;
}
