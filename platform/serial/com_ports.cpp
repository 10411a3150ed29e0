/*
 * Picks each port's device path, letting a non-empty environment value win over the built-in one,
 * and maps a path back to its variable by repeating that lookup.
 */
#include "platform/serial/com_ports.hpp"

#include <cstdlib>

namespace quillon {

std::string comPortPathFrom(int port, const char* com1Env, const char* com2Env) {
  const char* chosen = port == 1 ? com1Env : com2Env;
  if (chosen != nullptr && *chosen != '\0') return chosen;
  return port == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

std::string comPortPath(int port) {
  return comPortPathFrom(port, std::getenv("QUILLON_COM1"), std::getenv("QUILLON_COM2"));
}

std::string comPortVariable(const std::string& path) {
  return path == comPortPath(2) && path != comPortPath(1) ? "QUILLON_COM2" : "QUILLON_COM1";
}

}  // namespace quillon
