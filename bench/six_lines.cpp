// The driver's output without the registry: six labelled lines, each flushed with std::endl.
#include <iostream>

int main() {
  unsigned access = 0;
  const unsigned error = 0;
  std::cout << " access " << access++ << std::endl;
  std::cout << " access " << access++ << std::endl;
  std::cout << " error " << error << std::endl;
  std::cout << " access " << access << std::endl;
  std::cout << " error " << error << std::endl;
  std::cout << " access " << access << std::endl;
  return 0;
}
